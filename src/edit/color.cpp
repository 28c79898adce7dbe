#include "edit/color.h"

#include <algorithm>
#include <array>
#include <bit>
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

// k / 255.0 for every level, as rgb2hsv forms it.
struct UnitLevels {
  UnitLevels() {
    for (int k = 0; k < 256; ++k)
      unit[k] = k / 255.0;
  }
  double unit[256];
};

const double* unit_levels() {
  static const UnitLevels levels;
  return levels.unit;
}

// rgb2hsv's hue of a colour that is not grey, bit for bit: of its three
// quotients one is 0 (the largest) and one exactly 1 (the smallest), since
// max - min is the very difference.
double hue_of(int r, int g, int b, int largest, int smallest) {
  const double* unit = unit_levels();
  const double max = unit[largest];
  const double del = max - unit[smallest];
  double h;
  if (r == largest) {
    h = b == smallest ? 1 - (max - unit[g]) / del : (max - unit[b]) / del - 1;
  } else if (g == largest) {
    h = b == smallest ? 2 + (max - unit[r]) / del - 1 : 2 + 1.0 - (max - unit[b]) / del;
  } else {
    h = r == smallest ? 4 + (max - unit[g]) / del - 1 : 4 + 1.0 - (max - unit[r]) / del;
  }
  h = h * 60;
  if (h < 0) h += 360;
  return h;
}

// A colour as three bytes blue, green, red, and as one number.
uint32_t colour_key(const uint8_t* group) {
  return uint32_t{group[0]} | uint32_t{group[1]} << 8 | uint32_t{group[2]} << 16;
}

// The HSV adjustment with everything that depends on fewer than all three
// components worked out once per application: value by the largest
// component, saturation by the largest and smallest. What is left per colour
// is the hue, computed with the very operations of rgb2hsv, the shift and
// hsv2rgb, so the result is theirs bit for bit.
class HsvTables {
 public:
  explicit HsvTables(const ColorOffsets& offsets) : hue_shift_(offsets.comp[0]), pairs_(256 * 256) {
    const double* unit = unit_levels();
    for (int k = 0; k < 256; ++k) {
      value_[k] = clamp_unit(unit[k] + offsets.comp[2] / 100.0);
      value_level_[k] = static_cast<uint8_t>(to_level(value_[k]));
    }
    const double saturation_shift = offsets.comp[1] / 100.0;
    for (int largest = 1; largest < 256; ++largest) {
      for (int smallest = 0; smallest < largest; ++smallest) {
        Pair& pair = pairs_[largest << 8 | smallest];
        const double del = unit[largest] - unit[smallest];
        pair.s = clamp_unit(del / unit[largest] + saturation_shift);
        pair.p_level = static_cast<uint8_t>(to_level(value_[largest] * (1 - pair.s)));
      }
    }
  }

  // A photograph repeats its colours; the last result of each of them is
  // remembered in a small table, keyed by the colour.
  void run(const uint8_t* from, uint8_t* to, size_t groups) const {
    std::vector<uint64_t> recent(kRecentEntries, 0);
    for (size_t n = 0; n < groups; ++n, from += 3, to += 3) {
      const uint32_t colour = colour_key(from);
      uint64_t& slot = recent[(colour * 0x9E3779B1u) >> (32 - kRecentBits)];
      if (slot >> 32 == colour + 1) {
        const auto result = static_cast<uint32_t>(slot);
        to[0] = static_cast<uint8_t>(result);
        to[1] = static_cast<uint8_t>(result >> 8);
        to[2] = static_cast<uint8_t>(result >> 16);
        continue;
      }
      const int r = from[2];
      const int g = from[1];
      const int b = from[0];
      const int largest = std::max(r, std::max(g, b));
      const int smallest = std::min(r, std::min(g, b));
      const uint32_t result = largest == smallest
                                  ? grey(largest)
                                  : adjusted(hue_of(r, g, b, largest, smallest), largest, smallest);
      to[0] = static_cast<uint8_t>(result);
      to[1] = static_cast<uint8_t>(result >> 8);
      to[2] = static_cast<uint8_t>(result >> 16);
      slot = uint64_t{colour + 1} << 32 | result;
    }
  }

