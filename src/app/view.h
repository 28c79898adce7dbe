#pragma once
// Painting the current picture into the main window, its palette, the view
// offsets with both scroll bars, and fitting the window to the picture.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/dib.h"
#include "picture/picture.h"
#include "platform/win_types.h"

namespace pv::app {

struct View {
  int16_t cxClient = 400;  // also the main window's initial size
  int16_t cyClient = 300;
  int16_t win_xoffset = 0;  // picture column at the client's left edge
  int16_t win_yoffset = 0;  // picture row, from the top, at the client's top edge
  int16_t nHscrollPos = 0;  // 0..100
  int16_t nVscrollPos = 0;
  int16_t hscroll_on = 0;
  int16_t vscroll_on = 0;
  // The next size message is the refit's own and does not refit again.
  int16_t ReSizing = 0;
  int16_t cxChar = 8;
};

// The layer's palette object behind a picture's hPal.
std::unique_ptr<PlatformObject> create_layer_palette(const LOGPALETTE& palette);
win::HPALETTE palette_handle(const Picture& picture);

// Puts every offset and position back to 0, as after a load.
void reset_view(View& view);

void set_win_offset(View& view, const Picture& picture, int16_t nHscrollPos, int16_t nVscrollPos);
void ReSizeWindow(win::HWND hwnd, View& view, const Picture& picture);
void MaximizeSize(win::HWND hwnd, View& view, const Picture& picture, int16_t AutoResize);

// "Picvane - NAME WxH" with the real width.
std::string caption_text(const std::string& file_name, const Picture& picture);
std::string caption_text(const std::string& file_name, int32_t width, int32_t height);
void UpdateCaptionBar(win::HWND hwnd, const std::string& file_name, const Picture& picture);
// The same for a picture of `width` x `height` pixels not decoded whole yet.
void UpdateCaptionBar(win::HWND hwnd, const std::string& file_name, int32_t width, int32_t height);

// The main window's handlers of WM_PAINT, WM_QUERYNEWPALETTE,
// WM_PALETTECHANGED, WM_SIZE, WM_HSCROLL and WM_VSCROLL.
win::LRESULT on_paint(win::HWND hwnd, View& view, const Picture& picture, int32_t nColors);
win::LRESULT on_query_new_palette(win::HWND hwnd, const Picture& picture);
win::LRESULT on_palette_changed(win::HWND hwnd, win::WPARAM changed_by, const Picture& picture);
win::LRESULT on_size(win::HWND hwnd, win::WPARAM kind, win::LPARAM size, View& view,
                     const Picture& picture, int16_t AutoResize);
win::LRESULT on_scroll(win::HWND hwnd, win::UINT message, win::WPARAM code, win::LPARAM lParam,
                       View& view, const Picture& picture);

// The wheel scrolls the picture as the scroll bars do, by lines, with Shift
// sideways. `scroll` moves along one bar (SB_HORZ or SB_VERT) with a scroll
// code and, for the thumb codes, a position.
using Scroller = std::function<void(int bar, win::WPARAM code, int thumb)>;
void scroll_by_wheel(win::WPARAM wParam, const Scroller& scroll);

// Six of those messages as both programs answer them, with the display's
// colours and the Auto-resize option; empty for any other message.
std::optional<win::LRESULT> on_view_message(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                            win::LPARAM lParam, View& view, const Picture& picture);

}  // namespace pv::app
