#include "edit/color_tables.h"

#include <algorithm>

#include "edit/color.h"
#include "edit/hsv.h"

namespace pv {

namespace {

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

// floor of a value that is never negative, as plain truncation.
uint8_t level_of(double component) {
  return static_cast<uint8_t>(static_cast<int>(component * 255 + 0.5));
}

uint32_t packed(uint8_t red, uint8_t green, uint8_t blue) {
  return uint32_t{blue} | uint32_t{green} << 8 | uint32_t{red} << 16;
}

void store(uint32_t result, uint8_t* group) {
  group[0] = static_cast<uint8_t>(result);
  group[1] = static_cast<uint8_t>(result >> 8);
  group[2] = static_cast<uint8_t>(result >> 16);
}

constexpr int kRecentBits = 16;
constexpr size_t kRecentEntries = size_t{1} << kRecentBits;

}  // namespace

double hue_of_key(uint32_t key) {
  const int r = static_cast<int>(key >> 16);
  const int g = static_cast<int>(key >> 8 & 0xff);
  const int b = static_cast<int>(key & 0xff);
  const int largest = std::max(r, std::max(g, b));
  const int smallest = std::min(r, std::min(g, b));
  return largest == smallest ? -1 : hue_of(r, g, b, largest, smallest);
}

BalanceTables::BalanceTables(const ColorOffsets& offsets) {
  for (int component = 0; component < 3; ++component) {
    for (int level = 0; level < 256; ++level)
      levels_[component][level] =
          static_cast<uint8_t>(std::clamp(level + offsets.comp[component], 0, 255));
  }
}

void BalanceTables::run(const uint8_t* from, uint8_t* to, size_t groups) const {
  const uint8_t* red = levels_[0].data();
  const uint8_t* green = levels_[1].data();
  const uint8_t* blue = levels_[2].data();
  for (size_t n = 0; n < groups; ++n, from += 3, to += 3) {
    to[0] = blue[from[0]];
    to[1] = green[from[1]];
    to[2] = red[from[2]];
  }
}

HsvTables::HsvTables(const ColorOffsets& offsets) : hue_shift_(offsets.comp[0]), pairs_(256 * 256) {
  const double* unit = unit_levels();
  for (int k = 0; k < 256; ++k) {
    value_[k] = hsv::clamp_unit(unit[k] + offsets.comp[2] / 100.0);
    value_level_[k] = static_cast<uint8_t>(hsv::to_level(value_[k]));
  }
  const double saturation_shift = offsets.comp[1] / 100.0;
  for (int largest = 1; largest < 256; ++largest) {
    for (int smallest = 0; smallest < largest; ++smallest) {
      Pair& pair = pairs_[largest << 8 | smallest];
      const double del = unit[largest] - unit[smallest];
      pair.s = hsv::clamp_unit(del / unit[largest] + saturation_shift);
      pair.p_level = static_cast<uint8_t>(hsv::to_level(value_[largest] * (1 - pair.s)));
    }
  }
}

// A photograph repeats its colours; the last result of each of them is
// remembered in a small table, keyed by the colour.
void HsvTables::run(const uint8_t* from, uint8_t* to, size_t groups) const {
  std::vector<uint64_t> recent(kRecentEntries, 0);
  for (size_t n = 0; n < groups; ++n, from += 3, to += 3) {
    const uint32_t color = color_key(from);
    uint64_t& slot = recent[(color * 0x9E3779B1u) >> (32 - kRecentBits)];
    if (slot >> 32 == color + 1) {
      store(static_cast<uint32_t>(slot), to);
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
    store(result, to);
    slot = uint64_t{color + 1} << 32 | result;
  }
}

uint32_t HsvTables::adjusted(uint32_t key, double hue) const {
  const int r = static_cast<int>(key >> 16);
  const int g = static_cast<int>(key >> 8 & 0xff);
  const int b = static_cast<int>(key & 0xff);
  const int largest = std::max(r, std::max(g, b));
  if (hue == -1) return grey(largest);
  return adjusted(hue, largest, std::min(r, std::min(g, b)));
}

uint32_t HsvTables::grey(int largest) const {
  const uint8_t level = value_level_[largest];
  return packed(level, level, level);
}

// hsv2rgb's steps for a colour that is not grey, with its v and p levels
// taken from the tables.
uint32_t HsvTables::adjusted(double hue, int largest, int smallest) const {
  const Pair& pair = pairs_[largest << 8 | smallest];
  if (pair.s == 0) return grey(largest);
  // fmod by 360 of a value below 720 is one exact subtraction.
  double h = hue + hue_shift_;
  if (h >= 360) h -= 360;
  if (h < 0) h += 360;

  if (h == 360) h = 0;
  h = h / 60;
  // 0 <= h < 6, so truncation is floor and the sixth is 0 to 5.
  const int sextant = static_cast<int>(h);
  const double f = h - sextant;
  const uint8_t levels[3] = {value_level_[largest], pair.p_level,
                             level_of(hsv::moving_component(sextant, f, pair.s, value_[largest]))};
  const hsv::SextantParts& which = hsv::kSextantParts[sextant];
  return packed(levels[which.red], levels[which.green], levels[which.blue]);
}

}  // namespace pv
