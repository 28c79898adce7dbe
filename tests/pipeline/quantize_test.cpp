/*
 * Tests the one-pass colour quantizer that jsel1quantize installs. It covers how levels per
 * component are chosen for a colour count, the rejected requests, the 256-colour grid and its
 * thresholds, dithering, independence from row grouping, agreement with a reference serpentine
 * Floyd-Steinberg, and refusal of the two-pass entry. QuantizerRun prepares a decompress record
 * with stub conversion and colour-map methods, then feeds planar rows to color_quantize. The
 * globals map_calls and rows_seen record when the colour map was sent, measured against rows
 * already quantized.
 */
#include "pipeline/quantize1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "jpeghost/errors.h"
#include "jpeghost/run.h"

namespace pv {
namespace {

// One put_color_map call: how many colours, and how many rows had been quantized before it.
struct MapCall {
  int colors;
  int rows_before;
};

std::vector<MapCall> map_calls;
int rows_seen = 0;

// Only the time and the count are recorded; the map's contents are checked through d->colormap
// instead.
void record_map(decompress_info_ptr, int16_t num_colors, JSAMPARRAY) {
  map_calls.push_back({num_colors, rows_seen});
}

// Installed as color_convert so that conversion passes each component's samples through unchanged.
void copy_rows(decompress_info_ptr dinfo, int num_rows, int32_t num_cols, JSAMPIMAGE in,
               JSAMPIMAGE out) {
  for (int c = 0; c < dinfo->color_out_comps; ++c) {
    for (int r = 0; r < num_rows; ++r) {
      std::memcpy(out[c][r], in[c][r], static_cast<size_t>(num_cols));
    }
  }
}

// A writer-side record set up as the pipeline sets it, with RGB rows.
struct QuantizerRun {
  DecompressRun run;
  decompress_info_ptr d = &run.cinfo;

  // Defaults come first and the overrides after them. The stubs and the cleared globals are in
  // place before jsel1quantize, which picks the quantizer methods from these settings; the
  // general-path test calls it again after changing color_out_comps.
  QuantizerRun(int colors, bool dither, int32_t width) {
    j_d_defaults(d, true);
    d->two_pass_quantize = 0;
    d->num_components = 3;
    d->color_out_comps = 3;
    d->out_color_space = CS_RGB;
    d->desired_number_of_colors = static_cast<int16_t>(colors);
    d->use_dithering = dither ? 1 : 0;
    d->image_width = width;
    d->methods->color_convert = copy_rows;
    d->methods->put_color_map = record_map;
    map_calls.clear();
    rows_seen = 0;
    jsel1quantize(d);
  }

