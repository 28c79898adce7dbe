#include "edit/color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "core/host.h"
#include "picture/picture.h"

namespace pv {

const char* const kInsufficientMemoryForColorAdjustment =
    "Insufficient Memory for Color Adjustment";

void rgb2hsv(int16_t r, int16_t g, int16_t b, double& h, double& s, double& v) {
  const double rd = r / 255.0;
  const double gd = g / 255.0;
  const double bd = b / 255.0;
  const double max = std::max(rd, std::max(gd, bd));
  const double min = std::min(rd, std::min(gd, bd));
  const double del = max - min;
  v = max;
  s = max != 0 ? del / max : 0;
  if (s == 0) {
    h = -1;
    return;
  }
  const double rc = (max - rd) / del;
  const double gc = (max - gd) / del;
  const double bc = (max - bd) / del;
  if (rd == max) {
    h = bc - gc;
  } else if (gd == max) {
    h = 2 + rc - bc;
  } else {
    h = 4 + gc - rc;
  }
  h = h * 60;
  if (h < 0) h += 360;
}

namespace {

int16_t to_level(double component) {
  return static_cast<int16_t>(std::floor(component * 255 + 0.5));
}

double clamp_unit(double x) {
  return std::clamp(x, 0.0, 1.0);
}

}  // namespace

void hsv2rgb(double h, double s, double v, int16_t& r, int16_t& g, int16_t& b) {
  if (h == -1 || s == 0) {
    r = g = b = to_level(v);
    return;
  }
  if (h == 360) h = 0;
  h = h / 60;
  const int j = static_cast<int>(std::floor(h));
  const double f = h - j;
  const double p = v * (1 - s);
  const double q = v * (1 - s * f);
  const double t = v * (1 - s * (1 - f));
  double red = v;
  double green = t;
  double blue = p;
  switch (j) {
    case 1:
      red = q, green = v, blue = p;
      break;
    case 2:
      red = p, green = v, blue = t;
      break;
    case 3:
      red = p, green = q, blue = v;
      break;
    case 4:
      red = t, green = p, blue = v;
      break;
    case 5:
      red = v, green = p, blue = q;
      break;
    default:
      break;
  }
  r = to_level(red);
  g = to_level(green);
  b = to_level(blue);
}

ColorRange color_range(ColorMode mode) {
  if (mode == ColorMode::Hsv) return ColorRange{{-180, -100, -100}, {180, 100, 100}};
  return ColorRange{{-255, -255, -255}, {255, 255, 255}};
}

void adjust_color(const ColorOffsets& offsets, int16_t& r, int16_t& g, int16_t& b) {
  const int16_t* comp = offsets.comp;
  if (offsets.mode == ColorMode::Balance) {
    r = static_cast<int16_t>(std::clamp(r + comp[0], 0, 255));
    g = static_cast<int16_t>(std::clamp(g + comp[1], 0, 255));
    b = static_cast<int16_t>(std::clamp(b + comp[2], 0, 255));
    return;
  }
  double h = 0;
  double s = 0;
  double v = 0;
  rgb2hsv(r, g, b, h, s, v);
  if (h != -1) {
    h = std::fmod(h + comp[0], 360.0);
    if (h < 0) h += 360;
  }
  s = clamp_unit(s + comp[1] / 100.0);
  v = clamp_unit(v + comp[2] / 100.0);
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

// Colour balance: one table per component.
struct BalanceTables {
  explicit BalanceTables(const ColorOffsets& offsets) {
    for (int component = 0; component < 3; ++component) {
      for (int level = 0; level < 256; ++level)
        levels[component][level] =
            static_cast<uint8_t>(std::clamp(level + offsets.comp[component], 0, 255));
    }
  }
  void run(const uint8_t* from, uint8_t* to, size_t groups) const {
    const uint8_t* red = levels[0].data();
    const uint8_t* green = levels[1].data();
    const uint8_t* blue = levels[2].data();
    for (size_t n = 0; n < groups; ++n, from += 3, to += 3) {
      to[0] = blue[from[0]];
      to[1] = green[from[1]];
      to[2] = red[from[2]];
    }
  }
  std::array<std::array<uint8_t, 256>, 3> levels;
};

// The HSV adjustment with everything that depends on fewer than all three
// components worked out once per application: value by the largest
// component, saturation and difference by the largest and smallest. What is
// left per pixel is the hue, computed with the very operations of rgb2hsv,
// the shift and hsv2rgb, so the result is theirs bit for bit.
class HsvTables {
 public:
  explicit HsvTables(const ColorOffsets& offsets) : hue_shift_(offsets.comp[0]), pairs_(256 * 256) {
    for (int k = 0; k < 256; ++k) {
      unit_[k] = k / 255.0;
      value_[k] = clamp_unit(unit_[k] + offsets.comp[2] / 100.0);
      value_level_[k] = static_cast<uint8_t>(to_level(value_[k]));
    }
    const double saturation_shift = offsets.comp[1] / 100.0;
    for (int largest = 1; largest < 256; ++largest) {
      for (int smallest = 0; smallest < largest; ++smallest) {
        Pair& pair = pairs_[largest << 8 | smallest];
        pair.del = unit_[largest] - unit_[smallest];
        pair.s = clamp_unit(pair.del / unit_[largest] + saturation_shift);
        pair.p_level = static_cast<uint8_t>(to_level(value_[largest] * (1 - pair.s)));
      }
    }
  }

  // A photograph repeats its colours; the last result of each of them is
  // remembered in a small table, keyed by the colour.
  void run(const uint8_t* from, uint8_t* to, size_t groups) const {
    std::vector<uint64_t> recent(kRecentEntries, 0);
    for (size_t n = 0; n < groups; ++n, from += 3, to += 3) {
      const uint32_t colour = uint32_t{from[0]} | uint32_t{from[1]} << 8 | uint32_t{from[2]} << 16;
      uint64_t& slot = recent[(colour * 0x9E3779B1u) >> (32 - kRecentBits)];
      if (slot >> 32 == colour + 1) {
        const auto result = static_cast<uint32_t>(slot);
        to[0] = static_cast<uint8_t>(result);
        to[1] = static_cast<uint8_t>(result >> 8);
        to[2] = static_cast<uint8_t>(result >> 16);
        continue;
      }
      pixel(from[2], from[1], from[0], to);
      slot = uint64_t{colour + 1} << 32 | to[0] | uint32_t{to[1]} << 8 | uint32_t{to[2]} << 16;
    }
  }

 private:
  static constexpr int kRecentBits = 16;
  static constexpr size_t kRecentEntries = size_t{1} << kRecentBits;

  // floor of a value that is never negative, as plain truncation.
  static uint8_t level_of(double component) {
    return static_cast<uint8_t>(static_cast<int>(component * 255 + 0.5));
  }

  struct Pair {
    double del;  // largest - smallest, as rgb2hsv forms it
    double s;    // adjusted saturation
    uint8_t p_level;
  };

  void pixel(int r, int g, int b, uint8_t* out) const {
    const int largest = std::max(r, std::max(g, b));
    const int smallest = std::min(r, std::min(g, b));
    if (largest == smallest) {
      out[0] = out[1] = out[2] = value_level_[largest];
      return;
    }
    const Pair& pair = pairs_[largest << 8 | smallest];
    if (pair.s == 0) {
      out[0] = out[1] = out[2] = value_level_[largest];
      return;
    }
    // rgb2hsv's hue: of its three quotients one is 0 (the largest) and one
    // exactly 1 (the smallest), since max - min is the very difference.
    const double max = unit_[largest];
    const double del = pair.del;
    double h;
    if (r == largest) {
      h = b == smallest ? 1 - (max - unit_[g]) / del : (max - unit_[b]) / del - 1;
    } else if (g == largest) {
      h = b == smallest ? 2 + (max - unit_[r]) / del - 1 : 2 + 1.0 - (max - unit_[b]) / del;
    } else {
      h = r == smallest ? 4 + (max - unit_[g]) / del - 1 : 4 + 1.0 - (max - unit_[r]) / del;
    }
    h = h * 60;
    if (h < 0) h += 360;
    // fmod by 360 of a value below 720 is one exact subtraction.
    h = h + hue_shift_;
    if (h >= 360) h -= 360;
    if (h < 0) h += 360;

    if (h == 360) h = 0;
    h = h / 60;
    const int j = static_cast<int>(h);
    const double f = h - j;
    const double v = value_[largest];
    const double s = pair.s;
    const uint8_t v_level = value_level_[largest];
    const uint8_t p_level = pair.p_level;
    const auto q_level = [&] { return level_of(v * (1 - s * f)); };
    const auto t_level = [&] { return level_of(v * (1 - s * (1 - f))); };
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    switch (j) {
      case 1:
        red = q_level(), green = v_level, blue = p_level;
        break;
      case 2:
        red = p_level, green = v_level, blue = t_level();
        break;
      case 3:
        red = p_level, green = q_level(), blue = v_level;
        break;
      case 4:
        red = t_level(), green = p_level, blue = v_level;
        break;
      case 5:
        red = v_level, green = p_level, blue = q_level();
        break;
      default:
        red = v_level, green = t_level(), blue = p_level;
        break;
    }
    out[0] = blue;
    out[1] = green;
    out[2] = red;
  }

  double hue_shift_;
  double unit_[256];
  double value_[256];
  uint8_t value_level_[256];
  std::vector<Pair> pairs_;
};

// Large pictures are shared out among the cores in whole three-byte groups.
template <typename Work>
void run_on_cores(const Work& work, const uint8_t* from, uint8_t* to, size_t groups) {
  constexpr size_t kGroupsPerCore = size_t{1} << 18;
  const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
  const size_t parts = std::min(cores, std::max<size_t>(1, groups / kGroupsPerCore));
  std::vector<std::thread> helpers;
  const size_t share = groups / parts;
  for (size_t part = 1; part < parts; ++part) {
    const size_t first = part * share;
    const size_t count = part + 1 == parts ? groups - first : share;
    helpers.emplace_back(
        [&work, from, to, first, count] { work.run(from + 3 * first, to + 3 * first, count); });
  }
  work.run(from, to, parts == 1 ? groups : share);
  for (std::thread& helper : helpers)
    helper.join();
}

}  // namespace

void adjust_pixels(const ColorOffsets& offsets, const uint8_t* from, uint8_t* to, size_t bytes) {
  const size_t groups = bytes / 3;
  if (offsets.mode == ColorMode::Balance) {
    run_on_cores(BalanceTables(offsets), from, to, groups);
    return;
  }
  run_on_cores(HsvTables(offsets), from, to, groups);
}

void adjust_picture_colors(Picture& picture, const ColorOffsets& offsets) {
  if (picture.is_8bit()) {
    PALETTEENTRY palette[kColorTableEntries];
    adjust_palette(offsets, picture.pDibInfo->bmiColors, palette);
    store_palette(palette, picture.pDibInfo->bmiColors);
    return;
  }
  uint8_t* pixels = picture.hpixels.data();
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
  return true;
}

void PixelAdjustment::apply(const ColorOffsets& offsets) {
  adjust_pixels(offsets, unadjusted_.data(), picture_->hpixels.data(), unadjusted_.size());
}

void PixelAdjustment::keep() {
  unadjusted_.reset();
  picture_ = nullptr;
}

void PixelAdjustment::restore() {
  picture_->hpixels = std::move(unadjusted_);
  picture_ = nullptr;
}

}  // namespace pv