  // The adjusted colour of `key` (as colour_key forms it) whose hue is `hue`,
  // -1 for a grey.
  uint32_t adjusted(uint32_t key, double hue) const {
    const int r = static_cast<int>(key >> 16);
    const int g = static_cast<int>(key >> 8 & 0xff);
    const int b = static_cast<int>(key & 0xff);
    const int largest = std::max(r, std::max(g, b));
    if (hue == -1) return grey(largest);
    return adjusted(hue, largest, std::min(r, std::min(g, b)));
  }

 private:
  static constexpr int kRecentBits = 16;
  static constexpr size_t kRecentEntries = size_t{1} << kRecentBits;

  // floor of a value that is never negative, as plain truncation.
  static uint8_t level_of(double component) {
    return static_cast<uint8_t>(static_cast<int>(component * 255 + 0.5));
  }

  static uint32_t packed(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t{blue} | uint32_t{green} << 8 | uint32_t{red} << 16;
  }

  struct Pair {
    double s;  // adjusted saturation
    uint8_t p_level;
  };

  uint32_t grey(int largest) const {
    const uint8_t level = value_level_[largest];
    return packed(level, level, level);
  }

  // A colour that is not grey, from its hue.
  uint32_t adjusted(double hue, int largest, int smallest) const {
    const Pair& pair = pairs_[largest << 8 | smallest];
    if (pair.s == 0) return grey(largest);
    // fmod by 360 of a value below 720 is one exact subtraction.
    double h = hue + hue_shift_;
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
    switch (j) {
      case 1:
        return packed(q_level(), v_level, p_level);
      case 2:
        return packed(p_level, v_level, t_level());
      case 3:
        return packed(p_level, q_level(), v_level);
      case 4:
        return packed(t_level(), p_level, v_level);
      case 5:
        return packed(v_level, p_level, q_level());
      default:
        return packed(v_level, t_level(), p_level);
    }
  }

  double hue_shift_;
  double value_[256];
  uint8_t value_level_[256];
  std::vector<Pair> pairs_;
};

// Work on `count` items shared out among the cores in runs of at least
// `least` items: part(first, count) for each run.
template <typename Part>
void share_out(size_t count, size_t least, const Part& part) {
  const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
  const size_t parts = std::min(cores, std::max<size_t>(1, count / least));
  std::vector<std::thread> helpers;
  const size_t share = count / parts;
  for (size_t n = 1; n < parts; ++n) {
    const size_t first = n * share;
    helpers.emplace_back(
        [&part, first, count = n + 1 == parts ? count - first : share] { part(first, count); });
  }
  part(0, parts == 1 ? count : share);
  for (std::thread& helper : helpers)
    helper.join();
}

// Large pictures are shared out among the cores in whole three-byte groups.
template <typename Work>
void run_on_cores(const Work& work, const uint8_t* from, uint8_t* to, size_t groups) {
  share_out(groups, size_t{1} << 18, [&work, from, to](size_t first, size_t count) {
    work.run(from + 3 * first, to + 3 * first, count);
  });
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
  index_colours();
  return true;
}

