#include "edit/color_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "edit/color_tables.h"
#include "edit/share_out.h"

namespace pv {

void ColorIndex::build(const Block& pixels) {
  clear();
  const size_t groups = pixels.size() / 3;
  if (groups == 0) return;
  // One bit per possible colour, and per 64 of them the number of colours
  // present before them: a colour's number is its rank among those present.
  constexpr size_t kWords = (size_t{1} << 24) / 64;
  Block present_block = allocate_block(kWords * sizeof(uint64_t), Fill::Zero);
  Block ranks_block = allocate_block(kWords * sizeof(uint32_t), Fill::Uninitialised);
  if (!present_block || !ranks_block) return;
  auto* present = reinterpret_cast<uint64_t*>(present_block.data());
  auto* ranks = reinterpret_cast<uint32_t*>(ranks_block.data());
  const uint8_t* from = pixels.data();
  for (size_t n = 0; n < groups; ++n) {
    const uint32_t key = color_key(from + 3 * n);
    present[key >> 6] |= uint64_t{1} << (key & 63);
  }
  uint32_t distinct = 0;
  for (size_t w = 0; w < kWords; ++w) {
    ranks[w] = distinct;
    distinct += static_cast<uint32_t>(std::popcount(present[w]));
  }

  ColorIndex index;
  index.groups_ = groups;
  index.distinct_ = distinct;
  index.numbers_ = allocate_block(groups * sizeof(uint32_t), Fill::Uninitialised);
  index.colors_ = allocate_block(distinct * sizeof(uint32_t), Fill::Uninitialised);
  index.hues_ = allocate_block(distinct * sizeof(double), Fill::Uninitialised);
  index.results_ = allocate_block(distinct * sizeof(uint32_t), Fill::Uninitialised);
  if (!index.numbers_ || !index.colors_ || !index.hues_ || !index.results_) return;

  // Colours are numbered in the order the groups first show them, so that a
  // step's look-ups move through the results about as the groups do. The
  // results block holds each rank's number meanwhile.
  auto* colors = reinterpret_cast<uint32_t*>(index.colors_.data());
  auto* numbers = reinterpret_cast<uint32_t*>(index.numbers_.data());
  auto* number_of_rank = reinterpret_cast<uint32_t*>(index.results_.data());
  constexpr uint32_t kUnnumbered = UINT32_MAX;
  std::fill_n(number_of_rank, distinct, kUnnumbered);
  uint32_t numbered = 0;
  for (size_t n = 0; n < groups; ++n) {
    const uint32_t key = color_key(from + 3 * n);
    const uint64_t below = present[key >> 6] & ((uint64_t{1} << (key & 63)) - 1);
    uint32_t& number =
        number_of_rank[ranks[key >> 6] + static_cast<uint32_t>(std::popcount(below))];
    if (number == kUnnumbered) {
      number = numbered;
      colors[numbered++] = key;
    }
    numbers[n] = number;
  }
  auto* hues = reinterpret_cast<double*>(index.hues_.data());
  share_out(distinct, size_t{1} << 14, [colors, hues](size_t first, size_t count) {
    for (size_t id = first; id < first + count; ++id)
      hues[id] = hue_of_key(colors[id]);
  });
  *this = std::move(index);
}

void ColorIndex::apply_hsv(const ColorOffsets& offsets, uint8_t* to) {
  const HsvTables tables(offsets);
  const auto* colors = reinterpret_cast<const uint32_t*>(colors_.data());
  const auto* hues = reinterpret_cast<const double*>(hues_.data());
  auto* results = reinterpret_cast<uint32_t*>(results_.data());
  share_out(distinct_, size_t{1} << 14,
            [&tables, colors, hues, results](size_t first, size_t count) {
              for (size_t id = first; id < first + count; ++id)
                results[id] = tables.adjusted(colors[id], hues[id]);
            });
  static_assert(std::endian::native == std::endian::little, "results are stored byte by byte");
  const auto* numbers = reinterpret_cast<const uint32_t*>(numbers_.data());
  // Four bytes written per group, the fourth overwritten by the next group;
  // the last group of each run gets exactly its three.
  share_out(groups_, size_t{1} << 16, [numbers, results, to](size_t first, size_t count) {
    uint8_t* out = to + 3 * first;
    const size_t last = first + count - 1;
    for (size_t n = first; n < last; ++n, out += 3)
      std::memcpy(out, &results[numbers[n]], 4);
    std::memcpy(out, &results[numbers[last]], 3);
  });
}

}  // namespace pv
