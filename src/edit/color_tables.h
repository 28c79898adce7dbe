#pragma once
// The fast way through a whole picture: tables worked out once per
// application, giving hsv2rgb's and the balance's results bit for bit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pv {

struct ColorOffsets;

// A colour as three bytes blue, green, red, and as one number.
inline uint32_t color_key(const uint8_t* group) {
  return uint32_t{group[0]} | uint32_t{group[1]} << 8 | uint32_t{group[2]} << 16;
}

// rgb2hsv's hue of the colour `key` (as colour_key forms it), -1 for a grey.
double hue_of_key(uint32_t key);

// Colour balance: one table per component.
class BalanceTables {
 public:
  explicit BalanceTables(const ColorOffsets& offsets);
  // Adjusts `groups` three-byte groups from `from` into `to`.
  void run(const uint8_t* from, uint8_t* to, size_t groups) const;

 private:
  std::array<std::array<uint8_t, 256>, 3> levels_;
};

// The HSV adjustment with everything that depends on fewer than all three
// components worked out once per application: value by the largest
// component, saturation by the largest and smallest. What is left per colour
// is the hue, the shift and the rest of hsv2rgb, so the result is
// adjust_color's bit for bit.
class HsvTables {
 public:
  explicit HsvTables(const ColorOffsets& offsets);
  // Adjusts `groups` three-byte groups from `from` into `to`.
  void run(const uint8_t* from, uint8_t* to, size_t groups) const;
  // The adjusted colour of `key` (as colour_key forms it) whose hue is `hue`,
  // -1 for a grey.
  uint32_t adjusted(uint32_t key, double hue) const;

 private:
  struct Pair {
    double s;  // adjusted saturation
    uint8_t p_level;
  };

  uint32_t grey(int largest) const;
  uint32_t adjusted(double hue, int largest, int smallest) const;

  double hue_shift_;
  double value_[256];
  uint8_t value_level_[256];
  std::vector<Pair> pairs_;
};

}  // namespace pv
