#pragma once
// Builds small Targa files byte by byte for the reader's tests.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pv::test {

struct TargaLayout {
  std::vector<uint8_t> id;
  int map_type = 0;
  int image_type = 2;
  int first_map_entry = 0;
  int map_length = -1;  // -1: as many 3-byte entries as `map` holds
  int map_entry_size = 24;
  int width = 4;
  int height = 2;
  int depth = 24;
  int descriptor = 0x20;        // top row first
  std::vector<uint8_t> map;     // as stored
  std::vector<uint8_t> pixels;  // as stored, run-length coded or not
};

std::vector<uint8_t> build_targa(const TargaLayout& layout);

// Run-length codes a stream of `pixel_size`-byte pixels as one sequence of
// packets, paying no heed to row ends: repeats become run packets, the rest
// raw packets, each at most 128 pixels.
std::vector<uint8_t> rle_encode(const std::vector<uint8_t>& pixels, int pixel_size);

// The rows of `row_bytes` each, last row first.
std::vector<uint8_t> flip_rows(const std::vector<uint8_t>& pixels, size_t row_bytes);

}  // namespace pv::test
