#pragma once
// What the main window shows of the current picture beyond the one-to-one
// display: a view scale (fit to the screen or the window, or zoomed in
// steps), dragging, and full screen. The picture itself never changes here.
// At one-to-one in a framed window every message goes to the one-to-one
// display (app/view.h), so without a view key that display is exactly as
// before; otherwise the scaled view paints, scrolls and sizes the window.

#include <cstdint>
#include <optional>

#include "app/scaled_image.h"
#include "app/view.h"
#include "picture/picture.h"
#include "platform/win_types.h"

namespace pv::app {

enum class ViewMode { OneToOne, Fit, Zoomed };

// The picture as the view shows it: the current picture, or a reduced
// decode of its file standing in for it until the picture itself is needed.
// The size is always the picture's own.
struct ShownPicture {
  const Picture& pixels;
  int32_t width;
  int32_t height;
  double reduction = 1.0;  // pixels' size over the picture's own
};

ShownPicture shown_whole(const Picture& picture);

// The zoom steps: shrinking by 1/8 to enlarging by 8.
double next_zoom_step(double scale, int direction);

// The largest scale, at most one, at which a `width` x `height` picture
// fits in `box_width` x `box_height`.
double fit_scale(int32_t width, int32_t height, int box_width, int box_height);

class PictureView {
 public:
  explicit PictureView(View& view) : view_(view) {}

  ViewMode mode() const { return mode_; }
  double scale() const { return scale_; }
  bool full_screen() const { return full_screen_; }
  // The next picture will be shown fitted to the screen or the window.
  bool shows_fitted() const;
  // Renders ahead what the next picture will show of `shown` in the view
  // mode it will come in, so that its first paint only copies it.
  void prerender(win::HWND hwnd, const ShownPicture& shown);
  // Before the pixels it was made from go.
  void drop_prerender() { prerendered_.reset(); }
  // The scale `direction` zooms to from here.
  double zoom_target(win::HWND hwnd, int direction, const ShownPicture& shown) const;
  // The view mode for the next picture; nothing is shown anew.
  void set_start_mode(ViewMode mode) { mode_ = chosen_mode_ = mode; }

  // Fits the window to a newly loaded or changed picture, in the view mode
  // last chosen: a zoom lasts for one picture.
  void show_picture(win::HWND hwnd, const ShownPicture& shown, int16_t AutoResize);

  // The view keys. Each repaints what it changes.
  void set_mode(win::HWND hwnd, ViewMode mode, const ShownPicture& shown, int16_t AutoResize);
  // One step in (+1) or out (-1), keeping the picture point under `about`
  // (client coordinates) where it is.
  void zoom(win::HWND hwnd, int direction, win::POINT about, const ShownPicture& shown,
            int16_t AutoResize);
  void zoom_about_centre(win::HWND hwnd, int direction, const ShownPicture& shown,
                         int16_t AutoResize);
  void toggle_full_screen(win::HWND hwnd, const ShownPicture& shown);

  // The messages of the display while the scaled view shows the picture;
  // nothing when the one-to-one display answers them.
  std::optional<win::LRESULT> on_message(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                         win::LPARAM lParam, const ShownPicture& shown);
  // Scrolls along a bar as the scroll bars do, in either display.
  void scroll(win::HWND hwnd, int bar, win::WPARAM code, int thumb, const ShownPicture& shown);
  // Whether the picture is wider (SB_HORZ) or taller than what shows it.
  bool scrolls(win::HWND hwnd, int bar) const;
  win::POINT pointer() const { return pointer_; }

 private:
  bool scaled(const ShownPicture& shown) const;
  int64_t scaled_width(const ShownPicture& shown) const;
  int64_t scaled_height(const ShownPicture& shown) const;
  // Sizes the window to the scaled picture as the fitting rules size it.
  void fit_window(win::HWND hwnd, const ShownPicture& shown, int16_t AutoResize);
  // The scale at which the picture fits the screen (or, full screen, the
  // client area).
  double fitted_scale(win::HWND hwnd, const ShownPicture& shown) const;
  void set_scale_for_mode(win::HWND hwnd, const ShownPicture& shown);
  void clamp_offsets(const ShownPicture& shown);
  // Where a picture `extent` long starts in a client `client` long: full
  // screen shows a smaller picture in its middle.
  int32_t centred(int64_t extent, int client) const;
  void show_bars(win::HWND hwnd, const ShownPicture& shown);
  win::LRESULT paint(win::HWND hwnd, const ShownPicture& shown);
  void on_size(win::HWND hwnd, win::LPARAM size, const ShownPicture& shown);
  void drag_to(win::HWND hwnd, win::POINT point, const ShownPicture& shown);

  View& view_;
  ViewMode mode_ = ViewMode::OneToOne;
  ViewMode chosen_mode_ = ViewMode::OneToOne;  // by --fit, 0 or 1
  double scale_ = 1.0;
  bool full_screen_ = false;
  int64_t x_ = 0;  // scaled point at the client's left edge
  int64_t y_ = 0;
  bool sizing_ = false;                          // the size messages are the view's own
  ViewMode windowed_mode_ = ViewMode::OneToOne;  // kept while full screen
  double windowed_scale_ = 1.0;
  std::optional<win::POINT> drag_from_;
  int64_t drag_offset_x_ = 0;  // where a drag takes the one-to-one display
  int64_t drag_offset_y_ = 0;
  win::POINT pointer_{};
  ScaledImage image_;
  // What prerender made, and for which pixels, scale and client area.
  struct Prerendered {
    ScaledImage image;
    const uint8_t* pixels = nullptr;
    double scale = 0;
    int32_t left = 0;
    int32_t top = 0;
  };
  std::optional<Prerendered> prerendered_;
};

}  // namespace pv::app