void PixelAdjustment::index_colours() {
  index_ = ColourIndex{};
  const size_t groups = unadjusted_.size() / 3;
  if (groups == 0) return;
  // One bit per possible colour, and per 64 of them the number of colours
  // present before them: a colour's number is its rank among those present.
  constexpr size_t kWords = (size_t{1} << 24) / 64;
  Block present_block = allocate_block(kWords * sizeof(uint64_t), Fill::Zero);
  Block ranks_block = allocate_block(kWords * sizeof(uint32_t), Fill::Uninitialised);
  if (!present_block || !ranks_block) return;
  auto* present = reinterpret_cast<uint64_t*>(present_block.data());
  auto* ranks = reinterpret_cast<uint32_t*>(ranks_block.data());
  const uint8_t* from = unadjusted_.data();
  for (size_t n = 0; n < groups; ++n) {
    const uint32_t key = colour_key(from + 3 * n);
    present[key >> 6] |= uint64_t{1} << (key & 63);
  }
  uint32_t distinct = 0;
  for (size_t w = 0; w < kWords; ++w) {
    ranks[w] = distinct;
    distinct += static_cast<uint32_t>(std::popcount(present[w]));
  }

  ColourIndex index;
  index.distinct = distinct;
  index.numbers = allocate_block(groups * sizeof(uint32_t), Fill::Uninitialised);
  index.colours = allocate_block(distinct * sizeof(uint32_t), Fill::Uninitialised);
  index.hues = allocate_block(distinct * sizeof(double), Fill::Uninitialised);
  index.results = allocate_block(distinct * sizeof(uint32_t), Fill::Uninitialised);
  if (!index.numbers || !index.colours || !index.hues || !index.results) return;

  // Colours are numbered in the order the groups first show them, so that a
  // step's look-ups move through the results about as the groups do. The
  // results block holds each rank's number meanwhile.
  auto* colours = reinterpret_cast<uint32_t*>(index.colours.data());
  auto* numbers = reinterpret_cast<uint32_t*>(index.numbers.data());
  auto* number_of_rank = reinterpret_cast<uint32_t*>(index.results.data());
  constexpr uint32_t kUnnumbered = UINT32_MAX;
  std::fill_n(number_of_rank, distinct, kUnnumbered);
  uint32_t numbered = 0;
  for (size_t n = 0; n < groups; ++n) {
    const uint32_t key = colour_key(from + 3 * n);
    const uint64_t below = present[key >> 6] & ((uint64_t{1} << (key & 63)) - 1);
    uint32_t& number =
        number_of_rank[ranks[key >> 6] + static_cast<uint32_t>(std::popcount(below))];
    if (number == kUnnumbered) {
      number = numbered;
      colours[numbered++] = key;
    }
    numbers[n] = number;
  }
  auto* hues = reinterpret_cast<double*>(index.hues.data());
  share_out(distinct, size_t{1} << 14, [colours, hues](size_t first, size_t count) {
    for (size_t id = first; id < first + count; ++id) {
      const int r = static_cast<int>(colours[id] >> 16);
      const int g = static_cast<int>(colours[id] >> 8 & 0xff);
      const int b = static_cast<int>(colours[id] & 0xff);
      const int largest = std::max(r, std::max(g, b));
      const int smallest = std::min(r, std::min(g, b));
      hues[id] = largest == smallest ? -1 : hue_of(r, g, b, largest, smallest);
    }
  });
  index_ = std::move(index);
}

void PixelAdjustment::apply_indexed(const ColorOffsets& offsets) {
  const HsvTables tables(offsets);
  const auto* colours = reinterpret_cast<const uint32_t*>(index_.colours.data());
  const auto* hues = reinterpret_cast<const double*>(index_.hues.data());
  auto* results = reinterpret_cast<uint32_t*>(index_.results.data());
  share_out(index_.distinct, size_t{1} << 14,
            [&tables, colours, hues, results](size_t first, size_t count) {
              for (size_t id = first; id < first + count; ++id)
                results[id] = tables.adjusted(colours[id], hues[id]);
            });
  static_assert(std::endian::native == std::endian::little, "results are stored byte by byte");
  const auto* numbers = reinterpret_cast<const uint32_t*>(index_.numbers.data());
  uint8_t* to = picture_->hpixels.data();
  // Four bytes written per group, the fourth overwritten by the next group;
  // the last group of each run gets exactly its three.
  share_out(unadjusted_.size() / 3, size_t{1} << 16,
            [numbers, results, to](size_t first, size_t count) {
              uint8_t* out = to + 3 * first;
              const size_t last = first + count - 1;
              for (size_t n = first; n < last; ++n, out += 3)
                std::memcpy(out, &results[numbers[n]], 4);
              std::memcpy(out, &results[numbers[last]], 3);
            });
}

void PixelAdjustment::apply(const ColorOffsets& offsets) {
  if (offsets.mode == ColorMode::Hsv && index_.numbers) {
    apply_indexed(offsets);
    return;
  }
  adjust_pixels(offsets, unadjusted_.data(), picture_->hpixels.data(), unadjusted_.size());
}

void PixelAdjustment::keep() {
  index_ = ColourIndex{};
  unadjusted_.reset();
  picture_ = nullptr;
}

void PixelAdjustment::restore() {
  index_ = ColourIndex{};
  picture_->hpixels = std::move(unadjusted_);
  picture_ = nullptr;
}

}  // namespace pv
