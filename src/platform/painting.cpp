// Update regions, device contexts and drawing into a window's surface.

#include <algorithm>
#include <array>
#include <unordered_map>

#include "platform/system.h"
#include "platform/win_api.h"

namespace pv::win {
namespace detail {
namespace {

// Registers a device context for the window with the given clip. The context stays registered
// until it is removed (EndPaint, ReleaseDC, or GetUpdateRect for its own).
HDC make_context(System& system, HWND hwnd, const RECT& clip) {
  auto context = std::make_unique<DeviceContext>();
  context->window = hwnd;
  context->clip = clip;
  return system.device_contexts.add(std::move(context));
}

// True for at most 8 bits per pixel over all planes. Example: 1 plane of 8 bits, or 4 planes of 1
// bit.
bool is_palette_device(const System& system) {
  const DisplayMetrics& metrics = system.metrics();
  return metrics.planes * metrics.bits_per_pixel <= 8;
}

// The region keeps only its bounding rectangle, so a validated rectangle
// removes it only where it covers the region completely or a full strip
// along one of its edges.
RECT subtract(const RECT& region, const RECT& taken) {
  // Example: region {0,0,100,100} minus {0,0,100,30} leaves {0,30,100,100}. Minus {10,10,20,20},
  // it is left unchanged, since the region cannot hold a hole.
  RECT rest = region;
  const bool full_width = taken.left <= rest.left && taken.right >= rest.right;
  const bool full_height = taken.top <= rest.top && taken.bottom >= rest.bottom;
  if (full_width && full_height) {
    return RECT{};
  }
  if (full_width && taken.top <= rest.top && taken.bottom > rest.top) {
    rest.top = taken.bottom;
  } else if (full_width && taken.bottom >= rest.bottom && taken.top < rest.bottom) {
    rest.bottom = taken.top;
  } else if (full_height && taken.left <= rest.left && taken.right > rest.left) {
    rest.left = taken.right;
  } else if (full_height && taken.right >= rest.right && taken.left < rest.right) {
    rest.right = taken.left;
  }
  return is_empty(rest) ? RECT{} : rest;
}

}  // namespace

void invalidate(Window& window, const RECT* rect, bool erase) {
  // Controls draw themselves in the backend; only program windows paint.
  if (is_control_kind(window.kind)) {
    return;
  }
  // A null rectangle means the whole client area; otherwise only the part inside the client area
  // counts. The update region grows to the bounding rectangle of old and new, and an erase request
  // stays set until painting clears it.
  const RECT area = rect == nullptr ? client_rect(window) : intersect(*rect, client_rect(window));
  if (is_empty(area)) {
    return;
  }
  window.update = unite(window.update, area);
  window.update_erase = window.update_erase || erase;
}

void resize_surface(Window& window, int width, int height) {
  Surface& surface = window.surface;
  // Keeps the overlapping top-left part of the old pixels and leaves the rest zero. Example: going
  // from 100x50 to 80x60 keeps 80 columns of each of the 50 old rows, and rows 50 to 59 are zero.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  const int keep_width = std::min(width, surface.width);
  const int keep_height = std::min(height, surface.height);
  for (int y = 0; y < keep_height; ++y) {
    std::copy_n(surface.pixels.begin() + static_cast<ptrdiff_t>(y) * surface.width, keep_width,
                pixels.begin() + static_cast<ptrdiff_t>(y) * width);
  }
  surface.width = width;
  surface.height = height;
  surface.pixels = std::move(pixels);
}

uint32_t brush_color(HBRUSH brush) {
  // Stock brush handles hold their index plus one (see GetStockObject), so one is taken off here.
  // Any other brush fills black.
  switch (brush.value - 1) {
    case WHITE_BRUSH:
      return 0xFFFFFF;
    case LTGRAY_BRUSH:
      return 0xC0C0C0;
    default:
      return 0x000000;
  }
}

// Draws only when the context belongs to a known window and the rectangle overlaps both the
// context's clip and the client area.
void fill_rect(System& system, HDC hdc, const RECT& rect, uint32_t color) {
  const DeviceContext* context = system.device_contexts.find(hdc);
  Window* window = context == nullptr ? nullptr : system.window(context->window);
  if (window == nullptr) {
    return;
  }
  const RECT area = intersect(intersect(rect, context->clip), client_rect(*window));
  if (is_empty(area)) {
    return;
  }
  // The colour is mapped once to what the display can show, and the backend is told exactly which
  // area changed.
  const uint32_t shown = nearest_device_color(system, color);
  Surface& surface = window->surface;
  for (int y = area.top; y < area.bottom; ++y) {
    uint32_t* row = surface.pixels.data() + static_cast<ptrdiff_t>(y) * surface.width;
    std::fill(row + area.left, row + area.right, shown);
  }
  system.backend.surface_updated(*window, area);
}

}  // namespace detail

using detail::System;

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  if (window != nullptr) {
    detail::invalidate(*window, rect, erase != 0);
  }
}

