/*
 * Draws a picture scaled to a zoom or fit scale, and in full screen. A picture at scale 1 in a
 * window is left to the one-to-one display functions (MaximizeSize, on_scroll, ReSizeWindow) and
 * their view_ offsets. When scaled, the view keeps its own offsets x_ and y_ in scaled pixels,
 * maps them onto scroll bars that run from 0 to 100, and paints itself in strips. sizing_ is
 * raised around every resize the view causes itself, so the WM_SIZE it triggers only records the
 * client size. on_message returns nothing for each message it leaves to the caller.
 */
#include "app/picture_view.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/win_api.h"
#include "platform/win_constants.h"

namespace pv::app {

using namespace pv::win;

namespace {

// Zoom steps in ascending order, from an eighth up to eight times.
constexpr double kZoomSteps[] = {1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0,
                                 3.0 / 2, 2.0,     3.0,     4.0,     6.0,     8.0};
// Scales closer than this are the same step.
constexpr double kSameScale = 1e-6;
// In scaled display both bars run from 0 to this value, whatever the picture's size.
constexpr int kPositions = 100;
// Rows painted per strip.
constexpr int32_t kStripRows = 48;

// A picture of the scaled size, for the fitting rules, which only measure.
Picture measured(int64_t width, int64_t height) {
  Picture picture;
  picture.image_width = static_cast<int32_t>(width);
  picture.bmWidth = static_cast<int32_t>(width);
  picture.bmHeight = static_cast<int32_t>(height);
  return picture;
}

POINT point_of(LPARAM lParam) {
  // The words are sign-extended, so pointer positions left of or above the client stay negative.
  return POINT{static_cast<int16_t>(low_word(lParam)), static_cast<int16_t>(high_word(lParam))};
}

// For example, offset 150 in an extent of 600 gives position 25. An extent of zero or less gives
// 0.
int bar_position(int64_t offset, int64_t extent) {
  return extent <= 0
             ? 0
             : static_cast<int>(std::clamp<int64_t>(offset * kPositions / extent, 0, kPositions));
}

}  // namespace

// From scale 0.7, a step up gives 1.0 and a step down gives 2/3. At 8 a step up stays at 8, and
// anything below 1/8 steps down to 1/8.
double next_zoom_step(double scale, int direction) {
  if (direction > 0) {
    for (double step : kZoomSteps) {
      if (step > scale + kSameScale) return step;
    }
    return std::prev(std::end(kZoomSteps))[0];
  }
  for (auto step = std::rbegin(kZoomSteps); step != std::rend(kZoomSteps); ++step) {
    if (*step < scale - kSameScale) return *step;
  }
  return kZoomSteps[0];
}

// Never enlarges a picture. For example, 4000 by 3000 in a 1000 by 1000 box takes min(0.25, 0.333)
// = 0.25 and shows as 1000 by 750.
double fit_scale(int32_t width, int32_t height, int box_width, int box_height) {
  if (width <= 0 || height <= 0 || box_width <= 0 || box_height <= 0) return 1.0;
  if (width <= box_width && height <= box_height) return 1.0;
  double scale = std::min(double(box_width) / width, double(box_height) / height);
  // Rounding may not take the picture past the box.
  while (scaled_extent(width, scale) > box_width || scaled_extent(height, scale) > box_height) {
    scale *= 1.0 - 1e-4;
  }
  return scale;
}

ShownPicture shown_whole(const Picture& picture) {
  return ShownPicture{picture, picture.image_width, picture.bmHeight};
}

bool PictureView::shows_fitted() const {
  // A temporary zoom counts as the mode it will return to.
  const ViewMode next = mode_ == ViewMode::Zoomed ? chosen_mode_ : mode_;
  return full_screen_ || next == ViewMode::Fit;
}

bool PictureView::scaled(const ShownPicture& shown) const {
  // Full screen always draws through this view, even at scale 1.
  return shown.pixels.pDibInfo != nullptr && (full_screen_ || std::abs(scale_ - 1.0) > kSameScale);
}

int64_t PictureView::scaled_width(const ShownPicture& shown) const {
  return scaled_extent(shown.width, scale_);
}

int64_t PictureView::scaled_height(const ShownPicture& shown) const {
  return scaled_extent(shown.height, scale_);
}

// Bars are hidden by a range of 0 to 0, so any wider range means the bar is in use.
bool PictureView::scrolls(HWND hwnd, int bar) const {
  int min = 0;
  int max = 0;
  GetScrollRange(hwnd, bar, &min, &max);
  return max > min;
}

double PictureView::fitted_scale(HWND hwnd, const ShownPicture& shown) const {
  if (full_screen_) {
    RECT client;
    GetClientRect(hwnd, &client);
    return fit_scale(shown.width, shown.height, client.right, client.bottom);
  }
  // The largest client area a window on this screen can have.
  const int box_width = GetSystemMetrics(SM_CXFULLSCREEN) - 2 * GetSystemMetrics(SM_CXFRAME);
  const int box_height = GetSystemMetrics(SM_CYFULLSCREEN) - GetSystemMetrics(SM_CYMENU) -
                         2 * GetSystemMetrics(SM_CYFRAME);
  return fit_scale(shown.width, shown.height, box_width, box_height);
}

void PictureView::set_scale_for_mode(HWND hwnd, const ShownPicture& shown) {
  // In Zoomed mode the current scale is kept.
  if (mode_ == ViewMode::OneToOne) scale_ = 1.0;
  if (mode_ == ViewMode::Fit) scale_ = fitted_scale(hwnd, shown);
}

void PictureView::show_picture(HWND hwnd, const ShownPicture& shown, int16_t AutoResize) {
  // A new picture ends a zoom, returning to the mode last chosen, and starts at the top-left.
  if (mode_ == ViewMode::Zoomed) mode_ = chosen_mode_;
  x_ = 0;
  y_ = 0;
  drag_from_.reset();
  set_scale_for_mode(hwnd, shown);
  fit_window(hwnd, shown, AutoResize);
}

void PictureView::fit_window(HWND hwnd, const ShownPicture& shown, int16_t AutoResize) {
  // At scale 1 the one-to-one display starts afresh and sizes the window to the picture.
  if (!scaled(shown)) {
    reset_view(view_);
    MaximizeSize(hwnd, view_, shown.pixels, AutoResize);
    return;
  }
  if (!full_screen_) {
    // The WM_SIZE caused by this resizing must only record the new client size.
    sizing_ = true;
    MaximizeSize(hwnd, view_, measured(scaled_width(shown), scaled_height(shown)), AutoResize);
    sizing_ = false;
  }
  clamp_offsets(shown);
  show_bars(hwnd, shown);
  InvalidateRect(hwnd, nullptr, 1);
}

void PictureView::clamp_offsets(const ShownPicture& shown) {
  x_ = std::clamp<int64_t>(x_, 0, std::max<int64_t>(0, scaled_width(shown) - view_.cxClient));
  y_ = std::clamp<int64_t>(y_, 0, std::max<int64_t>(0, scaled_height(shown) - view_.cyClient));
}

void PictureView::show_bars(HWND hwnd, const ShownPicture& shown) {
  // Showing a bar narrows the client area, which may call for the other.
  sizing_ = true;
  // A second pass is needed: a vertical bar can narrow the client enough that the picture, which
  // fitted across, now needs a horizontal bar too.
  for (int pass = 0; pass < 2; ++pass) {
    const int64_t across = scaled_width(shown) - view_.cxClient;
    const int64_t down = scaled_height(shown) - view_.cyClient;
    // Full screen never shows bars, even when the picture overflows.
    view_.hscroll_on = !full_screen_ && across > 0 ? 1 : 0;
    view_.vscroll_on = !full_screen_ && down > 0 ? 1 : 0;
    SetScrollRange(hwnd, SB_HORZ, 0, view_.hscroll_on != 0 ? kPositions : 0, 0);
    SetScrollRange(hwnd, SB_VERT, 0, view_.vscroll_on != 0 ? kPositions : 0, 0);
    clamp_offsets(shown);
    if (view_.hscroll_on != 0) SetScrollPos(hwnd, SB_HORZ, bar_position(x_, across), 1);
    if (view_.vscroll_on != 0) SetScrollPos(hwnd, SB_VERT, bar_position(y_, down), 1);
  }
  sizing_ = false;
}

void PictureView::set_mode(HWND hwnd, ViewMode mode, const ShownPicture& shown,
                           int16_t AutoResize) {
  // Without a picture, the mode is not changed.
  if (shown.pixels.image_loaded == 0) return;
  // Both are set, so a later zoom returns to this mode.
  mode_ = chosen_mode_ = mode;
  show_picture(hwnd, shown, AutoResize);
}

double PictureView::zoom_target(HWND hwnd, int direction, const ShownPicture& shown) const {
  // The fitted scale is a step of its own, so zooming back returns to it.
  const double fitted = fitted_scale(hwnd, shown);
  const double next = next_zoom_step(scale_, direction);
  // Example: at scale 0.5 with a fitted scale of 0.6, a step up would go to 2/3. Since 0.6 lies
  // between, the zoom lands on 0.6.
  const bool passes_fit = direction > 0 ? (fitted > scale_ + kSameScale && fitted < next)
                                        : (fitted < scale_ - kSameScale && fitted > next);
  return passes_fit ? fitted : next;
}

void PictureView::zoom(HWND hwnd, int direction, POINT about, const ShownPicture& shown,
                       int16_t AutoResize) {
  if (shown.pixels.image_loaded == 0) return;
  // The picture point under `about`, in picture pixels.
  const bool was_scaled = scaled(shown);
  // These are the offsets in use before the zoom: the view's own when scaled, else the one-to-one
  // view's.
  const double left = was_scaled ? double(x_) : double(view_.win_xoffset);
  const double top = was_scaled ? double(y_) : double(view_.win_yoffset);
  // For example, x_ = 100 and about.x = 200 at scale 0.5 give picture column 600.
  const double source_x = (left + about.x) / scale_;
  const double source_y = (top + about.y) / scale_;

  scale_ = zoom_target(hwnd, direction, shown);
  mode_ =
      std::abs(scale_ - fitted_scale(hwnd, shown)) <= kSameScale ? ViewMode::Fit : ViewMode::Zoomed;

  fit_window(hwnd, shown, AutoResize);
  // Keeps the picture point under `about`: column 600 at scale 2/3, less 200, gives an offset of
  // 200.
  const auto wanted_x = static_cast<int64_t>(std::llround(source_x * scale_ - about.x));
  const auto wanted_y = static_cast<int64_t>(std::llround(source_y * scale_ - about.y));
  if (scaled(shown)) {
    x_ = wanted_x;
    y_ = wanted_y;
    // show_bars clamps the wanted offsets to the picture before the bars are set.
    show_bars(hwnd, shown);
    InvalidateRect(hwnd, nullptr, 1);
    return;
  }
  // One-to-one: the scroll bars' positions place the picture.
  const int64_t across = shown.pixels.bmWidth - view_.cxClient;
  const int64_t down = shown.pixels.bmHeight - view_.cyClient;
  if (scrolls(hwnd, SB_HORZ))
    scroll(hwnd, SB_HORZ, SB_THUMBPOSITION, bar_position(wanted_x, across), shown);
  if (scrolls(hwnd, SB_VERT))
    scroll(hwnd, SB_VERT, SB_THUMBPOSITION, bar_position(wanted_y, down), shown);
}

void PictureView::zoom_about_centre(HWND hwnd, int direction, const ShownPicture& shown,
                                    int16_t AutoResize) {
  // Zooms about the middle of the client area.
  zoom(hwnd, direction, POINT{view_.cxClient / 2, view_.cyClient / 2}, shown, AutoResize);
}

void PictureView::toggle_full_screen(HWND hwnd, const ShownPicture& shown) {
  if (!full_screen_) {
    // Remembered so that leaving full screen restores the windowed mode and scale.
    windowed_mode_ = mode_;
    windowed_scale_ = scale_;
    full_screen_ = true;
    mode_ = ViewMode::Fit;
    sizing_ = true;
    // The bars are cleared inside sizing_, so the WM_SIZE messages this causes only record sizes.
    SetScrollRange(hwnd, SB_HORZ, 0, 0, 0);
    SetScrollRange(hwnd, SB_VERT, 0, 0, 0);
    SetFullScreen(hwnd, 1);
    sizing_ = false;
  } else {
    full_screen_ = false;
    mode_ = windowed_mode_;
    scale_ = windowed_scale_;
    sizing_ = true;
    SetFullScreen(hwnd, 0);
    sizing_ = false;
  }
  x_ = 0;
  y_ = 0;
  // With no pixels, only the mode state changes.
  if (shown.pixels.pDibInfo == nullptr) return;
  set_scale_for_mode(hwnd, shown);
  if (scaled(shown)) {
    show_bars(hwnd, shown);
  } else {
    reset_view(view_);
    // At scale 1 in a window, the one-to-one display sizes the window again.
    ReSizeWindow(hwnd, view_, shown.pixels);
  }
  InvalidateRect(hwnd, nullptr, 1);
}

void PictureView::scroll(HWND hwnd, int bar, WPARAM code, int thumb, const ShownPicture& shown) {
  // A bar that is not in use ignores scroll requests.
  if (!scrolls(hwnd, bar)) return;
  if (!scaled(shown)) {
    // Unscaled scrolling goes to the one-to-one handler, with the thumb in the low word.
    on_scroll(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, code,
              make_long(static_cast<WORD>(thumb), 0), view_, shown.pixels);
    return;
  }
  const bool horizontal = bar == SB_HORZ;
  int64_t& offset = horizontal ? x_ : y_;
  const int64_t extent =
      horizontal ? scaled_width(shown) - view_.cxClient : scaled_height(shown) - view_.cyClient;
  // The position comes from the current offset. A line moves one step and a page twenty of the
  // hundred.
  int position = bar_position(offset, extent);
  switch (code) {
    case SB_LINEUP:
      position -= 1;
      break;
    case SB_LINEDOWN:
      position += 1;
      break;
    case SB_PAGEUP:
      position -= 20;
      break;
    case SB_PAGEDOWN:
      position += 20;
      break;
    case SB_THUMBPOSITION:
      position = thumb;
      break;
    default:
      return;
  }
  position = std::clamp(position, 0, kPositions);
  // Offsets land on the hundred-step grid. With an extent of 600, a line down from offset 157
  // gives position 26 + 1 = 27 and offset 162.
  offset = extent * position / kPositions;
  SetScrollPos(hwnd, bar, position, 1);
  InvalidateRect(hwnd, nullptr, 0);
}

void PictureView::drag_to(HWND hwnd, POINT point, const ShownPicture& shown) {
  // Callers call this only while drag_from_ holds a point.
  const POINT from = *drag_from_;
  drag_from_ = point;
  if (scaled(shown)) {
    // The picture moves with the pointer, so the offsets move the opposite way. show_bars clamps
    // them.
    x_ -= point.x - from.x;
    y_ -= point.y - from.y;
    show_bars(hwnd, shown);
    InvalidateRect(hwnd, nullptr, 0);
    return;
  }
  // The one-to-one display places the picture by bar positions only.
  const int64_t across = shown.pixels.bmWidth - view_.cxClient;
  const int64_t down = shown.pixels.bmHeight - view_.cyClient;
  // These start at the one-to-one offsets when the button goes down and collect every move since.
  drag_offset_x_ -= point.x - from.x;
  drag_offset_y_ -= point.y - from.y;
  if (scrolls(hwnd, SB_HORZ)) {
    scroll(hwnd, SB_HORZ, SB_THUMBPOSITION, bar_position(drag_offset_x_, across), shown);
  }
  if (scrolls(hwnd, SB_VERT)) {
    scroll(hwnd, SB_VERT, SB_THUMBPOSITION, bar_position(drag_offset_y_, down), shown);
  }
}

std::optional<LRESULT> PictureView::on_message(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam, const ShownPicture& shown) {
  switch (message) {
    case WM_MOUSEMOVE:
      pointer_ = point_of(lParam);
      if (drag_from_ && shown.pixels.image_loaded != 0) drag_to(hwnd, pointer_, shown);
      return std::nullopt;
    case WM_LBUTTONDOWN:
      pointer_ = point_of(lParam);
      // A drag starts only when a bar is in use, that is, when there is somewhere to scroll.
      if (shown.pixels.image_loaded != 0 && (scrolls(hwnd, SB_HORZ) || scrolls(hwnd, SB_VERT))) {
        drag_from_ = pointer_;
        drag_offset_x_ = view_.win_xoffset;
        drag_offset_y_ = view_.win_yoffset;
      }
      return std::nullopt;
    case WM_LBUTTONUP:
      drag_from_.reset();
      return std::nullopt;
    case WM_SIZE:
      // Sizing the view caused itself.
      if (sizing_) {
        // The view's own bars or fitting: only the client's size is news.
        view_.cxClient = static_cast<int16_t>(low_word(lParam));
        view_.cyClient = static_cast<int16_t>(high_word(lParam));
        return 0;
      }
      if (shown.pixels.image_loaded == 0) return std::nullopt;
      // Windowed Fit at scale 1 is still handled here, so a window sized smaller by hand can
      // switch to scaled display.
      if (!scaled(shown) && !(mode_ == ViewMode::Fit && !full_screen_)) return std::nullopt;
      on_size(hwnd, lParam, shown);
      return 0;
    default:
      break;
  }
  // The remaining messages are the view's only while it draws the picture itself.
  if (!scaled(shown) || shown.pixels.image_loaded == 0) return std::nullopt;
  switch (message) {
    case WM_PAINT:
      return paint(hwnd, shown);
    case WM_HSCROLL:
    case WM_VSCROLL:
      scroll(hwnd, message == WM_HSCROLL ? SB_HORZ : SB_VERT, wParam,
             static_cast<int16_t>(low_word(lParam)), shown);
      return 0;
    default:
      return std::nullopt;
  }
}

void PictureView::on_size(HWND hwnd, LPARAM size, const ShownPicture& shown) {
  view_.cxClient = static_cast<int16_t>(low_word(size));
  view_.cyClient = static_cast<int16_t>(high_word(size));
  if (mode_ == ViewMode::Fit && !full_screen_) {
    // A window sized by hand: the picture fits its new client area, which
    // has room for the bars it will no longer need.
    const int width = view_.cxClient + (view_.vscroll_on != 0 ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    const int height =
        view_.cyClient + (view_.hscroll_on != 0 ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    scale_ = fit_scale(shown.width, shown.height, width, height);
    // Back at scale 1, the bars are cleared and the one-to-one display takes over.
    if (!scaled(shown)) {
      // One-to-one again: the one-to-one display takes over from its start.
      reset_view(view_);
      sizing_ = true;
      SetScrollRange(hwnd, SB_HORZ, 0, 0, 0);
      SetScrollRange(hwnd, SB_VERT, 0, 0, 0);
      view_.hscroll_on = 0;
      view_.vscroll_on = 0;
      sizing_ = false;
      InvalidateRect(hwnd, nullptr, 1);
      return;
    }
  } else if (full_screen_ && mode_ == ViewMode::Fit) {
    // Full screen refits the picture to the new client.
    set_scale_for_mode(hwnd, shown);
  }
  show_bars(hwnd, shown);
  InvalidateRect(hwnd, nullptr, 1);
}

int32_t PictureView::centred(int64_t extent, int client) const {
  // Only full screen centres a smaller picture. For example, 600 in a client of 1000 starts at
  // 200.
  return full_screen_ && extent < client ? static_cast<int32_t>((client - extent) / 2) : 0;
}

// Renders the fitted view of a picture ahead of its first paint, windowed only when that view is
// scaled.
void PictureView::prerender(HWND hwnd, const ShownPicture& shown) {
  prerendered_.reset();
  const ViewMode next = mode_ == ViewMode::Zoomed ? chosen_mode_ : mode_;
  if (!full_screen_ && next != ViewMode::Fit) return;
  const double scale = fitted_scale(hwnd, shown);
  if (!full_screen_ && std::abs(scale - 1.0) <= kSameScale) return;
  const int64_t width = scaled_extent(shown.width, scale);
  const int64_t height = scaled_extent(shown.height, scale);
  ScaledPlacement placement;
  // The scale applies to the decoded pixels. A fitted 0.25 of the full size on a decode at 0.5 is
  // 0.5 of the pixels held.
  placement.scale = scale / shown.reduction;
  // Full screen keeps the client the screen and centres a smaller picture;
  // a fitted window is sized to the picture.
  placement.width = full_screen_ ? view_.cxClient : static_cast<int32_t>(width);
  placement.height = full_screen_ ? view_.cyClient : static_cast<int32_t>(height);
  placement.left = centred(width, placement.width);
  placement.top = centred(height, placement.height);
  prerendered_.emplace();
  prerendered_->image.render(shown.pixels, placement);
  // The pixel address tells paint whether it is painting the picture this was made for.
  prerendered_->pixels = shown.pixels.hpixels.data();
  prerendered_->scale = placement.scale;
  prerendered_->left = placement.left;
  prerendered_->top = placement.top;
}

LRESULT PictureView::paint(HWND hwnd, const ShownPicture& shown) {
  RECT area;
  // The update area is read before BeginPaint, which validates it.
  GetUpdateRect(hwnd, &area, 0);
  PAINTSTRUCT paint_info;
  const HDC hdc = BeginPaint(hwnd, &paint_info);
  if (area.right > area.left && area.bottom > area.top) {
    if (shown.pixels.is_8bit()) {
      // Eight-bit pictures paint through their palette, selected and realized into the device
      // context.
      if (const HPALETTE palette = palette_handle(shown.pixels)) {
        SelectPalette(hdc, palette, 0);
        RealizePalette(hdc);
      }
    }
    const int32_t origin_x = centred(scaled_width(shown), view_.cxClient);
    const int32_t origin_y = centred(scaled_height(shown), view_.cyClient);
    ScaledPlacement placement;
    placement.scale = scale_ / shown.reduction;
    placement.width = area.right - area.left;
    // Area point (0, 0) is client point (area.left, area.top).
    const int64_t first_x = x_ + area.left - origin_x;
    placement.source_x = std::max<int64_t>(0, first_x);
    placement.left = static_cast<int32_t>(std::max<int64_t>(0, -first_x));
    SetMapMode(hdc, MM_TEXT);
    const auto strip_at = [&](int32_t strip) {
      ScaledPlacement part = placement;
      part.height = std::min(kStripRows, area.bottom - strip);
      const int64_t first_y = y_ + strip - origin_y;
      part.source_y = std::max<int64_t>(0, first_y);
      // The top margin of a strip never exceeds the strip's own height.
      part.top = static_cast<int32_t>(std::clamp<int64_t>(-first_y, 0, part.height));
      return part;
    };
    const auto show = [&](const ScaledImage& image, int32_t strip) {
      SetDIBitsToDevice(hdc, area.left, strip, image.width(), image.height(), 0, 0, 0,
                        static_cast<UINT>(image.height()), image.bits(), image.header(),
                        DIB_PAL_COLORS);
    };
    // The picture made ready ahead, when this is the view it was made for.
    const bool whole = area.left == 0 && area.top == 0 && area.right == view_.cxClient &&
                       area.bottom == view_.cyClient && x_ == 0 && y_ == 0;
    const bool ready =
        prerendered_ && whole && prerendered_->pixels == shown.pixels.hpixels.data() &&
        prerendered_->scale == placement.scale && prerendered_->left == placement.left &&
        prerendered_->top == origin_y && prerendered_->image.width() == view_.cxClient &&
        prerendered_->image.height() == view_.cyClient;
    if (ready) show(prerendered_->image, 0);
    // Dropped at the first paint of its picture, whether used or not.
    if (prerendered_ && prerendered_->pixels == shown.pixels.hpixels.data()) prerendered_.reset();
    // In strips, so the rendering never holds a second copy of the screen.
    for (int32_t strip = area.top; strip < (ready ? area.top : area.bottom); strip += kStripRows) {
      image_.render(shown.pixels, strip_at(strip));
      show(image_, strip);
    }
  }
  // Validates only the area read above, which BeginPaint has already covered.
  ValidateRect(hwnd, &area);
  EndPaint(hwnd, &paint_info);
  return 0;
}

}  // namespace pv::app
