#pragma once
// The picture as the view shows it at a scale other than one-to-one: a
// client-sized DIB rendered from the current picture, never a change to it.
// Shrinking averages the area each shown pixel covers (a box filter), so
// fine patterns do not alias; enlarging repeats pixels (nearest neighbour).
// An 8-bit picture stays 8-bit: averaged colours map to the nearest entry of
// its own colour table, so the palette the display realised still holds.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/dib.h"
#include "picture/picture.h"

namespace pv::app {

// Where the scaled picture lies in the rendered area: scaled point
// (source_x, source_y) is drawn at (left, top); the rest is black.
struct ScaledPlacement {
  double scale = 1.0;
  int64_t source_x = 0;
  int64_t source_y = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;  // the rendered area
  int32_t height = 0;
};

// The spans as weights that sum to one: shown pixel i averages count[i]
// source pixels from source[i] with weights[first[i]...].
struct Taps {
  std::vector<int32_t> source;
  std::vector<int32_t> count;
  std::vector<size_t> first;
  std::vector<float> weights;
};

// A bottom-up DIB ready for SetDIBitsToDevice with DIB_PAL_COLORS: for an
// 8-bit picture the header is followed by the picture's palette indexes.
class ScaledImage {
 public:
  const BITMAPINFOHEADER* header() const {
    return reinterpret_cast<const BITMAPINFOHEADER*>(header_.data());
  }
  const uint8_t* bits() const { return bits_.data(); }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // The colour shown at (x, y), counted from the top, as 0xRRGGBB of the
  // picture's colour table for an 8-bit image.
  uint32_t color_at(const Picture& picture, int32_t x, int32_t y) const;

  void render(const Picture& picture, const ScaledPlacement& placement);

 private:
  void render_rows(const Picture& picture, const ScaledPlacement& placement);

  std::vector<uint8_t> header_;
  std::vector<uint8_t> bits_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int64_t stride_ = 0;
  // The nearest table entry for each 5-bit-per-channel colour, for the
  // colour table it was made from.
  // The columns' taps and what they were made for.
  struct AcrossKey {
    int64_t source_x = 0;
    int32_t columns = 0;
    double scale = 0;
    int32_t source_width = 0;
    bool operator==(const AcrossKey&) const = default;
  };
  Taps across_;
  std::optional<AcrossKey> across_for_;
  std::vector<uint8_t> nearest_;
  std::array<RGBQUAD, kColorTableEntries> nearest_for_{};
};

// The size of a `width` x `height` picture at `scale`, at least one pixel.
int64_t scaled_extent(int32_t extent, double scale);

}  // namespace pv::app
