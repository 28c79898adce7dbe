#pragma once
// The colour dialog's index of a 24-bit picture: each distinct colour of its
// pixels once, and each three-byte group's number among them, so that an HSV
// step converts every colour once and looks up the rest.

#include <cstddef>
#include <cstdint>

#include "core/block.h"

namespace pv {

struct ColorOffsets;

class ColorIndex {
 public:
  // Indexes the three-byte groups of `pixels`. Only a speed-up: without
  // memory for it the index stays empty and steps go the plain way.
  void build(const Block& pixels);
  explicit operator bool() const { return static_cast<bool>(numbers_); }
  // Writes every indexed group, HSV-adjusted by `offsets`, into `to`; bytes
  // after the last whole group are left alone.
  void apply_hsv(const ColorOffsets& offsets, uint8_t* to);
  void clear() { *this = ColorIndex{}; }

 private:
  Block numbers_;  // uint32_t per group
  Block colors_;   // uint32_t per distinct colour, as colour_key forms it
  Block hues_;     // double per distinct colour: rgb2hsv's hue, -1 for a grey
  Block results_;  // uint32_t per distinct colour: its adjustment by the current step
  size_t groups_ = 0;
  size_t distinct_ = 0;
};

}  // namespace pv