  // Quantizes `rows` rows of interleaved RGB `pixels`, `per_call` rows a call.
  std::vector<uint8_t> quantize(const std::vector<uint8_t>& pixels, int rows, int per_call) {
    const int32_t width = d->image_width;
    // The quantizer takes one row array per component, so the interleaved RGB is split into three
    // planes.
    std::vector<std::vector<uint8_t>> planes(3, std::vector<uint8_t>(pixels.size() / 3));
    for (size_t i = 0; i < pixels.size() / 3; ++i) {
      for (int c = 0; c < 3; ++c)
        planes[size_t(c)][i] = pixels[3 * i + size_t(c)];
    }
    std::vector<uint8_t> out(size_t(width) * size_t(rows));
    // The last call gets whatever is left, e.g. 9 rows at 2 a call go as 2, 2, 2, 2, 1. rows_seen
    // is advanced after each call, so a map sent during init records 0.
    for (int start = 0; start < rows; start += per_call) {
      const int n = std::min(per_call, rows - start);
      std::vector<JSAMPROW> in_rows[3];
      std::vector<JSAMPROW> out_rows;
      for (int r = 0; r < n; ++r) {
        for (int c = 0; c < 3; ++c) {
          in_rows[c].push_back(planes[size_t(c)].data() + size_t(start + r) * size_t(width));
        }
        out_rows.push_back(out.data() + size_t(start + r) * size_t(width));
      }
      JSAMPARRAY image[3] = {in_rows[0].data(), in_rows[1].data(), in_rows[2].data()};
      d->methods->color_quantize(d, n, image, out_rows.data());
      rows_seen += n;
    }
    return out;
  }
};

// The product of the levels never exceeds the maximum, e.g. 64 gives 4*5*3 = 60 and 255 gives
// 6*8*5 = 240. 256 gives 8*8*4 exactly.
TEST(QuantizerTest, LevelsForEachColorCount) {
  const struct {
    int max;
    int levels[3];
    int total;
  } cases[] = {
      {8, {2, 2, 2}, 8},     {16, {2, 4, 2}, 16},   {27, {3, 3, 3}, 27},   {36, {3, 4, 3}, 36},
      {64, {4, 5, 3}, 60},   {100, {5, 6, 3}, 90},  {128, {5, 6, 4}, 120}, {200, {6, 8, 4}, 192},
      {216, {6, 9, 4}, 216}, {255, {6, 8, 5}, 240}, {256, {8, 8, 4}, 256},
  };
  QuantizerRun q(256, false, 1);
  for (const auto& c : cases) {
    int levels[4] = {};
    EXPECT_EQ(select_ncolors(q.d, 3, c.max, levels), c.total) << c.max;
    EXPECT_EQ(levels[0], c.levels[0]) << c.max;
    EXPECT_EQ(levels[1], c.levels[1]) << c.max;
    EXPECT_EQ(levels[2], c.levels[2]) << c.max;
  }
  // Grey: every component equal, then raised in order while it fits.
  q.d->out_color_space = CS_GRAYSCALE;
  // With one component all 200 colours go to that component's levels.
  int grey[4] = {};
  EXPECT_EQ(select_ncolors(q.d, 1, 200, grey), 200);
}

// Each limit is checked in color_quant_init, which ends the run by throwing FatalError with the
// message.
TEST(QuantizerTest, RequestsOutsideTheLimitsEndTheRun) {
  const struct {
    int colors;
    int16_t components;
    const char* message;
  } cases[] = {
      {7, 3, "Cannot quantize to fewer than 8 colors\n"},
      {300, 3, "Cannot request more than 256 quantized colors\n"},
      {256, 5, "Cannot quantize more than 4 color components\n"},
  };
  for (const auto& c : cases) {
    QuantizerRun q(c.colors, false, 4);
    q.d->num_components = c.components;
    try {
      q.d->methods->color_quant_init(q.d);
      ADD_FAILURE() << c.message;
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// Index = red level * 32 + green level * 4 + blue level. The levels are spaced 255/7 apart for red
// and green and 255/3 apart for blue.
TEST(QuantizerTest, The256ColorGridAndItsThresholds) {
  QuantizerRun q(256, false, 8);
  q.d->methods->color_quant_init(q.d);
  ASSERT_EQ(map_calls.size(), 1u);
  EXPECT_EQ(map_calls[0].colors, 256);
  EXPECT_EQ(q.d->actual_number_of_colors, 256);
  // Reds 18, 19, 237 and 238 sit around the midpoints (18.2 and 237.2) between red levels; blues
  // 43, 44, 212 and 213 do the same for blue (42.5 and 212.5). For example, pixel 1 (19, 0, 44)
  // maps to 1*32 + 0*4 + 1 = 33.
  const int eight[] = {0, 36, 73, 109, 146, 182, 219, 255};
  const int four[] = {0, 85, 170, 255};
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(q.d->colormap[0][i], eight[i / 32]) << i;
    ASSERT_EQ(q.d->colormap[1][i], eight[(i / 4) % 8]) << i;
    ASSERT_EQ(q.d->colormap[2][i], four[i % 4]) << i;
  }
  // Reds 18, 19, 237, 238; blues 43, 44, 212, 213 on the same pixels.
  const std::vector<uint8_t> pixels = {18, 0, 43, 19,  0,   44,  237, 0, 212, 238, 0, 213,
                                       0,  0, 0,  255, 255, 255, 0,   0, 0,   0,   0, 0};
  const std::vector<uint8_t> out = q.quantize(pixels, 1, 1);
  EXPECT_EQ(out[0], 0 * 32 + 0);
  EXPECT_EQ(out[1], 1 * 32 + 1);
  EXPECT_EQ(out[2], 6 * 32 + 2);
  EXPECT_EQ(out[3], 7 * 32 + 2);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[5], 255);
}

// Uniform black or white is exactly on a level, so no error spreads and every index stays 0 or
// 255.
TEST(QuantizerTest, DitheringKeepsBlackBlackAndWhiteWhite) {
  for (int value : {0, 255}) {
    QuantizerRun q(256, true, 31);
    q.d->methods->color_quant_init(q.d);
    const std::vector<uint8_t> out =
        q.quantize(std::vector<uint8_t>(31 * 9 * 3, static_cast<uint8_t>(value)), 9, 2);
    for (uint8_t index : out)
      ASSERT_EQ(index, value == 0 ? 0 : 255);
  }
}

// Seeded pixels make the runs repeatable. Equal output for all rows at once, 1 row a call and 4
// rows a call shows that the dither error carries across calls. The map is sent once, before any
// row.
TEST(QuantizerTest, RowByRowEqualsGroupsAndTheMapComesFirst) {
  std::mt19937 random(8);
  const int32_t width = 53;
  const int rows = 17;
  std::vector<uint8_t> pixels(size_t(width * rows * 3));
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<uint8_t>((i * 5 + random() % 64) % 256);
  }
  for (bool dither : {false, true}) {
    SCOPED_TRACE(dither);
    std::vector<uint8_t> reference;
    for (int per_call : {rows, 1, 4}) {
      QuantizerRun q(16, dither, width);
      q.d->methods->color_quant_init(q.d);
      const std::vector<uint8_t> out = q.quantize(pixels, rows, per_call);
      ASSERT_EQ(map_calls.size(), 1u);
      EXPECT_EQ(map_calls[0].rows_before, 0);
      EXPECT_EQ(map_calls[0].colors, 16);
      for (uint8_t index : out)
        ASSERT_LT(index, 16);
      if (reference.empty()) {
        reference = out;
      } else {
        EXPECT_EQ(out, reference) << per_call << " rows a call";
      }
    }
  }
}

// Serpentine Floyd-Steinberg written per column, independently of the
// quantizer's reversed error arrays: even rows left to right, odd rows back.
std::vector<uint8_t> reference_dither(const std::vector<uint8_t>& pixels, int32_t width, int rows,
                                      const int levels[3]) {
  // Errors are kept in sixteenths: 16*pixel plus the carried error is rounded back to 0..255. The
  // level index j is the count of midpoints passed, and j times the component's stride (32, 4, 1
  // for 8x8x4) adds up to the index.
  std::vector<uint8_t> out(size_t(width * rows), 0);
  int blksize = levels[0] * levels[1] * levels[2];
  for (int c = 0; c < 3; ++c) {
    const int maxj = levels[c] - 1;
    blksize /= levels[c];
    std::vector<int> cur(size_t(width), 0), next(size_t(width), 0);
    for (int r = 0; r < rows; ++r) {
      const int dir = r % 2 == 0 ? 1 : -1;
      std::fill(next.begin(), next.end(), 0);
      for (int32_t k = 0; k < width; ++k) {
        const int32_t x = dir == 1 ? k : width - 1 - k;
        int v = 16 * pixels[size_t((r * width + x) * 3 + c)] + cur[size_t(x)];
        v = v < 0 ? 0 : std::min((v + 8) / 16, 255);
        int j = 0;
        // For maxj 7 the first threshold is (255 + 7) / 14 = 18, so 19 and above move to level 1,
        // as in the grid test.
        while (v > ((2 * j + 1) * 255 + maxj) / (2 * maxj))
          ++j;
        out[size_t(r * width + x)] = static_cast<uint8_t>(out[size_t(r * width + x)] + j * blksize);
        // The error is measured against the level's value, (j*255 + maxj/2) / maxj. It then goes 7
        // ahead in the same row, and 1 diagonally ahead, 5 below and 3 behind in the next row.
        // Edge columns drop the parts that fall outside.
        const int err = v - (j * 255 + maxj / 2) / maxj;
        auto at = [&](int32_t col) { return col >= 0 && col < width; };
        if (at(x + dir)) next[size_t(x + dir)] = err;
        if (at(x - dir)) next[size_t(x - dir)] += 3 * err;
        next[size_t(x)] += 5 * err;
        if (at(x + dir)) cur[size_t(x + dir)] += 7 * err;
      }
      // After the swap, the next row's accumulated errors become the current ones and the
      // direction flips.
      std::swap(cur, next);
    }
  }
  return out;
}

TEST(QuantizerTest, DitheringIsSerpentineFloydSteinberg) {
  struct Case {
    int colors;
    int levels[3];
    int32_t width;
  };
  for (const Case& test :
       {Case{16, {2, 4, 2}, 37}, Case{256, {8, 8, 4}, 64}, Case{256, {8, 8, 4}, 1}}) {
    SCOPED_TRACE(test.colors);
    std::mt19937 random(21);
    const int rows = 11;
    std::vector<uint8_t> pixels(size_t(test.width * rows * 3));
    for (auto& p : pixels)
      p = static_cast<uint8_t>(random());
    // The general path, chosen for other component counts, must agree too.
    for (bool general : {false, true}) {
      SCOPED_TRACE(general);
      QuantizerRun q(test.colors, true, test.width);
      // Four output components make jsel1quantize choose the general method. Putting 3 back
      // afterwards keeps the rows RGB while that method stays installed.
      if (general) {
        q.d->color_out_comps = 4;
        jsel1quantize(q.d);
        q.d->color_out_comps = 3;
      }
      q.d->methods->color_quant_init(q.d);
      EXPECT_EQ(q.quantize(pixels, rows, 3),
                reference_dither(pixels, test.width, rows, test.levels));
    }
  }
}

// color_quant_doit, a two-pass entry, throws instead of running.
TEST(QuantizerTest, TwoPassEntryPointsAreRefused) {
  QuantizerRun q(256, false, 4);
  try {
    q.d->methods->color_quant_doit(q.d);
    ADD_FAILURE();
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Should not get here!\n");
  }
}

}  // namespace
}  // namespace pv