void ValidateRect(HWND hwnd, const RECT* rect) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  if (window == nullptr) {
    return;
  }
  // A null rectangle validates everything; for a partial rectangle, subtract decides what is
  // removed.
  window->update = rect == nullptr ? RECT{} : detail::subtract(window->update, *rect);
  // The erase request survives a partial validation and is dropped only when nothing is left to
  // paint.
  if (detail::is_empty(window->update)) {
    window->update_erase = false;
  }
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  if (window == nullptr) {
    return 0;
  }
  // The rectangle is written even when it is empty, and the result is 0 in that case.
  const RECT update = window->update;
  if (rect != nullptr) {
    *rect = update;
  }
  if (detail::is_empty(update)) {
    return 0;
  }
  // Erasing here uses a short-lived context clipped to the update rectangle and clears the
  // request, so a later BeginPaint does not erase again.
  if (erase != 0 && window->update_erase) {
    window->update_erase = false;
    const HDC hdc = detail::make_context(*system, hwnd, update);
    SendMessage(hwnd, WM_ERASEBKGND, hdc.value, 0);
    system->device_contexts.remove(hdc);
  }
  return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  if (window == nullptr || paint == nullptr) {
    return HDC{};
  }
  // The update region is emptied before WM_ERASEBKGND is sent, so the queue stops making WM_PAINT
  // for it. The paint context is clipped to the region as it was before.
  const RECT area = window->update;
  const bool erase = window->update_erase;
  window->update = RECT{};
  window->update_erase = false;
  const HDC hdc = detail::make_context(*system, hwnd, area);
  paint->hdc = hdc;
  paint->rcPaint = area;
  paint->fErase = 0;
  // fErase tells the painter that the background is still to be erased.
  if (erase) {
    // A handler that returns 0 did not erase, so fErase becomes 1 and the painter must clear the
    // background itself.
    paint->fErase = SendMessage(hwnd, WM_ERASEBKGND, hdc.value, 0) == 0 ? 1 : 0;
  }
  return hdc;
}

void EndPaint(HWND, const PAINTSTRUCT* paint) {
  System* system = detail::current();
  if (system != nullptr && paint != nullptr) {
    system->device_contexts.remove(paint->hdc);
  }
}

HDC GetDC(HWND hwnd) {
  System* system = detail::current();
  if (system == nullptr) {
    return HDC{};
  }
  // A null window gets a context with no window and an empty clip.
  if (!hwnd) {
    return detail::make_context(*system, HWND{}, RECT{});
  }
  const Window* window = system->window(hwnd);
  // A window's context is clipped to the whole client area, not to its update region.
  return window == nullptr ? HDC{}
                           : detail::make_context(*system, hwnd, detail::client_rect(*window));
}

int ReleaseDC(HWND, HDC hdc) {
  System* system = detail::current();
  // The window argument is ignored; the result says whether the context was registered.
  return system != nullptr && system->device_contexts.remove(hdc) ? 1 : 0;
}

int GetDeviceCaps(HDC hdc, int index) {
  System* system = detail::current();
  if (system == nullptr || system->device_contexts.find(hdc) == nullptr) {
    return 0;
  }
  // Only PLANES and BITSPIXEL are answered; any other index gives 0.
  switch (index) {
    case PLANES:
      return system->metrics().planes;
    case BITSPIXEL:
      return system->metrics().bits_per_pixel;
    default:
      return 0;
  }
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics) {
  System* system = detail::current();
  if (system == nullptr || metrics == nullptr || system->device_contexts.find(hdc) == nullptr) {
    return 0;
  }
  // Only the average width and the height are filled in; other fields keep what the caller put
  // there.
  metrics->tmAveCharWidth = system->metrics().char_width;
  metrics->tmHeight = system->metrics().char_height;
  return 1;
}

int SetMapMode(HDC hdc, int mode) {
  System* system = detail::current();
  detail::DeviceContext* context = system == nullptr ? nullptr : system->device_contexts.find(hdc);
  // Only MM_TEXT is accepted. Returns the previous mode, or 0 when the call is refused.
  if (context == nullptr || mode != MM_TEXT) {
    return 0;
  }
  const int previous = context->map_mode;
  context->map_mode = mode;
  return previous;
}

