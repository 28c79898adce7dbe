/*
 * Shifts a picture's colours by per-channel offsets, either as RGB balance or as hue, saturation
 * and value. An 8-bit picture changes only through its 256-entry colour table, while a 24-bit one
 * has every pixel rewritten on several cores through share_out. PixelAdjustment serves repeated
 * previews: begin copies the pixels, each apply recomputes from that copy, and keep or restore
 * ends it.
 */
#include "edit/color.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/host.h"
#include "edit/color_tables.h"
#include "edit/hsv.h"
#include "edit/share_out.h"
#include "picture/picture.h"

namespace pv {

const char* const kInsufficientMemoryForColorAdjustment =
    "Insufficient Memory for Color Adjustment";

// Hue moves by up to 180 degrees; saturation and value move by up to 100 hundredths. Each balance
// channel moves by up to 255.
ColorRange color_range(ColorMode mode) {
  if (mode == ColorMode::Hsv) return ColorRange{{-180, -100, -100}, {180, 100, 100}};
  return ColorRange{{-255, -255, -255}, {255, 255, 255}};
}

void adjust_color(const ColorOffsets& offsets, int16_t& r, int16_t& g, int16_t& b) {
  const int16_t* comp = offsets.comp;
  if (offsets.mode == ColorMode::Balance) {
    // For example, red 250 with offset 20 becomes 255.
    r = static_cast<int16_t>(std::clamp(r + comp[0], 0, 255));
    g = static_cast<int16_t>(std::clamp(g + comp[1], 0, 255));
    b = static_cast<int16_t>(std::clamp(b + comp[2], 0, 255));
    return;
  }
  double h = 0;
  double s = 0;
  double v = 0;
  rgb2hsv(r, g, b, h, s, v);
  // A hue of -1 is left unshifted; any other wraps into 0..360, so 350 + 20 gives 10 and 10 - 30
  // gives -20, then 340.
  if (h != -1) {
    h = std::fmod(h + comp[0], 360.0);
    if (h < 0) h += 360;
  }
  // Offsets are hundredths, so saturation 0.5 with offset 30 becomes 0.8 before clamp_unit bounds
  // it.
  s = hsv::clamp_unit(s + comp[1] / 100.0);
  v = hsv::clamp_unit(v + comp[2] / 100.0);
  hsv2rgb(h, s, v, r, g, b);
}

void adjust_palette(const ColorOffsets& offsets, const RGBQUAD* table, PALETTEENTRY* palette) {
  for (int k = 0; k < kColorTableEntries; ++k) {
    int16_t r = table[k].rgbRed;
    int16_t g = table[k].rgbGreen;
    int16_t b = table[k].rgbBlue;
    adjust_color(offsets, r, g, b);
    palette[k] =
        PALETTEENTRY{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 0};
  }
}

void store_palette(const PALETTEENTRY* palette, RGBQUAD* table) {
  for (int k = 0; k < kColorTableEntries; ++k)
    table[k] = RGBQUAD{palette[k].peBlue, palette[k].peGreen, palette[k].peRed, 0};
}

namespace {

// Large pictures are shared out among the cores in whole three-byte groups.
template <typename Tables>
void run_on_cores(const Tables& tables, const uint8_t* from, uint8_t* to, size_t groups) {
  // Each piece covers whole groups, so its bytes start at 3 * first; first 262144 starts at byte
  // 786432.
  share_out(groups, size_t{1} << 18, [&tables, from, to](size_t first, size_t count) {
    tables.run(from + 3 * first, to + 3 * first, count);
  });
}

}  // namespace

void adjust_pixels(const ColorOffsets& offsets, const uint8_t* from, uint8_t* to, size_t bytes) {
  // Bytes past the last whole group are left untouched: 10 bytes give 3 groups, covering 9 of
  // them.
  const size_t groups = bytes / 3;
  if (offsets.mode == ColorMode::Balance) {
    run_on_cores(BalanceTables(offsets), from, to, groups);
    return;
  }
  run_on_cores(HsvTables(offsets), from, to, groups);
}

void adjust_picture_colors(Picture& picture, const ColorOffsets& offsets) {
  // The pixels of an 8-bit picture are table indexes, so changing the table recolours every pixel
  // at once.
  if (picture.is_8bit()) {
    PALETTEENTRY palette[kColorTableEntries];
    adjust_palette(offsets, picture.pDibInfo->bmiColors, palette);
    store_palette(palette, picture.pDibInfo->bmiColors);
    return;
  }
  uint8_t* pixels = picture.hpixels.data();
  // Passing one buffer as both source and target changes the pixels in place.
  adjust_pixels(offsets, pixels, pixels, picture.pDibInfo->bmiHeader.biSizeImage);
}

bool PixelAdjustment::begin(Picture& picture) {
  const size_t bytes = picture.pDibInfo->bmiHeader.biSizeImage;
  unadjusted_ = allocate_block(bytes, Fill::Uninitialised);
  if (!unadjusted_) {
    host().message_box(kInsufficientMemoryForColorAdjustment, "", BoxIcon::Exclamation);
    return false;
  }
  std::memcpy(unadjusted_.data(), picture.hpixels.data(), bytes);
  picture_ = &picture;
  // The index is built from the copy, so later HSV applies read the unadjusted colours.
  index_.build(unadjusted_);
  return true;
}

void PixelAdjustment::apply(const ColorOffsets& offsets) {
  // The index serves only HSV offsets, and only when it was built; otherwise every pixel is
  // recomputed.
  if (offsets.mode == ColorMode::Hsv && index_) {
    index_.apply_hsv(offsets, picture_->hpixels.data());
    return;
  }
  // Each apply starts from the unadjusted copy, so offsets never add up across previews.
  adjust_pixels(offsets, unadjusted_.data(), picture_->hpixels.data(), unadjusted_.size());
}

void PixelAdjustment::keep() {
  index_.clear();
  unadjusted_.reset();
  picture_ = nullptr;
}

void PixelAdjustment::restore() {
  index_.clear();
  // The copy becomes the picture's pixels again; with picture_ cleared, a new begin must come
  // before any further apply or restore.
  picture_->hpixels = std::move(unadjusted_);
  picture_ = nullptr;
}

}  // namespace pv
