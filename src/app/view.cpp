/*
 * Paints the current picture with SetDIBitsToDevice, keeps its palette realised, and maps scroll
 * positions 0..100 to the picture offsets that painting adds to the update rectangle. Size and
 * scroll messages update View's positions and then call set_win_offset. ReSizeWindow and
 * MaximizeSize work out an outer window size from the client or picture size plus frame, caption,
 * estimated menu lines and bars. ReSizeWindow sets ReSizing when it turns a bar on, so the size
 * message it causes is not refitted again. on_view_message sends six messages to these handlers.
 */
#include "app/view.h"

#include <algorithm>
#include <cstdio>

#include "core/options.h"
#include "platform/backend.h"
#include "platform/win_api.h"

namespace pv::app {

using namespace pv::win;

namespace {

// Owns one palette handle and deletes it when destroyed; copying is deleted so the handle is
// deleted once.
class LayerPalette final : public PlatformObject {
 public:
  explicit LayerPalette(HPALETTE handle) : handle_(handle) {}
  ~LayerPalette() override { DeleteObject(handle_); }
  LayerPalette(const LayerPalette&) = delete;
  LayerPalette& operator=(const LayerPalette&) = delete;
  HPALETTE handle() const { return handle_; }

 private:
  HPALETTE handle_;
};

// The menu bar wraps; its lines are estimated from the width in average
// characters.
int estimated_menu_lines(int width, int cxChar) {
  // E.g. width 400 with cxChar 8 gives 50 characters; a cxChar of 0 counts as 0 characters and so
  // 3 lines.
  const int num_chars = cxChar > 0 ? width / cxChar : 0;
  if (num_chars < 17) return 3;
  if (num_chars < kOneMenuLineCharacters) return 2;
  return 1;
}

struct WindowSize {
  int x = 0;
  int y = 0;
};

// A bar that is on gets the range 0..100 and its position redrawn; an empty range hides a bar that
// is off.
void show_bars(HWND hwnd, const View& view) {
  if (view.hscroll_on != 0) {
    SetScrollRange(hwnd, SB_HORZ, 0, 100, 0);
    SetScrollPos(hwnd, SB_HORZ, view.nHscrollPos, 1);
  } else {
    SetScrollRange(hwnd, SB_HORZ, 0, 0, 0);
  }
  if (view.vscroll_on != 0) {
    SetScrollRange(hwnd, SB_VERT, 0, 100, 0);
    SetScrollPos(hwnd, SB_VERT, view.nVscrollPos, 1);
  } else {
    SetScrollRange(hwnd, SB_VERT, 0, 0, 0);
  }
}

// Keeps the window's position and its place among the windows.
void resize_window(HWND hwnd, WindowSize w) {
  SetWindowPos(hwnd, GetWindow(hwnd, GW_HWNDPREV), 0, 0, w.x, w.y, SWP_NOMOVE);
}

int16_t clamp_position(int position) {
  // Positions stay within the bars' range 0..100.
  return static_cast<int16_t>(std::clamp(position, 0, 100));
}

}  // namespace

// A failed CreatePalette gives no palette object at all.
std::unique_ptr<PlatformObject> create_layer_palette(const LOGPALETTE& palette) {
  const HPALETTE handle = CreatePalette(&palette);
  if (!handle) return nullptr;
  return std::make_unique<LayerPalette>(handle);
}

HPALETTE palette_handle(const Picture& picture) {
  // A missing hPal, or one of another type, gives a null handle, and on_paint then selects no
  // palette.
  const auto* palette = dynamic_cast<const LayerPalette*>(picture.hPal.get());
  return palette == nullptr ? HPALETTE{} : palette->handle();
}

void reset_view(View& view) {
  view.win_xoffset = 0;
  view.win_yoffset = 0;
  view.nHscrollPos = 0;
  view.nVscrollPos = 0;
}

// Offset = (picture extent - client extent) * position / 100, e.g. bmWidth 1000, cxClient 400 and
// position 50 give 300. The checks below keep the view inside the picture, and give 0 when the
// client is at least as large as the picture.
void set_win_offset(View& view, const Picture& picture, int16_t nHscrollPos, int16_t nVscrollPos) {
  const int32_t bmWidth = picture.bmWidth;
  const int32_t bmHeight = picture.bmHeight;
  view.win_xoffset = static_cast<int16_t>((bmWidth - view.cxClient) * nHscrollPos / 100);
  view.win_yoffset = static_cast<int16_t>((bmHeight - view.cyClient) * nVscrollPos / 100);
  if (view.win_xoffset + view.cxClient > bmWidth) {
    view.win_xoffset = static_cast<int16_t>(bmWidth - view.cxClient);
  }
  if (view.win_yoffset + view.cyClient > bmHeight) {
    view.win_yoffset = static_cast<int16_t>(bmHeight - view.cyClient);
  }
  if (view.cxClient >= bmWidth) view.win_xoffset = 0;
  if (view.cyClient >= bmHeight) view.win_yoffset = 0;
}

// Starts from the current client size and adds frames, caption and the estimated menu lines; each
// side larger than the picture shrinks to it with its bar off, and each smaller side turns its bar
// on.
void ReSizeWindow(HWND hwnd, View& view, const Picture& picture) {
  const int frame_x = GetSystemMetrics(SM_CXFRAME);
  const int frame_y = GetSystemMetrics(SM_CYFRAME);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  const int menu = GetSystemMetrics(SM_CYMENU);
  WindowSize w;
  w.x = view.cxClient + 2 * frame_x;
  const int menu_lines = estimated_menu_lines(view.cxClient, view.cxChar);
  w.y = view.cyClient + caption + menu_lines * menu + 2 * frame_y;
  // Offsets go with the positions: a refit that keeps the window's size
  // brings no size message to recompute them.
  reset_view(view);
  if (view.cxClient > picture.bmWidth) {
    // E.g. bmWidth 300 with a 4-pixel frame gives an outer width of 308.
    w.x = picture.bmWidth + 2 * frame_x;
    view.hscroll_on = 0;
  }
  if (view.cyClient > picture.bmHeight) {
    // This height counts one menu line, not the estimated lines used above.
    w.y = picture.bmHeight + caption + menu + 2 * frame_y;
    view.vscroll_on = 0;
  }
  // A side exactly the picture's size runs neither branch and keeps its bar state.
  if (view.cxClient < picture.bmWidth) {
    view.hscroll_on = 1;
    // Marks the size message this refit causes, so on_size takes it without refitting again.
    view.ReSizing = 1;
  }
  if (view.cyClient < picture.bmHeight) {
    view.vscroll_on = 1;
    view.ReSizing = 1;
  }
  show_bars(hwnd, view);
  // Each bar's thickness is added so the client area keeps its size next to the bar.
  if (view.hscroll_on != 0) w.y += GetSystemMetrics(SM_CYHSCROLL);
  if (view.vscroll_on != 0) w.x += GetSystemMetrics(SM_CXVSCROLL);
  resize_window(hwnd, w);
}

// Fits the window to the whole picture, but no larger than the full-screen area; nothing happens
// while Auto-resize is off.
void MaximizeSize(HWND hwnd, View& view, const Picture& picture, int16_t AutoResize) {
  if (AutoResize == 0) return;
  view.hscroll_on = 0;
  view.vscroll_on = 0;
  const int frame_x = GetSystemMetrics(SM_CXFRAME);
  const int frame_y = GetSystemMetrics(SM_CYFRAME);
  const int menu = GetSystemMetrics(SM_CYMENU);
  WindowSize w;
  w.x = picture.bmWidth + 2 * frame_x;
  // Here the menu lines are estimated from the outer width, frames included.
  const int menu_lines = estimated_menu_lines(w.x, view.cxChar);
  w.y = picture.bmHeight + GetSystemMetrics(SM_CYCAPTION) + menu_lines * menu + 2 * frame_y;
  reset_view(view);
  const int full_width = GetSystemMetrics(SM_CXFULLSCREEN);
  const int full_height = GetSystemMetrics(SM_CYFULLSCREEN);
  // A picture wider than the screen is capped to the screen's width and gets a horizontal bar,
  // whose height is added.
  if (picture.bmWidth > full_width) {
    w.x = full_width;
    w.y += GetSystemMetrics(SM_CYHSCROLL);
    view.hscroll_on = 1;
  }
  if (picture.bmHeight > full_height) {
    w.x += GetSystemMetrics(SM_CXVSCROLL);
    // A picture taller than the screen gets the screen's height plus one menu line and one frame.
    w.y = full_height + menu + frame_y;
    view.vscroll_on = 1;
  }
  show_bars(hwnd, view);
  // A minimised window is restored first, so the new size applies to the normal window.
  if (IsIconic(hwnd) != 0) ShowWindow(hwnd, SW_SHOWNORMAL);
  resize_window(hwnd, w);
}

std::string caption_text(const std::string& file_name, const Picture& picture) {
  // The width is image_width, not bmWidth.
  return caption_text(file_name, picture.image_width, picture.bmHeight);
}

std::string caption_text(const std::string& file_name, int32_t width, int32_t height) {
  char size[48];
  // Both values are cast to long to match %ld, e.g. "Picvane - a.gif 640x480".
  std::snprintf(size, sizeof size, " %ldx%ld", static_cast<long>(width), static_cast<long>(height));
  return "Picvane - " + file_name + size;
}

void UpdateCaptionBar(HWND hwnd, const std::string& file_name, const Picture& picture) {
  SetWindowText(hwnd, caption_text(file_name, picture).c_str());
}

void UpdateCaptionBar(HWND hwnd, const std::string& file_name, int32_t width, int32_t height) {
  SetWindowText(hwnd, caption_text(file_name, width, height).c_str());
}

LRESULT on_paint(HWND hwnd, View& view, const Picture& picture, int32_t nColors) {
  // With no picture, default handling paints and validates the window.
  if (picture.image_loaded == 0) return DefWindowProc(hwnd, WM_PAINT, 0, 0);
  view.ReSizing = 0;
  RECT tempRect;
  // The update rectangle is read before BeginPaint, which validates the update region.
  GetUpdateRect(hwnd, &tempRect, 0);
  PAINTSTRUCT paint;
  const HDC hdc = BeginPaint(hwnd, &paint);
  const int32_t bmWidth = picture.bmWidth;
  const int32_t bmHeight = picture.bmHeight;
  int32_t left = tempRect.left;
  int32_t top = tempRect.top;
  int32_t right = tempRect.right;
  int32_t bottom = tempRect.bottom;
  // The rectangle is clipped to the picture's extent; a rectangle at or past the right or bottom
  // edge draws nothing.
  if (bottom > bmHeight) bottom = bmHeight;
  if (right >= bmWidth) right = bmWidth;
  if (top > bmHeight) top = bmHeight;
  if (left >= bmWidth) left = bmWidth;
  // Source coordinates are the client rectangle shifted by the view offsets, e.g. left 10 with
  // win_xoffset 300 reads from column 310.
  const int32_t fromleft = left + view.win_xoffset;
  const int32_t fromright = right + view.win_xoffset;
  const int32_t fromtop = top + view.win_yoffset;
  const int32_t frombottom = bottom + view.win_yoffset;
  const int32_t xcount = fromright - fromleft;
  const int32_t ycount = frombottom - fromtop;
  if (left < bmWidth && top < bmHeight) {
    // Palette indexes are drawn when the display has at most 256 colours or the picture is 8-bit;
    // the palette is selected and realised first, and the palette-index header is used when the
    // picture has one.
    const bool indexed = nColors <= 256 || picture.is_8bit();
    if (indexed) {
      if (const HPALETTE palette = palette_handle(picture)) {
        SelectPalette(hdc, palette, 0);
        RealizePalette(hdc);
      }
    }
    SetMapMode(hdc, MM_TEXT);
    const BITMAPINFOHEADER* header = indexed && picture.pDibInfoPAL != nullptr
                                         ? &picture.pDibInfoPAL->bmiHeader
                                         : &picture.pDibInfo->bmiHeader;
    // DIB rows run bottom-up, so the source y is counted from the bottom: bmHeight 480 and
    // frombottom 400 give 80.
    SetDIBitsToDevice(hdc, left, top, xcount, ycount, fromleft, bmHeight - frombottom, 0,
                      static_cast<UINT>(bmHeight), picture.hpixels.data(), header, DIB_PAL_COLORS);
  }
  ValidateRect(hwnd, &tempRect);
  EndPaint(hwnd, &paint);
  return 0;
}

// Only an 8-bit picture realises its palette on focus; when entries changed, the whole window is
// repainted and 1 returned, otherwise 0.
LRESULT on_query_new_palette(HWND hwnd, const Picture& picture) {
  if (picture.image_loaded == 0 || !picture.is_8bit()) {
    return DefWindowProc(hwnd, WM_QUERYNEWPALETTE, 0, 0);
  }
  const HDC hdc = GetDC(hwnd);
  SelectPalette(hdc, palette_handle(picture), 0);
  const UINT changed = RealizePalette(hdc);
  ReleaseDC(hwnd, hdc);
  if (changed == 0) return 0;
  InvalidateRect(hwnd, nullptr, 0);
  return 1;
}

LRESULT on_palette_changed(HWND hwnd, WPARAM changed_by, const Picture& picture) {
  if (picture.image_loaded == 0 || !picture.is_8bit()) {
    return DefWindowProc(hwnd, WM_PALETTECHANGED, changed_by, 0);
  }
  // A change this window made itself is ignored, so it does not realise again in answer to its own
  // message.
  if (changed_by == hwnd.value) return 0;
  const HDC hdc = GetDC(hwnd);
  SelectPalette(hdc, palette_handle(picture), 0);
  // Realising again remaps the picture to the new system palette, and the window is repainted only
  // if entries changed.
  if (RealizePalette(hdc) != 0) InvalidateRect(hwnd, nullptr, 0);
  ReleaseDC(hwnd, hdc);
  return 0;
}

LRESULT on_size(HWND hwnd, WPARAM kind, LPARAM size, View& view, const Picture& picture,
                int16_t AutoResize) {
  // The client size is stored before any check, so it is current even without a picture or
  // Auto-resize.
  view.cxClient = static_cast<int16_t>(low_word(size));
  view.cyClient = static_cast<int16_t>(high_word(size));
  if (picture.image_loaded == 0 || AutoResize == 0) {
    return DefWindowProc(hwnd, WM_SIZE, kind, size);
  }
  set_win_offset(view, picture, view.nHscrollPos, view.nVscrollPos);
  // The refit is skipped once after a refit's own size message, and for minimising; either way
  // ReSizing is cleared.
  if (view.ReSizing != 0 || kind == SIZEICONIC) {
    view.ReSizing = 0;
  } else {
    ReSizeWindow(hwnd, view, picture);
  }
  return 0;
}

LRESULT on_scroll(HWND hwnd, UINT message, WPARAM code, LPARAM lParam, View& view,
                  const Picture& picture) {
  if (picture.image_loaded == 0) return DefWindowProc(hwnd, message, code, lParam);
  const bool horizontal = message == WM_HSCROLL;
  int16_t& position = horizontal ? view.nHscrollPos : view.nVscrollPos;
  // Line steps move 1, page steps 20, and SB_THUMBPOSITION takes the thumb from the low word; any
  // other code, such as SB_THUMBTRACK, keeps the position.
  int moved = position;
  switch (code) {
    case SB_LINEUP:
      moved -= 1;
      break;
    case SB_LINEDOWN:
      moved += 1;
      break;
    case SB_PAGEUP:
      moved -= 20;
      break;
    case SB_PAGEDOWN:
      moved += 20;
      break;
    case SB_THUMBPOSITION:
      moved = static_cast<int16_t>(low_word(lParam));
      break;
    default:
      break;
  }
  position = clamp_position(moved);
  const int bar = horizontal ? SB_HORZ : SB_VERT;
  // Both offsets come from both positions; the vertical bar recomputes them before invalidating
  // and the horizontal one after, and the repaint that InvalidateRect asks for comes later and
  // sees the new offsets either way.
  if (!horizontal) set_win_offset(view, picture, view.nHscrollPos, view.nVscrollPos);
  // Only a real change moves the thumb and repaints, e.g. line-up at 0 clamps back to 0.
  if (GetScrollPos(hwnd, bar) != position) {
    SetScrollPos(hwnd, bar, position, 1);
    InvalidateRect(hwnd, nullptr, 1);
  }
  if (horizontal) set_win_offset(view, picture, view.nHscrollPos, view.nVscrollPos);
  return 0;
}

namespace {

// Lines scrolled by one notch of the wheel.
constexpr int kWheelLines = 3;

}  // namespace

void scroll_by_wheel(WPARAM wParam, const Scroller& scroll) {
  // The delta is the signed high word; Shift in the key state scrolls sideways.
  const int delta = static_cast<int16_t>(high_word(wParam));
  const int bar = (low_word(wParam) & MK_SHIFT) != 0 ? SB_HORZ : SB_VERT;
  const WPARAM code = delta > 0 ? SB_LINEUP : SB_LINEDOWN;
  // One notch of 120 gives 3 lines, a delta of 60 gives 1, and a delta of 30 gives none; each line
  // is one SB_LINEUP or SB_LINEDOWN with thumb 0.
  const int lines = kWheelLines * (delta < 0 ? -delta : delta) / WHEEL_DELTA;
  for (int line = 0; line < lines; ++line)
    scroll(bar, code, 0);
}

std::optional<LRESULT> on_view_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       View& view, const Picture& picture) {
  switch (message) {
    case WM_PAINT:
      return on_paint(hwnd, view, picture, display().nColors);
    case WM_QUERYNEWPALETTE:
      return on_query_new_palette(hwnd, picture);
    case WM_PALETTECHANGED:
      return on_palette_changed(hwnd, wParam, picture);
    case WM_SIZE:
      return on_size(hwnd, wParam, lParam, view, picture, options().AutoResize);
    case WM_HSCROLL:
    case WM_VSCROLL:
      return on_scroll(hwnd, message, wParam, lParam, view, picture);
    default:
      // An empty result leaves the message to the caller's own handling.
      return std::nullopt;
  }
}

}  // namespace pv::app
