#pragma once
// Builds small GIF files byte by byte for the reader's tests.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pv::test {

struct Code {
  int value;
  int width;
};

// Packs codes least significant bit first, as GIF stores them.
std::vector<uint8_t> pack_codes(const std::vector<Code>& codes);

// Each pixel as a literal code, with a clear code before the table would
// widen them: an independent way to make valid LZW data.
std::vector<Code> literal_codes(const std::vector<uint8_t>& indexes, int min_code_size,
                                bool end_code = true);

// A real LZW coding of `indexes`: codes widen up to 12 bits, and once the
// table is full they stay 12 bits wide without a clear code.
std::vector<Code> lzw_codes(const std::vector<uint8_t>& indexes, int min_code_size);

// Data sub-blocks of at most `block` bytes and the empty terminating block.
std::vector<uint8_t> sub_blocks(const std::vector<uint8_t>& data, size_t block = 255);

struct GifLayout {
  const char* version = "89a";
  int width = 4;
  int height = 2;
  std::vector<uint8_t> global_table;  // rgb triples; size a power of two >= 2 entries
  std::vector<uint8_t> local_table;
  bool interlaced = false;
  std::vector<uint8_t> before_image;  // extensions or stray bytes
  int min_code_size = 2;
  std::vector<uint8_t> data;  // packed code bytes
  bool data_as_is = false;    // `data` already holds its sub-blocks
};

std::vector<uint8_t> build_gif(const GifLayout& layout);

// A table of `entries` colours where entry i is (i, 255 - i, i / 2) + offset.
std::vector<uint8_t> color_table(int entries, int offset = 0);

}  // namespace pv::test
