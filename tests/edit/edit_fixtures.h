#pragma once
// Small pictures for the editor tests, with every visible pixel different.

#include <cstdint>
#include <vector>

#include "picture/picture.h"

namespace pv::test {

// A picture of either depth whose pixel (x, y), y from the top, is
// `pixel_at(x, y)`; padding zero. An 8-bit one has an index header.
Picture numbered_picture(int32_t width, int32_t height, int bits);

// The bytes of the numbered pixel (x, y): one for 8 bits, three for 24.
std::vector<uint8_t> pixel_at(int32_t x, int32_t y, int bits);

// The bytes of pixel (x, y) of `picture`.
std::vector<uint8_t> pixel_of(const Picture& picture, int32_t x, int32_t y);

// Everything an edit may change: sizes, both headers and the row bytes.
struct PictureState {
  int32_t image_width;
  int32_t bmWidth;
  int32_t bmHeight;
  std::vector<uint8_t> header;
  std::vector<uint8_t> index_header;
  std::vector<uint8_t> rows;
  bool operator==(const PictureState&) const = default;
};
PictureState state_of(const Picture& picture);

}  // namespace pv::test