int SetDIBitsToDevice(HDC hdc, int x_dest, int y_dest, int width, int height, int x_src, int y_src,
                      UINT start_scan, UINT scan_lines, const void* bits,
                      const BITMAPINFOHEADER* header, UINT color_use) {
  System* system = detail::current();
  const detail::DeviceContext* context =
      system == nullptr ? nullptr : system->device_contexts.find(hdc);
  // Accepted only with a colour table of palette indexes, an uncompressed bottom-up bitmap of
  // positive size, and 8 or 24 bits per pixel.
  if (context == nullptr || bits == nullptr || header == nullptr || color_use != DIB_PAL_COLORS ||
      header->biCompression != 0 || header->biWidth <= 0 || header->biHeight <= 0 ||
      (header->biBitCount != 8 && header->biBitCount != 24)) {
    return 0;
  }
  Window* window = system->window(context->window);
  // The bits hold only scan lines start_scan up to start_scan + scan_lines, cut at the bitmap
  // height. The result counts those lines even when none of them lands in the clip.
  const int64_t band_first = start_scan;
  const int64_t band_end = std::min<int64_t>(header->biHeight, int64_t{start_scan} + scan_lines);
  if (window == nullptr || band_end <= band_first) {
    return 0;
  }
  // Rows are padded to 4 bytes. Example: 10 pixels at 24 bits make 240 bits, and (240 + 31) / 32 =
  // 8 words, or 32 bytes.
  const int64_t stride = (int64_t{header->biWidth} * header->biBitCount + 31) / 32 * 4;
  const RECT target = detail::intersect(context->clip, detail::client_rect(*window));

  // Destination column x_dest + dx shows source column x_src + dx; row
  // y_dest + dy shows source row y_src + height - 1 - dy counted from the
  // bottom, since the DIB is stored bottom-up.
  const int64_t dx_begin = std::max<int64_t>({0, int64_t{target.left} - x_dest, -int64_t{x_src}});
  // The column range keeps destination columns inside the target and source columns between 0 and
  // biWidth. An empty range draws nothing.
  const int64_t dx_end =
      std::min<int64_t>({width, int64_t{target.right} - x_dest, int64_t{header->biWidth} - x_src});
  const int64_t dy_begin = std::max<int64_t>(0, int64_t{target.top} - y_dest);
  const int64_t dy_end = std::min<int64_t>(height, int64_t{target.bottom} - y_dest);

  std::array<uint32_t, 256> lookup{};
  if (header->biBitCount == 8) {
    // With DIB_PAL_COLORS, the colour table after the header's biSize bytes holds 16-bit indexes
    // into the selected logical palette. A biClrUsed of 0 means 256, and unused lookup entries
    // stay zero.
    const auto* indexes = reinterpret_cast<const uint16_t*>(
        reinterpret_cast<const uint8_t*>(header) + header->biSize);
    const uint32_t used = header->biClrUsed == 0 ? 256 : std::min<uint32_t>(header->biClrUsed, 256);
    for (uint32_t k = 0; k < used; ++k) {
      lookup[k] = detail::logical_entry_color(*system, *context, indexes[k]);
    }
  }
  // Displays deeper than 8 bits show 24-bit pixels exactly. Otherwise each distinct colour is
  // mapped once and cached for this call.
  const bool exact_colors = !detail::is_palette_device(*system);
  std::unordered_map<uint32_t, uint32_t> shown_colors;

  const auto* bytes = static_cast<const uint8_t*>(bits);
  Surface& surface = window->surface;
  RECT drawn{};
  for (int64_t dy = dy_begin; dy < dy_end && dx_begin < dx_end; ++dy) {
    // Example: with y_src 0 and height 5, dy 0 shows source row 4 and dy 4 shows row 0. Rows
    // outside the band are skipped.
    const int64_t source_row = int64_t{y_src} + height - 1 - dy;
    if (source_row < band_first || source_row >= band_end) {
      continue;
    }
    const uint8_t* source = bytes + (source_row - band_first) * stride;
    uint32_t* destination = surface.pixels.data() + (y_dest + dy) * surface.width + x_dest;
    if (header->biBitCount == 8) {
      for (int64_t dx = dx_begin; dx < dx_end; ++dx) {
        destination[dx] = lookup[source[x_src + dx]];
      }
    } else {
      for (int64_t dx = dx_begin; dx < dx_end; ++dx) {
        // Each 24-bit pixel is stored blue, green, red.
        const uint8_t* pixel = source + 3 * (x_src + dx);
        const uint32_t color = (uint32_t{pixel[2]} << 16) | (uint32_t{pixel[1]} << 8) | pixel[0];
        if (exact_colors) {
          destination[dx] = color;
          continue;
        }
        auto [known, inserted] = shown_colors.try_emplace(color, 0);
        if (inserted) {
          known->second = detail::nearest_device_color(*system, color);
        }
        destination[dx] = known->second;
      }
    }
    const int row = static_cast<int>(y_dest + dy);
    // The drawn rectangle bounds all spans written, and the backend hears of it once, after the
    // loop.
    drawn = detail::unite(drawn, RECT{static_cast<int>(x_dest + dx_begin), row,
                                      static_cast<int>(x_dest + dx_end), row + 1});
  }
  if (!detail::is_empty(drawn)) {
    system->backend.surface_updated(*window, drawn);
  }
  return static_cast<int>(band_end - band_first);
}

HBRUSH GetStockObject(int index) {
  if (index != WHITE_BRUSH && index != LTGRAY_BRUSH && index != BLACK_BRUSH) {
    return HBRUSH{};
  }
  // Index plus one, so a zero handle is kept for failure.
  return HBRUSH{static_cast<WORD>(index + 1)};
}

}  // namespace pv::win
