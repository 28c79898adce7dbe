/*
 * Builds GIF byte streams for the reader and writer tests. Pixel indexes become codes, either as
 * literals with clear codes placed before the code width would grow, or through a real LZW coder
 * whose widths follow the decoder's table. pack_codes packs the codes least significant bit first,
 * and sub_blocks cuts the bytes into length-prefixed blocks. build_gif wraps the data in the
 * header, colour tables, raw bytes before the image and the image descriptor. color_table makes
 * palettes whose entries can be told apart.
 */
#include "gif_fixtures.h"

#include <algorithm>
#include <map>
#include <string>

namespace pv::test {

std::vector<uint8_t> pack_codes(const std::vector<Code>& codes) {
  std::vector<uint8_t> bytes;
  // At most 7 bits are left over after each code, plus a code of up to 12 bits, so accum stays
  // within 20 bits.
  uint32_t accum = 0;
  int bits = 0;
  for (const Code& c : codes) {
    // For example, a 3-bit 4 followed by a 3-bit 1 gives accum 4 | 1 << 3 = 12 in 6 bits, and no
    // byte is written yet.
    accum |= static_cast<uint32_t>(c.value) << bits;
    bits += c.width;
    while (bits >= 8) {
      bytes.push_back(static_cast<uint8_t>(accum & 0xff));
      accum >>= 8;
      bits -= 8;
    }
  }
  // The last partial byte is flushed with its unused high bits zero.
  if (bits > 0) bytes.push_back(static_cast<uint8_t>(accum & 0xff));
  return bytes;
}

std::vector<Code> literal_codes(const std::vector<uint8_t>& indexes, int min_code_size,
                                bool end_code) {
  const int clear = 1 << min_code_size;
  const int width = min_code_size + 1;
  // After a clear the decoder adds a code per code read but the first; the
  // width grows once the next code would reach 2^width.
  const size_t per_clear = static_cast<size_t>((1 << width) - (clear + 2));
  std::vector<Code> codes;
  for (size_t i = 0; i < indexes.size(); ++i) {
    // Because i starts at 0, the stream always opens with a clear.
    if (i % per_clear == 0) codes.push_back({clear, width});
    codes.push_back({indexes[i], width});
  }
  if (end_code) codes.push_back({clear + 1, width});
  return codes;
}

std::vector<Code> lzw_codes(const std::vector<uint8_t>& indexes, int min_code_size) {
  constexpr int kTableSize = 4096;
  const int clear = 1 << min_code_size;
  std::map<std::pair<int, uint8_t>, int> table;  // (prefix code, byte) -> code
  int next_code = clear + 2;
  int width = min_code_size + 1;
  // The decoder's table lags one code behind ours; its size sets the width.
  int decoder_codes = clear + 2;
  bool first = true;
  std::vector<Code> codes{{clear, width}};
  auto emit = [&](int code) {
    codes.push_back({code, width});
    // The first code after the clear defines no entry. Once 4096 entries exist nothing more is
    // added, so the width stays at 12.
    if (!first && decoder_codes < kTableSize) {
      ++decoder_codes;
      // With min_code_size 2 the width is 3 and decoder_codes is 6. The third code brings it to 8
      // = 2^3, so the fourth code is written 4 bits wide.
      if (decoder_codes >= (1 << width) && width < 12) ++width;
    }
    first = false;
  };
  int prefix = -1;
  for (uint8_t c : indexes) {
    if (prefix < 0) {
      prefix = c;
      continue;
    }
    const auto found = table.find({prefix, c});
    // Known strings are extended one byte at a time until the next string is missing from the
    // table.
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    emit(prefix);
    // A full table takes no new strings, and no clear code is written to reset it.
    if (next_code < kTableSize) table[{prefix, c}] = next_code++;
    prefix = c;
  }
  // The last pending string is flushed; empty input yields only the clear and end codes.
  if (prefix >= 0) emit(prefix);
  codes.push_back({clear + 1, width});
  return codes;
}

std::vector<uint8_t> sub_blocks(const std::vector<uint8_t>& data, size_t block) {
  std::vector<uint8_t> out;
  // For example, 600 bytes in blocks of 255 give lengths 255, 255 and 90, then the zero block.
  for (size_t at = 0; at < data.size(); at += block) {
    const size_t n = std::min(block, data.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(at),
               data.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  return out;
}

namespace {

// Finds the smallest n whose 2^(n+1) entries cover the table; 16 entries (48 bytes) give n = 3.
int size_bits(const std::vector<uint8_t>& table) {
  int n = 0;
  while ((2 << n) * 3 < static_cast<int>(table.size()))
    ++n;
  return n;
}

void put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xff));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

std::vector<uint8_t> build_gif(const GifLayout& layout) {
  const std::string signature = std::string("GIF") + layout.version;
  std::vector<uint8_t> out(signature.begin(), signature.end());
  put16(out, layout.width);
  put16(out, layout.height);
  // 0x80 flags a global table and 0x70 sets the colour resolution field to 7; without a table the
  // byte is 0.
  out.push_back(layout.global_table.empty()
                    ? 0
                    : static_cast<uint8_t>(0x80 | 0x70 | size_bits(layout.global_table)));
  out.push_back(0);  // background
  out.push_back(0);  // aspect
  out.insert(out.end(), layout.global_table.begin(), layout.global_table.end());
  out.insert(out.end(), layout.before_image.begin(), layout.before_image.end());
  out.push_back(',');
  // The image sits at the screen's origin with the screen's size.
  put16(out, 0);
  put16(out, 0);
  put16(out, layout.width);
  put16(out, layout.height);
  // 0x40 flags interlaced rows.
  uint8_t flags = layout.interlaced ? 0x40 : 0;
  if (!layout.local_table.empty())
    flags |= static_cast<uint8_t>(0x80 | size_bits(layout.local_table));
  out.push_back(flags);
  out.insert(out.end(), layout.local_table.begin(), layout.local_table.end());
  out.push_back(static_cast<uint8_t>(layout.min_code_size));
  // data_as_is lets a test hand in its own sub-block cutting.
  const std::vector<uint8_t> blocks = layout.data_as_is ? layout.data : sub_blocks(layout.data);
  out.insert(out.end(), blocks.begin(), blocks.end());
  out.push_back(';');
  return out;
}

std::vector<uint8_t> color_table(int entries, int offset) {
  std::vector<uint8_t> table;
  for (int i = 0; i < entries; ++i) {
    // Values above 255 wrap modulo 256 in the byte cast.
    table.push_back(static_cast<uint8_t>(i + offset));
    table.push_back(static_cast<uint8_t>(255 - i));
    table.push_back(static_cast<uint8_t>(i / 2));
  }
  return table;
}

}  // namespace pv::test
