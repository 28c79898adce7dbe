#pragma once
// HSV adjustment and colour balance: one colour at a time, the palette of
// an 8-bit picture and the pixels of a 24-bit one.

#include <cstddef>
#include <cstdint>

#include "core/block.h"
#include "core/dib.h"
#include "edit/color_index.h"

namespace pv {

struct Picture;

extern const char* const kInsufficientMemoryForColorAdjustment;

enum class ColorMode { Balance = 0, Hsv = 1 };  // the values of HSV_selected

// The three sliders' values: hue in degrees, saturation and brightness in
// hundredths; or red, green and blue in sample levels.
struct ColorOffsets {
  ColorMode mode = ColorMode::Hsv;
  int16_t comp[3] = {0, 0, 0};
};

struct ColorRange {
  int16_t comp_min[3];
  int16_t comp_max[3];
};

// The sliders' bounds for each mode.
ColorRange color_range(ColorMode mode);

// One colour, 0 to 255 each, adjusted by the offsets.
void adjust_color(const ColorOffsets& offsets, int16_t& r, int16_t& g, int16_t& b);

// The working palette of an 8-bit picture from its unchanged colour table.
void adjust_palette(const ColorOffsets& offsets, const RGBQUAD* table, PALETTEENTRY* palette);

// Writes an adjusted palette into the colour table (OK of the dialog).
void store_palette(const PALETTEENTRY* palette, RGBQUAD* table);

// Adjusts every three-byte group (blue, green, red) of `bytes` from `from`
// into `to`, which may be the same place.
void adjust_pixels(const ColorOffsets& offsets, const uint8_t* from, uint8_t* to, size_t bytes);

// Adjusts the picture's colours in place: the colour table of an 8-bit
// picture, every pixel byte of a 24-bit one, row padding included.
void adjust_picture_colors(Picture& picture, const ColorOffsets& offsets);

// The colour dialog's work on a 24-bit picture: a copy of the unadjusted
// pixels, each application starting again from it, then keep or restore.
class PixelAdjustment {
 public:
  // Copies the picture's biSizeImage pixel bytes. False when there is no
  // memory: that is reported and nothing is changed.
  bool begin(Picture& picture);
  // Recomputes the picture's pixels from the copy.
  void apply(const ColorOffsets& offsets);
  // OK: the adjusted pixels stay and the copy goes.
  void keep();
  // Cancel: the copy becomes the picture's pixel block again.
  void restore();

 private:
  Picture* picture_ = nullptr;
  Block unadjusted_;  // hpixels2
  ColorIndex index_;
};

}  // namespace pv
