/*
 * Tests the Targa reader and writer by driving their method tables the way the engine does. Reader
 * tests hand byte streams to read_targa: some are kept files from other encoders and some are
 * built with the fixtures. read_targa runs init, the big-array request, one get_input_row per row
 * and then term. The tests compare the interleaved samples, pass counts and progress calls, or the
 * FatalError message that ends a bad file. Writer tests open a WriterRun in a scratch directory
 * and call output_init, put_color_map, put_pixel_rows and output_term in that order. They then
 * check the file bytes and that read_targa gives the pixels back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "core/options.h"
#include "formats/targa/targa_reader.h"
#include "formats/targa/targa_writer.h"
#include "jpeghost/errors.h"
#include "jpeghost/run.h"
#include "support/support.h"
#include "targa_fixtures.h"

namespace pv {
namespace {

using Bytes = std::vector<uint8_t>;

// What one read yields. The pass counts are taken from the run after input_term, and the tests
// expect 1 for bottom-up files and 0 for top-down ones.
struct Decoded {
  int32_t width = 0;
  int32_t height = 0;
  int16_t components = 0;
  COLOR_SPACE space = CS_UNKNOWN;
  int16_t total_passes = 0;
  int16_t completed_passes = 0;
  Bytes samples;  // components interleaved, top row first
};

using Progress = void (*)(compress_info_ptr, int32_t, int32_t);

// Runs the reader as an engine does: init, big arrays, one row per call.
Decoded read_targa(const Bytes& bytes, Progress progress = nullptr) {
  CompressRun run;
  j_c_defaults(&run.cinfo);
  // The hook goes in after j_c_defaults has filled the method table.
  if (progress != nullptr) run.cinfo.methods->progress_monitor = progress;
  // The stream has to outlive every reader call, so it lives for the whole function.
  const test::MemoryStream input(bytes);
  run.cinfo.input_file = input.get();
  jselrtarga(&run.cinfo);
  run.cinfo.methods->input_init(&run.cinfo);
  external_methods_ptr e = &run.e_methods;
  Decoded d;
  // Size and colour space are only known once input_init has read the header.
  d.width = run.cinfo.image_width;
  d.height = run.cinfo.image_height;
  d.components = run.cinfo.input_components;
  d.space = run.cinfo.in_color_space;
  // At least one column is allocated, so a zero-width header still gets a usable row.
  JSAMPARRAY row = e->alloc_small_sarray(e, std::max(d.width, 1), d.components);
  // Requested once, after the small array and before the first row, in the order an engine uses.
  e->alloc_big_arrays(e, 0, 0, 0);
  for (int32_t y = 0; y < d.height; ++y) {
    run.cinfo.methods->get_input_row(&run.cinfo, row);
    for (int32_t x = 0; x < d.width; ++x) {
      // The row holds one array per component, so this inner loop turns planes into interleaved
      // samples: row[0][x], row[1][x], row[2][x] for RGB.
      for (int c = 0; c < d.components; ++c)
        d.samples.push_back(row[c][x]);
    }
  }
  run.cinfo.methods->input_term(&run.cinfo);
  d.total_passes = run.cinfo.total_passes;
  d.completed_passes = run.cinfo.completed_passes;
  return d;
}

// Returns the FatalError text, or "no error" when the whole read completes.
std::string read_error(const Bytes& bytes) {
  try {
    read_targa(bytes);
  } catch (const FatalError& e) {
    return e.what();
  }
  return "no error";
}

// Interleaved pixels of `pixel_size` bytes in the order a Targa stores them.
Bytes ramp(size_t pixels, int pixel_size) {
  Bytes v(pixels * static_cast<size_t>(pixel_size));
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<uint8_t>(i * 5 + i / 7);
  return v;
}

// Binary PPM or PGM as netpbm, djpeg and ImageMagick write them.
struct Pnm {
  int width = 0;
  int height = 0;
  int components = 0;
  Bytes samples;
};

Pnm read_pnm(const std::filesystem::path& path) {
  const Bytes bytes = test::read_file(path);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string magic;
  int maxval = 0;
  Pnm p;
  in >> magic >> p.width >> p.height >> maxval;
  // Consumes the single whitespace byte after maxval, so tellg lands on the first sample.
  in.get();
  EXPECT_EQ(maxval, 255);
  // Any magic other than P6 is taken as one-component grey.
  p.components = magic == "P6" ? 3 : 1;
  const size_t at = static_cast<size_t>(in.tellg());
  p.samples.assign(bytes.begin() + static_cast<long>(at), bytes.end());
  EXPECT_EQ(p.samples.size(), size_t(p.width * p.height * p.components));
  return p;
}

const std::filesystem::path kData = std::filesystem::path(PV_TEST_DATA) / "targa";

TEST(TargaReaderTest, FilesOfOtherEncodersDecodeToThePixelsTheySee) {
  // Each reference is the picture the file was made from, or the same
  // decoder's PNM output for djpeg's files.
  const struct {
    const char* file;
    const char* reference;
    bool bottom_up;
  } cases[] = {
      {"netpbm-rgb24-rle-bottomup-id.tga", "scene.ppm", true},
      {"netpbm-rgb24-bottomup-id.tga", "scene.ppm", true},
      {"netpbm-mapped-rle-bottomup-id.tga", "scene16.ppm", true},
      {"netpbm-mapped-bottomup-id.tga", "scene16.ppm", true},
      {"netpbm-grey-rle-bottomup-id.tga", "scene.pgm", true},
      {"pillow-rgb24-topdown.tga", "scene.ppm", false},
      {"pillow-rgb24-rle-bottomup.tga", "scene.ppm", true},
      {"pillow-rgba32-rle-topdown.tga", "scene.ppm", false},
      {"pillow-rgba32-bottomup.tga", "scene.ppm", true},
      {"pillow-grey-topdown.tga", "scene.pgm", false},
      {"pillow-grey-rle-bottomup-id.tga", "scene.pgm", true},
      {"pillow-mapped-topdown-id.tga", "scene16.ppm", false},
      {"pillow-mapped-rle-bottomup.tga", "scene16.ppm", true},
      {"im-rgb24-rle-topdown.tga", "scene.ppm", false},
      {"djpeg-rgb24-topdown.tga", "djpeg-rgb24.ppm", false},
      {"djpeg-mapped-topdown.tga", "djpeg-mapped.ppm", false},
      {"djpeg-grey-topdown.tga", "djpeg-grey.pgm", false},
  };
  // Each file must match its reference in size, component count and samples. Bottom-up files must
  // also report one finished preload pass, and top-down files none.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Pnm expected = read_pnm(kData / c.reference);
    const Decoded d = read_targa(test::read_file(kData / c.file));
    EXPECT_EQ(d.width, expected.width);
    EXPECT_EQ(d.height, expected.height);
    EXPECT_EQ(d.components, expected.components);
    EXPECT_EQ(d.space, expected.components == 3 ? CS_RGB : CS_GRAYSCALE);
    EXPECT_EQ(d.total_passes, c.bottom_up ? 1 : 0);
    EXPECT_EQ(d.completed_passes, c.bottom_up ? 1 : 0);
    EXPECT_TRUE(d.samples == expected.samples);
  }
}

TEST(TargaReaderTest, SixteenBitPixelsExpandEachFiveBitField) {
  // Pixel i of the first row has i in all three fields; the second row holds
  // the named values.
  Bytes pixels;
  for (unsigned i = 0; i < 32; ++i) {
    // Puts i in all three 5-bit fields, so each component must come out as i*255/31. For example,
    // i = 16 gives 4080/31 = 131.
    const unsigned v = i << 10 | i << 5 | i;
    pixels.insert(pixels.end(), {uint8_t(v & 0xff), uint8_t(v >> 8)});
  }
  // These show that the low field is blue, the middle one green and the next red, and that the top
  // bit (0x8000) adds nothing.
  const unsigned named[] = {0x7FFF, 0x8000, 0x001F, 0x03E0, 0x7C00, 0xFFFF};
  for (int k = 0; k < 32; ++k) {
    const unsigned v = named[k % 6];
    pixels.insert(pixels.end(), {uint8_t(v & 0xff), uint8_t(v >> 8)});
  }
  const Bytes named_rgb[] = {{255, 255, 255}, {0, 0, 0},   {0, 0, 255},
                             {0, 255, 0},     {255, 0, 0}, {255, 255, 255}};
  // Depths 15 and 16 must decode the same 16-bit words alike.
  for (int depth : {15, 16}) {
    SCOPED_TRACE(depth);
    test::TargaLayout layout;
    layout.width = 32;
    layout.depth = depth;
    layout.pixels = pixels;
    const Decoded d = read_targa(test::build_targa(layout));
    for (int i = 0; i < 32; ++i) {
      const auto level = static_cast<uint8_t>(i * 255 / 31);
      ASSERT_EQ(Bytes(d.samples.begin() + 3 * i, d.samples.begin() + 3 * i + 3), Bytes(3, level))
          << i;
      // The second row starts at sample 96, after 32 pixels of 3 components.
      const size_t at = size_t(96 + 3 * i);
      ASSERT_EQ(Bytes(d.samples.begin() + long(at), d.samples.begin() + long(at) + 3),
                named_rgb[i % 6])
          << i;
    }
  }
}

TEST(TargaReaderTest, ThirtyTwoBitPixelsDropTheirFourthByte) {
  const Bytes bgra = ramp(5 * 3, 4);
  Bytes bgr;
  // Drops every fourth byte, so the 24-bit file holds the same colours as the 32-bit one.
  for (size_t i = 0; i < bgra.size(); i += 4)
    bgr.insert(bgr.end(), bgra.begin() + long(i), bgra.begin() + long(i) + 3);
  test::TargaLayout layout;
  layout.width = 5;
  layout.height = 3;
  layout.pixels = bgr;
  const Decoded from24 = read_targa(test::build_targa(layout));
  layout.depth = 32;
  layout.pixels = bgra;
  EXPECT_EQ(read_targa(test::build_targa(layout)).samples, from24.samples);
  // Stored order is blue, green, red.
  EXPECT_EQ(Bytes(from24.samples.begin(), from24.samples.begin() + 3),
            (Bytes{bgr[2], bgr[1], bgr[0]}));
}

// Every type and depth, stored both ways up, plain and run-length coded, in
// rows wider than the reader fetches at a time: the same rows come out.
TEST(TargaReaderTest, EveryLayoutDeliversTheSameRowsTopFirst) {
  const struct {
    const char* name;
    int type;
    int depth;
    int pixel_size;
  } kinds[] = {
      {"mapped", 1, 8, 1}, {"rgb15", 2, 15, 2}, {"rgb16", 2, 16, 2},
      {"rgb24", 2, 24, 3}, {"rgb32", 2, 32, 4}, {"grey", 3, 8, 1},
  };
  const int width = 1500, height = 5;
  // The fixed seed gives the same pixels and runs on every test run.
  std::mt19937 random(17);
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    // Runs of repeats and noise, so both packet kinds cross row ends.
    Bytes pixels;
    while (pixels.size() < size_t(width * height * k.pixel_size)) {
      Bytes one(size_t(k.pixel_size));
      for (auto& b : one)
        b = static_cast<uint8_t>(random());
      // One pixel in three repeats 1 to 300 times, so runs longer than 128 must split into several
      // run packets. The single pixels give raw packets.
      const size_t repeats = random() % 3 == 0 ? 1 + random() % 300 : 1;
      for (size_t r = 0; r < repeats; ++r)
        pixels.insert(pixels.end(), one.begin(), one.end());
    }
    // The last repeat can overshoot; trimming keeps exactly width*height pixels.
    pixels.resize(size_t(width * height * k.pixel_size));
    test::TargaLayout layout;
    layout.width = width;
    layout.height = height;
    layout.depth = k.depth;
    layout.id = {'i', 'd'};
    if (k.type == 1) {
      layout.map_type = 1;
      // Mapped kinds get a full 256-entry map, so every random index has an entry.
      layout.map = ramp(256, 3);
    }
    layout.image_type = k.type;
    layout.pixels = pixels;
    // The plain top-down file is the reference that every variant must match.
    const Decoded reference = read_targa(test::build_targa(layout));
    ASSERT_EQ(reference.samples.size(), size_t(width * height * reference.components));

    const size_t row_bytes = size_t(width * k.pixel_size);
    for (bool bottom_up : {false, true}) {
      for (bool rle : {false, true}) {
        SCOPED_TRACE(std::string(bottom_up ? "bottom-up" : "top-down") + (rle ? " rle" : ""));
        // A bottom-up file stores its last row first, so flipping the rows keeps the delivered
        // image the same.
        const Bytes stored = bottom_up ? test::flip_rows(pixels, row_bytes) : pixels;
        test::TargaLayout variant = layout;
        variant.descriptor = bottom_up ? 0x00 : 0x20;
        // Adding 8 gives the run-length coded type: 1 becomes 9, 2 becomes 10 and 3 becomes 11.
        variant.image_type = k.type + (rle ? 8 : 0);
        variant.pixels = rle ? test::rle_encode(stored, k.pixel_size) : stored;
        const Decoded d = read_targa(test::build_targa(variant));
        EXPECT_EQ(d.total_passes, bottom_up ? 1 : 0);
        EXPECT_TRUE(d.samples == reference.samples);
      }
    }
  }
}

TEST(TargaReaderTest, RunLengthPacketsByHand) {
  // Grey, 3 wide and 2 high; packets straddle the row end.
  const struct {
    const char* name;
    Bytes packets;
    Bytes samples;
  } cases[] = {
      {"run across the row end", {0x84, 7, 0x00, 9}, {7, 7, 7, 7, 7, 9}},
      {"raw packet across the row end", {0x03, 1, 2, 3, 4, 0x81, 5}, {1, 2, 3, 4, 5, 5}},
      {"0x80 is a single pixel", {0x80, 1, 0x80, 2, 0x83, 3}, {1, 2, 3, 3, 3, 3}},
      {"longest packets", {0xFF, 6}, {6, 6, 6, 6, 6, 6}},
  };
  // 0x84 is a run of five and 0x03 a raw packet of four. 0x80 is a run of one. 0xFF is a run of
  // 128, of which only the six pixels the image needs are used.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TargaLayout layout;
    // Type 11 is run-length grey. With the default height of 2, the image is 6 pixels.
    layout.image_type = 11;
    layout.depth = 8;
    layout.width = 3;
    layout.pixels = c.packets;
    EXPECT_EQ(read_targa(test::build_targa(layout)).samples, c.samples);
  }
}

TEST(TargaReaderTest, ColorMapCornerCases) {
  test::TargaLayout layout;
  layout.width = 4;
  layout.height = 1;
  layout.map_type = 1;
  layout.image_type = 1;
  layout.depth = 8;
  layout.map = {10, 20, 30, 40, 50, 60};  // two entries, blue first
  // Indexes 2 and 255 have no entry in the file's map: they show black.
  layout.pixels = {1, 0, 2, 255};
  // Entry 1 is stored 40, 50, 60 as blue, green, red, so index 1 gives 60, 50, 40 and index 0
  // gives 30, 20, 10.
  EXPECT_EQ(read_targa(test::build_targa(layout)).samples,
            (Bytes{60, 50, 40, 30, 20, 10, 0, 0, 0, 0, 0, 0}));

  // A true-colour file with a 24-bit map reads the map and ignores it.
  test::TargaLayout plain;
  plain.pixels = ramp(8, 3);
  const Decoded without = read_targa(test::build_targa(plain));
  for (int map_type : {0, 1}) {
    SCOPED_TRACE(map_type);
    test::TargaLayout with_map = plain;
    with_map.map_type = map_type;
    // Because map_length is derived from map, even map type 0 declares 256 24-bit entries. The
    // reader has to step over those 768 bytes in both cases.
    with_map.map = ramp(256, 3);
    EXPECT_EQ(read_targa(test::build_targa(with_map)).samples, without.samples);
  }
}

TEST(TargaReaderTest, BadFilesEndWithTheirMessage) {
  const char* kInvalid = "Invalid or unsupported Targa file\n";
  const char* kEof = "Premature EOF in Targa file\n";
  const char* kTooLarge = "Colormap too large\n";
  const char* kMapFormat = "Unsupported Targa colormap format\n";
  test::TargaLayout mapped;
  mapped.map_type = 1;
  mapped.image_type = 1;
  mapped.depth = 8;
  mapped.map = ramp(4, 3);
  mapped.pixels = {0, 1, 2, 3, 0, 1, 2, 3};
  test::TargaLayout rgb;
  rgb.pixels = ramp(8, 3);
  // Copies a base layout, applies the given change and builds it, so each case departs from a
  // valid file only in the fields it sets.
  auto from = [](test::TargaLayout layout, auto change) {
    change(layout);
    return test::build_targa(layout);
  };
  // A complete valid file, whose first 17 bytes make the one-byte-short header case.
  const Bytes header = test::build_targa(rgb);
  const struct {
    const char* name;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "Unexpected end of file\n"},
      {"17 header bytes", Bytes(header.begin(), header.begin() + 17), "Unexpected end of file\n"},
      {"map type 2", from(rgb, [](auto& s) { s.map_type = 2; }), kInvalid},
      {"depth 0", from(rgb, [](auto& s) { s.depth = 0; }), kInvalid},
      {"depth 12", from(rgb, [](auto& s) { s.depth = 12; }), kInvalid},
      {"depth 40", from(rgb, [](auto& s) { s.depth = 40; }), kInvalid},
      {"interleaved by two", from(rgb, [](auto& s) { s.descriptor = 0x60; }), kInvalid},
      {"interleaved by four", from(rgb, [](auto& s) { s.descriptor = 0x80; }), kInvalid},
      {"type 0", from(rgb, [](auto& s) { s.image_type = 0; }), kInvalid},
      {"type 4", from(rgb, [](auto& s) { s.image_type = 4; }), kInvalid},
      {"type 8", from(rgb, [](auto& s) { s.image_type = 8; }), kInvalid},
      {"type 32", from(rgb, [](auto& s) { s.image_type = 32; }), kInvalid},
      {"mapped 16-bit", from(mapped, [](auto& s) { s.depth = 16; }), kInvalid},
      {"mapped without map type", from(mapped, [](auto& s) { s.map_type = 0; }), kInvalid},
      {"rle mapped without map type",
       from(mapped,
            [](auto& s) {
              // Type 9 is run-length mapped, which, like type 1, is refused without map type 1.
              s.map_type = 0;
              s.image_type = 9;
            }),
       kInvalid},
      {"true colour 8-bit", from(rgb, [](auto& s) { s.depth = 8; }), kInvalid},
      {"grey 24-bit", from(rgb, [](auto& s) { s.image_type = 3; }), kInvalid},
      {"map type 1, no entries", from(rgb, [](auto& s) { s.map_type = 1; }), kInvalid},
      {"ID field cut short", Bytes{5, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0x20, 'a'},
       kEof},
      {"map cut short",
       from(mapped,
            [](auto& s) {
              // Four entries need 12 bytes but only 7 follow, with no pixels after them, so the
              // map read runs out.
              s.map_length = 4;
              s.map.resize(7);
              s.pixels.clear();
            }),
       kEof},
      {"257 entries", from(mapped, [](auto& s) { s.map = ramp(257, 3); }), kTooLarge},
      {"first entry 1", from(mapped, [](auto& s) { s.first_map_entry = 1; }), kTooLarge},
      {"too large before format",
       from(mapped,
            [](auto& s) {
              // 300 entries of an unsupported 16-bit format: the size check comes first, so the
              // size message wins.
              s.map_length = 300;
              s.map_entry_size = 16;
            }),
       kTooLarge},
      {"16-bit map", from(mapped, [](auto& s) { s.map_entry_size = 16; }), kMapFormat},
      {"16-bit map of a true-colour file",
       from(rgb,
            [](auto& s) {
              // A map that a true-colour file would skip is still refused when its entries are
              // 16-bit.
              s.map_type = 1;
              s.map_entry_size = 16;
              s.map = Bytes(6, 0);
            }),
       kMapFormat},
      {"no packet header",
       from(rgb,
            [](auto& s) {
              // 0x86 repeats one 3-byte pixel seven times. The 4 by 2 image needs an eighth pixel,
              // whose packet header is missing.
              s.image_type = 10;
              s.pixels = {0x86, 1, 2, 3};
            }),
       kEof},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_error(c.bytes), c.message);
  }
}

// Pixel bytes past the end of a plain file read as 255, with one warning;
// a plain file without half its pixels is refused; a run-length file ends at its
// next packet header.
TEST(TargaReaderTest, EveryTruncationFailsCleanlyOrFillsWith255) {
  // While scoped lives, the reader's warning boxes go to recorder rather than being shown.
  test::RecordingHost recorder;
  ScopedHost scoped{recorder};
  for (bool bottom_up : {false, true}) {
    for (bool rle : {false, true}) {
      SCOPED_TRACE(std::string(bottom_up ? "bottom-up" : "top-down") + (rle ? " rle" : ""));
      test::TargaLayout layout;
      layout.width = 5;
      layout.height = 4;
      layout.map_type = 1;
      layout.image_type = rle ? 9 : 1;
      layout.depth = 8;
      layout.descriptor = bottom_up ? 0 : 0x20;
      layout.id = {'x', 'y', 'z'};
      layout.map = ramp(256, 3);
      // 20 indexes for 5 by 4. Coded, they become a run of four 0s, raw 1 to 4, a run of eight 5s
      // and raw 9, 8, 7, 6.
      const Bytes indexes = {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5, 5, 9, 8, 7, 6};
      layout.pixels = rle ? test::rle_encode(indexes, 1) : indexes;
      const Bytes bytes = test::build_targa(layout);
      // 18 header bytes, 3 ID bytes and 768 map bytes come before the pixels.
      const size_t pixels_start = 18 + 3 + 768;
      // Tries every proper prefix of the file, from empty up to one byte short.
      for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        recorder.boxes.clear();
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        if (n < 18) {
          EXPECT_EQ(read_error(cut), "Unexpected end of file\n");
          continue;
        }
        // A plain file holding fewer than half of its 20 pixel bytes is refused outright.
        if (n < pixels_start || (!rle && n < pixels_start + 10)) {
          EXPECT_EQ(read_error(cut), "Premature EOF in Targa file\n");
          continue;
        }
        // Padding the cut with 255 gives the picture a cut file is expected to read as.
        Bytes filled = cut;
        filled.resize(bytes.size(), 255);
        try {
          EXPECT_EQ(read_targa(cut).samples, read_targa(filled).samples);
          ASSERT_EQ(recorder.boxes.size(), 1u);
          EXPECT_EQ(recorder.boxes[0].text, "Premature EOF in Targa file\n");
          EXPECT_EQ(recorder.boxes[0].caption, "Picvane Fatal Error");
        } catch (const FatalError& e) {
          EXPECT_TRUE(rle);
          EXPECT_STREQ(e.what(), "Premature EOF in Targa file\n");
        }
      }
    }
  }
}

// Like read_error, but stops after input_init, so any refusal seen here happens before rows or big
// arrays are requested.
std::string init_error(const Bytes& bytes) {
  CompressRun run;
  j_c_defaults(&run.cinfo);
  const test::MemoryStream input(bytes);
  run.cinfo.input_file = input.get();
  jselrtarga(&run.cinfo);
  try {
    run.cinfo.methods->input_init(&run.cinfo);
  } catch (const FatalError& e) {
    return e.what();
  }
  return "no error";
}

// A header claiming more than the file can hold is refused before any
// image memory is taken.
TEST(TargaReaderTest, FileTooShortForItsSizeIsRefusedAtOnce) {
  // Builds a bottom-up file with a full map for the mapped types and extra bytes of value 7 as its
  // pixel data.
  auto header = [](int image_type, int depth, int width, int height, size_t extra) {
    test::TargaLayout layout;
    layout.image_type = image_type;
    layout.depth = depth;
    layout.width = width;
    layout.height = height;
    layout.descriptor = 0;  // bottom-up: the whole image is preloaded
    if (image_type == 1 || image_type == 9) {
      layout.map_type = 1;
      layout.map = ramp(256, 3);
    }
    layout.pixels = Bytes(extra, 7);
    return test::build_targa(layout);
  };
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"6000 x 6000 header alone", header(2, 24, 6000, 6000, 0)},
      {"mapped 32767 x 32767 in 850 bytes", header(1, 8, 32767, 32767, 64)},
      {"half the pixels less a byte", header(3, 8, 300, 2, 299)},
      {"32767 rows in 98 KB", header(3, 8, 3000, 32767, 98000)},
      {"run-length 32767 x 32767 in a few bytes", header(10, 24, 32767, 32767, 8)},
      {"run-length mapped 32767 x 32767", header(9, 8, 32767, 32767, 40)},
  };
  // The mapped 850-byte case is 18 header bytes, 768 map bytes and 64 pixel bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(init_error(c.bytes), "Premature EOF in Targa file\n");
  }
  // 300 by 2 grey needs 600 pixel bytes. 299 is refused above, while exactly 300, half of them,
  // passes, which pins the threshold.
  EXPECT_EQ(init_error(header(3, 8, 300, 2, 300)), "no error");
}

// Filled by record_progress. It is global because the hook is a plain function pointer with no
// user data.
std::vector<std::pair<int32_t, int32_t>> progress_calls;

void record_progress(compress_info_ptr, int32_t loopcounter, int32_t looplimit) {
  progress_calls.emplace_back(loopcounter, looplimit);
}

TEST(TargaReaderTest, PreloadIsAPassWithProgressPerRow) {
  test::TargaLayout layout;
  layout.width = 3;
  layout.height = 4;
  layout.descriptor = 0;
  layout.pixels = ramp(12, 3);
  progress_calls.clear();
  // A 4-row bottom-up file must count its preload as a finished pass, with one progress call per
  // row: counter 0 to 3, limit 4.
  const Decoded d = read_targa(test::build_targa(layout), record_progress);
  EXPECT_EQ(d.completed_passes, 1);
  EXPECT_EQ(progress_calls,
            (std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));

  progress_calls.clear();
  layout.descriptor = 0x20;
  read_targa(test::build_targa(layout), record_progress);
  // Top-down rows are read as asked for, with no preload, so no progress call is made.
  EXPECT_TRUE(progress_calls.empty());
}

std::filesystem::path spill_dir;
bool spilled = false;

// Sets spilled if the scratch directory holds any file during any progress call, which shows the
// preload went to a temporary file.
void note_spill(compress_info_ptr, int32_t, int32_t) {
  if (!std::filesystem::is_empty(spill_dir)) spilled = true;
}

class TargaSpillTest : public ::testing::Test {
 protected:
  // Each test gets a fresh scratch directory as TempPath, so its contents reveal temp files.
  // Resetting program state before and after keeps option changes out of other tests.
  void SetUp() override {
    test::reset_program_state();
    options().TempPath = dir.path().string();
  }
  void TearDown() override { test::reset_program_state(); }
  test::ScratchDir dir;
};

TEST_F(TargaSpillTest, BottomUpImageBeyondTheMemoryBudgetSpillsAndReadsBack) {
  test::TargaLayout layout;
  layout.width = 400;
  layout.height = 400;  // 480000 samples against a 400000-byte budget
  layout.pixels = ramp(400 * 400, 3);
  const Decoded top_down = read_targa(test::build_targa(layout));
  layout.descriptor = 0;
  // 1200 bytes per row: 400 pixels of 3 bytes.
  layout.pixels = test::flip_rows(layout.pixels, 1200);
  options().use_tmpfile = 1;
  spill_dir = dir.path();
  spilled = false;
  // The spilled image must read back exactly like the top-down one read in memory.
  EXPECT_TRUE(read_targa(test::build_targa(layout), note_spill).samples == top_down.samples);
  EXPECT_TRUE(spilled);
  // By the end of the read the temporary file has been removed.
  EXPECT_TRUE(dir.names().empty());
}

// A kept bad input ends with the message the data folder's table gives it.
TEST(TargaReaderTest, KeptMalformedFilesFailCleanly) {
  const std::map<std::string, std::string> messages = test::kept_bad_inputs(PV_TEST_DATA);
  int failed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kData / "malformed")) {
    const std::string name = "targa/malformed/" + entry.path().filename().string();
    SCOPED_TRACE(name);
    const auto listed = messages.find(name);
    ASSERT_NE(listed, messages.end()) << "not in tests/data/README.md";
    std::string message = "no error";
    try {
      read_targa(test::read_file(entry.path()));
    } catch (const FatalError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, listed->second);
    ++failed;
  }
  // At least three files must be found, so an emptied folder does not pass.
  EXPECT_GE(failed, 3);
}

// Writer side.

enum class Output { Grey, Rgb, Mapped, MappedGrey };

struct WriterRun {
  DecompressRun run;
  test::ScratchDir dir;
  FILE* file = nullptr;

  WriterRun(Output output, int32_t width, int32_t height) {
    j_d_defaults(&run.cinfo, true);
    const bool grey = output == Output::Grey || output == Output::MappedGrey;
    const bool mapped = output == Output::Mapped || output == Output::MappedGrey;
    run.cinfo.out_color_space = grey ? CS_GRAYSCALE : CS_RGB;
    run.cinfo.quantize_colors = mapped ? 1 : 0;
    // Grey and mapped output both take one value per pixel; only unmapped RGB takes three.
    run.cinfo.final_out_comps = grey || mapped ? 1 : 3;
    run.cinfo.image_width = width;
    run.cinfo.image_height = height;
    file = std::fopen(path().c_str(), "wb");
    run.cinfo.output_file = file;
    jselwtarga(&run.cinfo);
  }
  ~WriterRun() {
    if (file != nullptr) std::fclose(file);
  }
  std::filesystem::path path() const { return dir.path() / "w.tga"; }
  decompress_methods_struct& methods() { return *run.cinfo.methods; }
  // Closes first so that buffered bytes reach the file before it is read, and clears file so the
  // destructor does not close it again.
  Bytes bytes() {
    std::fclose(file);
    file = nullptr;
    return test::read_file(path());
  }
};

// A three-entry map: red 10.., green 20.., blue 30...
struct SmallMap {
  uint8_t red[3] = {10, 11, 12};
  uint8_t green[3] = {20, 21, 22};
  uint8_t blue[3] = {30, 31, 32};
  JSAMPROW rows[3] = {red, green, blue};
};

TEST(TargaWriterTest, HeaderAndMapForEveryOutput) {
  // The map as the file must hold it, each entry blue, green, red.
  const Bytes map_bytes = {30, 20, 10, 31, 21, 11, 32, 22, 12};
  const struct {
    const char* name;
    Output output;
    int32_t width;
    int32_t height;
    Bytes expected;
  } cases[] = {
      {"grey",
       Output::Grey,
       640,
       480,
       {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 8, 0x20}},
      {"rgb",
       Output::Rgb,
       640,
       480,
       {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 24, 0x20}},
      {"mapped",
       Output::Mapped,
       640,
       480,
       {0, 1, 1, 0, 0, 3, 0, 24, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 8, 0x20}},
      {"mapped grey writes no map",
       Output::MappedGrey,
       640,
       480,
       {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 8, 0x20}},
      {"sizes keep their low 16 bits",
       Output::Rgb,
       70000,
       65541,
       {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x11, 0x05, 0x00, 24, 0x20}},
  };
  // 2 is true-colour, 3 grey, and 1 mapped with map type 1 and three 24-bit entries (bytes 5 to 7
  // are 3, 0, 24). 640 and 480 are 0x0280 and 0x01E0 little-endian, and 0x20 marks top row first.
  // 70000 (0x11170) and 65541 (0x10005) keep 0x1170 and 0x0005.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriterRun w(c.output, c.width, c.height);
    SmallMap map;
    w.methods().output_init(&w.run.cinfo);
    if (c.output == Output::Mapped || c.output == Output::MappedGrey) {
      w.methods().put_color_map(&w.run.cinfo, 3, map.rows);
    }
    w.methods().output_term(&w.run.cinfo);
    Bytes expected = c.expected;
    // Only Mapped output has a map after the header; a quantized grey run is written as plain
    // grey.
    if (c.output == Output::Mapped)
      expected.insert(expected.end(), map_bytes.begin(), map_bytes.end());
    EXPECT_EQ(w.bytes(), expected);
  }
}

TEST(TargaWriterTest, AQuantizedRunWithA256EntryMap) {
  WriterRun w(Output::Mapped, 2, 1);
  Bytes red(256), green(256), blue(256);
  for (int i = 0; i < 256; ++i) {
    red[size_t(i)] = uint8_t(i);
    green[size_t(i)] = uint8_t(255 - i);
    blue[size_t(i)] = uint8_t(i / 2);
  }
  JSAMPROW map[3] = {red.data(), green.data(), blue.data()};
  uint8_t indexes[2] = {255, 0};
  JSAMPROW row = indexes;
  JSAMPARRAY component = &row;
  w.methods().output_init(&w.run.cinfo);
  w.methods().put_color_map(&w.run.cinfo, 256, map);
  w.methods().put_pixel_rows(&w.run.cinfo, 1, &component);
  w.methods().output_term(&w.run.cinfo);
  const Bytes f = w.bytes();
  ASSERT_EQ(f.size(), 18u + 768 + 2);
  // A 256-entry map length is 0x0100, stored as 0x00, 0x01.
  EXPECT_EQ(f[5], 0x00);
  EXPECT_EQ(f[6], 0x01);
  // Entry 200 holds blue 100, green 55 and red 200.
  EXPECT_EQ((Bytes(f.begin() + 18 + 3 * 200, f.begin() + 18 + 3 * 201)), (Bytes{100, 55, 200}));
  const Decoded d = read_targa(f);
  // Index 255 reads back as 255, 0, 127 and index 0 as 0, 255, 0.
  EXPECT_EQ(d.samples, (Bytes{255, 0, 127, 0, 255, 0}));
}

// Rows handed over in groups of every size arrive top first at their true
// width; the reader reads back what went in. With PV_TARGA_SAMPLES set, each
// file and the pixels it holds are left there for tests/formats/test_targa_pillow.py.
TEST(TargaWriterTest, WhatWeWriteReadsBackInOurReader) {
  const int32_t width = 1501, height = 6;
  std::mt19937 random(23);
  const struct {
    const char* name;
    Output output;
    int components;  // handed to the writer
    int pixel_bytes;
  } cases[] = {
      {"grey", Output::Grey, 1, 1},
      {"rgb", Output::Rgb, 3, 3},
      {"mapped", Output::Mapped, 1, 1},
      {"mapped grey", Output::MappedGrey, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriterRun w(c.output, width, height);
    const bool mapped = c.output == Output::Mapped || c.output == Output::MappedGrey;
    Bytes map_samples(3 * 256);
    for (auto& v : map_samples)
      v = static_cast<uint8_t>(random());
    // One 256-byte plane each, in the red, green, blue order put_color_map takes.
    JSAMPROW map[3] = {map_samples.data(), map_samples.data() + 256, map_samples.data() + 512};
    // A quantized grey run gives its rows the levels of the run's own map.
    w.run.cinfo.colormap = map;

    std::vector<Bytes> planes(size_t(c.components), Bytes(size_t(width * height)));
    for (auto& plane : planes) {
      for (auto& v : plane)
        v = static_cast<uint8_t>(random());
    }
    w.methods().output_init(&w.run.cinfo);
    if (mapped) w.methods().put_color_map(&w.run.cinfo, 256, map);
    // Groups grow by one row per call (rows 0, 1 to 2, then 3 to 5), so both single-row and
    // multi-row calls occur. min keeps the last group inside the image.
    for (int32_t y = 0, group = 1; y < height; y += group, ++group) {
      const int16_t rows = static_cast<int16_t>(std::min(group, height - y));
      std::vector<std::vector<JSAMPROW>> row_sets(size_t(c.components));
      std::vector<JSAMPARRAY> image;
      for (int k = 0; k < c.components; ++k) {
        for (int r = 0; r < rows; ++r)
          row_sets[size_t(k)].push_back(planes[size_t(k)].data() + (y + r) * width);
        image.push_back(row_sets[size_t(k)].data());
      }
      w.methods().put_pixel_rows(&w.run.cinfo, rows, image.data());
    }
    w.methods().output_term(&w.run.cinfo);
    const Bytes f = w.bytes();

    // Only Mapped output carries the 768-byte map.
    const size_t header_and_map = 18 + (c.output == Output::Mapped ? 768 : 0);
    ASSERT_EQ(f.size(), header_and_map + size_t(width * height * c.pixel_bytes));
    // What the reader should deliver, and how the file stores it.
    Bytes expected, stored;
    for (size_t i = 0; i < size_t(width * height); ++i) {
      const uint8_t v = planes[0][i];
      // Rgb is stored blue, green, red. Mapped stores the index and reads back as its map entry. A
      // quantized grey run stores the first map plane's value for the index as its grey level.
      switch (c.output) {
        case Output::Grey:
          expected.push_back(v);
          stored.push_back(v);
          break;
        case Output::MappedGrey:
          expected.push_back(map[0][v]);
          stored.push_back(map[0][v]);
          break;
        case Output::Mapped:
          expected.insert(expected.end(), {map[0][v], map[1][v], map[2][v]});
          stored.push_back(v);
          break;
        case Output::Rgb:
          expected.insert(expected.end(), {v, planes[1][i], planes[2][i]});
          stored.insert(stored.end(), {planes[2][i], planes[1][i], v});
          break;
      }
    }
    EXPECT_TRUE(Bytes(f.begin() + long(header_and_map), f.end()) == stored);
    EXPECT_TRUE(read_targa(f).samples == expected);
    // Files and their expected samples are written out only when PV_TARGA_SAMPLES names a folder.
    if (const char* samples = std::getenv("PV_TARGA_SAMPLES")) {
      const std::filesystem::path base = std::filesystem::path(samples) / c.name;
      test::write_file(base.string() + ".tga", f);
      test::write_file(base.string() + ".raw", expected);
    }
  }
}

TEST(TargaWriterTest, ErrorsEndTheRunWithTheirMessage) {
  auto error_of = [](auto steps) -> std::string {
    try {
      steps();
    } catch (const FatalError& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(error_of([] {
              WriterRun w(Output::Rgb, 4, 4);
              // Set after construction, so output_init meets CMYK and refuses it.
              w.run.cinfo.out_color_space = CS_CMYK;
              w.methods().output_init(&w.run.cinfo);
            }),
            "Targa output must be grayscale or RGB\n");
  EXPECT_EQ(error_of([] {
              WriterRun w(Output::Mapped, 4, 4);
              // 257 entries are one more than an 8-bit index can reach.
              uint8_t zeros[257] = {};
              JSAMPROW map[3] = {zeros, zeros, zeros};
              w.methods().output_init(&w.run.cinfo);
              w.methods().put_color_map(&w.run.cinfo, 257, map);
            }),
            "Too many colors for Targa output\n");
  for (bool buffered : {true, false}) {
    SCOPED_TRACE(buffered);
    EXPECT_EQ(error_of([buffered] {
                WriterRun w(Output::Grey, 300, 300);
                // /dev/full fails every write. Unbuffered, the header write fails at once.
                // Buffered, the header waits in the stdio buffer, and the failure is reported
                // later as a general write error.
                FILE* full = std::fopen("/dev/full", "wb");
                ASSERT_NE(full, nullptr);
                if (!buffered) std::setvbuf(full, nullptr, _IONBF, 0);
                // Closes /dev/full even when the writer throws out of the lambda.
                struct Closer {
                  FILE* f;
                  ~Closer() { std::fclose(f); }
                } closer{full};
                w.run.cinfo.output_file = full;
                Bytes row(300, 9);
                JSAMPROW rows[1] = {row.data()};
                JSAMPARRAY component = rows;
                w.methods().output_init(&w.run.cinfo);
                for (int y = 0; y < 300; ++y)
                  w.methods().put_pixel_rows(&w.run.cinfo, 1, &component);
                w.methods().output_term(&w.run.cinfo);
              }),
              buffered ? "Output file write error\n" : "Could not write Targa header\n");
  }
}

}  // namespace
}  // namespace pv
