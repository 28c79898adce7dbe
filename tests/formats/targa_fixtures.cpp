/*
 * Assembles Targa byte streams for the reader tests. build_targa writes the fixed 18-byte header
 * from a TargaLayout, then appends the ID, map and pixel bytes exactly as given. Callers that want
 * coded or flipped pixels run them through rle_encode or flip_rows first.
 */
#include "targa_fixtures.h"

#include <algorithm>
#include <cstring>

namespace pv::test {
namespace {

// Writes the low 16 bits little-endian, as every Targa header word is stored: 640 gives 0x80 then
// 0x02, and 70000 keeps only 0x1170.
void put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xff));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}

bool same_pixel(const uint8_t* a, const uint8_t* b, int size) {
  return std::memcmp(a, b, static_cast<size_t>(size)) == 0;
}

}  // namespace

std::vector<uint8_t> build_targa(const TargaLayout& layout) {
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>(layout.id.size()));
  out.push_back(static_cast<uint8_t>(layout.map_type));
  out.push_back(static_cast<uint8_t>(layout.image_type));
  put16(out, layout.first_map_entry);
  // A negative map_length counts the 3-byte entries in map, so 768 map bytes give 256. A set
  // length is written as it stands, even when map disagrees, which lets tests build cut or
  // mislabelled maps.
  put16(out, layout.map_length >= 0 ? layout.map_length : static_cast<int>(layout.map.size() / 3));
  out.push_back(static_cast<uint8_t>(layout.map_entry_size));
  put16(out, 0);  // x origin
  put16(out, 0);  // y origin
  put16(out, layout.width);
  put16(out, layout.height);
  out.push_back(static_cast<uint8_t>(layout.depth));
  out.push_back(static_cast<uint8_t>(layout.descriptor));
  out.insert(out.end(), layout.id.begin(), layout.id.end());
  out.insert(out.end(), layout.map.begin(), layout.map.end());
  out.insert(out.end(), layout.pixels.begin(), layout.pixels.end());
  return out;
}

std::vector<uint8_t> rle_encode(const std::vector<uint8_t>& pixels, int pixel_size) {
  const size_t size = static_cast<size_t>(pixel_size);
  // Trailing bytes that do not fill a whole pixel are not coded.
  const size_t count = pixels.size() / size;
  auto at = [&](size_t i) { return pixels.data() + i * size; };
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < count) {
    size_t run = 1;
    // A run grows while pixels match pixel i, capped at 128, the most one header byte can count
    // (0x80|127 = 0xFF).
    while (i + run < count && run < 128 && same_pixel(at(i), at(i + run), pixel_size))
      ++run;
    if (run > 1) {
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), at(i), at(i) + size);
      i += run;
      continue;
    }
    size_t raw = 1;
    // A raw packet stops before any pixel that equals its successor, so that pair can open a run:
    // A B C C gives raw header 0x01 with A B, then run header 0x81 with C.
    while (i + raw < count && raw < 128 &&
           !(i + raw + 1 < count && same_pixel(at(i + raw), at(i + raw + 1), pixel_size)))
      ++raw;
    out.push_back(static_cast<uint8_t>(raw - 1));
    out.insert(out.end(), at(i), at(i + raw));
    i += raw;
  }
  return out;
}

std::vector<uint8_t> flip_rows(const std::vector<uint8_t>& pixels, size_t row_bytes) {
  std::vector<uint8_t> out;
  // Takes rows from the back: six bytes with row_bytes 3 give bytes 3..5, then 0..2, and the loop
  // ends once end reaches 0.
  for (size_t end = pixels.size(); end >= row_bytes; end -= row_bytes) {
    out.insert(out.end(), pixels.begin() + static_cast<long>(end - row_bytes),
               pixels.begin() + static_cast<long>(end));
  }
  return out;
}

}  // namespace pv::test
