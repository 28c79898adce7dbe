/*
 * Tests the GIF reader, the GIF view and load path, and the GIF writer. read_gif drives the reader
 * through its input methods, collecting each row as indexes or as interleaved red, green and blue.
 * Reader tests cover colour tables, extensions, interlacing, LZW corner cases, sub-block cutting,
 * truncation, random codes and kept sample files. Errors surface as FatalError, whose text each
 * test compares. GifViewTest loads files with the program state reset around each test. Writer
 * tests read saved files back with read_gif and check header bytes, the grey ramp, the selector's
 * checks and a full-disk error.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "core/options.h"
#include "formats/gif/gif_reader.h"
#include "formats/gif/gif_writer.h"
#include "gif_fixtures.h"
#include "io/picture_io.h"
#include "jpeghost/errors.h"
#include "jpeghost/run.h"
#include "picture/picture.h"
#include "pipeline/gif_view.h"
#include "support/support.h"

namespace pv {
namespace {

struct Decoded {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<std::vector<uint8_t>> rows;  // indexes, or r,g,b interleaved
  int16_t total_passes = 0;
};

// Runs the reader as an engine does: init, big arrays, one row per call.
Decoded read_gif(const std::vector<uint8_t>& bytes, GifRows kind) {
  // The run is set up in order: defaults, input stream, reader selection, then input_init, which
  // must run before width, height and total_passes are read from cinfo.
  CompressRun run;
  j_c_defaults(&run.cinfo);
  const test::MemoryStream input(bytes);
  run.cinfo.input_file = input.get();
  jselrgif(&run.cinfo, kind);
  run.cinfo.methods->input_init(&run.cinfo);
  external_methods_ptr e = &run.e_methods;
  Decoded d;
  d.width = run.cinfo.image_width;
  d.height = run.cinfo.image_height;
  d.total_passes = run.cinfo.total_passes;
  // Three component rows are allocated at a width of at least 1, so a zero-width header still gets
  // an array.
  JSAMPARRAY row = e->alloc_small_sarray(e, std::max(d.width, 1), 3);
  // Called after input_init and before the first get_input_row.
  e->alloc_big_arrays(e, 0, 0, 0);
  for (int32_t y = 0; y < d.height; ++y) {
    run.cinfo.methods->get_input_row(&run.cinfo, row);
    std::vector<uint8_t> out;
    for (int32_t x = 0; x < d.width; ++x) {
      // In index mode only row[0] carries data.
      if (kind == GifRows::Indexes) {
        out.push_back(row[0][x]);
      } else {
        out.insert(out.end(), {row[0][x], row[1][x], row[2][x]});
      }
    }
    d.rows.push_back(out);
  }
  // input_term ends the run; the colour map test checks what is left after it.
  run.cinfo.methods->input_term(&run.cinfo);
  return d;
}

// Returns the FatalError text, or "no error" when the file decodes.
std::string read_error(const std::vector<uint8_t>& bytes) {
  try {
    read_gif(bytes, GifRows::Colors);
  } catch (const FatalError& e) {
    return e.what();
  }
  return "no error";
}

std::vector<uint8_t> ramp(size_t n, int modulo) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>((i * 7 + i / 5) % modulo);
  return v;
}

test::GifLayout simple_gif(int width, int height, int colors_bits = 2) {
  test::GifLayout layout;
  layout.width = width;
  layout.height = height;
  layout.global_table = test::color_table(1 << colors_bits);
  // The code size is kept at least 2, since a code size of 1 is rejected as bogus below.
  layout.min_code_size = std::max(colors_bits, 2);
  layout.data = test::pack_codes(test::literal_codes(
      ramp(static_cast<size_t>(width * height), 1 << colors_bits), layout.min_code_size));
  return layout;
}

TEST(GifReaderTest, LiteralImageDecodesToItsIndexesAndColors) {
  const test::GifLayout layout = simple_gif(7, 5, 3);
  const std::vector<uint8_t> bytes = test::build_gif(layout);
  const Decoded indexes = read_gif(bytes, GifRows::Indexes);
  const Decoded colors = read_gif(bytes, GifRows::Colors);
  ASSERT_EQ(indexes.width, 7);
  ASSERT_EQ(indexes.height, 5);
  const std::vector<uint8_t> expected = ramp(35, 8);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      const uint8_t c = expected[size_t(y * 7 + x)];
      ASSERT_EQ(indexes.rows[size_t(y)][size_t(x)], c);
      // Colour rows hold red, green and blue per pixel, in the same order as the table's triples.
      ASSERT_EQ(colors.rows[size_t(y)][size_t(3 * x)], layout.global_table[3u * c]);
      ASSERT_EQ(colors.rows[size_t(y)][size_t(3 * x + 1)], layout.global_table[3u * c + 1]);
      ASSERT_EQ(colors.rows[size_t(y)][size_t(3 * x + 2)], layout.global_table[3u * c + 2]);
    }
  }
}

TEST(GifReaderTest, ExtensionsStrayBytesAndScreenSizeChangeNothing) {
  test::GifLayout plain = simple_gif(6, 3);
  const Decoded reference = read_gif(test::build_gif(plain), GifRows::Colors);
  test::GifLayout with_extras = plain;
  // A graphic-control extension, a comment extension and a stray byte.
  with_extras.before_image = {0x21, 0xf9, 4, 1, 10, 0, 3, 0, 0x21, 0xfe, 2, 'h', 'i', 0, 0x00};
  // The 87a signature reads the same as 89a.
  with_extras.version = "87a";
  std::vector<uint8_t> bytes = test::build_gif(with_extras);
  // Byte 6 is the low byte of the screen width; the decoded width comes from the image descriptor
  // and stays 6.
  bytes[6] = 200;  // the screen is wider than the image
  const Decoded d = read_gif(bytes, GifRows::Colors);
  EXPECT_EQ(d.width, 6);
  EXPECT_EQ(d.rows, reference.rows);
}

// All 256 indexes appear once. Indexes 0 to 15 take the local table's colours, and the rest fall
// back to the global table.
TEST(GifReaderTest, LocalTableOverridesTheGlobalOneOnlyWhereItReaches) {
  test::GifLayout layout;
  layout.width = 256;
  layout.height = 1;
  layout.global_table = test::color_table(256);
  layout.local_table = test::color_table(16, 100);
  layout.min_code_size = 8;
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i)
    all[size_t(i)] = static_cast<uint8_t>(i);
  layout.data = test::pack_codes(test::literal_codes(all, 8));
  const Decoded d = read_gif(test::build_gif(layout), GifRows::Colors);
  for (int i = 0; i < 256; ++i) {
    const std::vector<uint8_t>& table = i < 16 ? layout.local_table : layout.global_table;
    ASSERT_EQ(d.rows[0][size_t(3 * i)], table[size_t(3 * i)]) << i;
  }

  layout.global_table.clear();
  layout.local_table.clear();
  const Decoded black = read_gif(test::build_gif(layout), GifRows::Colors);
  // With no table at all, the 256 pixels come out as 768 zero bytes.
  EXPECT_EQ(black.rows[0], std::vector<uint8_t>(768, 0));
}

TEST(GifReaderTest, InterlacedImagesArriveInDisplayOrder) {
  // File order of the rows of an interlaced image of each height.
  const struct {
    int height;
    // For height 9 the passes give rows 0 and 8, then 4, then 2 and 6, then the odd rows.
    std::vector<int> file_order;
  } cases[] = {
      {1, {0}}, {2, {0, 1}}, {3, {0, 2, 1}}, {5, {0, 4, 2, 1, 3}}, {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    test::GifLayout layout;
    layout.width = 3;
    layout.height = c.height;
    layout.global_table = test::color_table(16);
    layout.min_code_size = 4;
    layout.interlaced = true;
    std::vector<uint8_t> pixels;
    // Each row is filled with its display row number, so the decoded order shows directly.
    for (int display_row : c.file_order) {
      for (int x = 0; x < 3; ++x)
        pixels.push_back(static_cast<uint8_t>(display_row));
    }
    layout.data = test::pack_codes(test::literal_codes(pixels, 4));
    const Decoded d = read_gif(test::build_gif(layout), GifRows::Indexes);
    // Deinterlacing happens inside the reader, so only one pass is reported.
    EXPECT_EQ(d.total_passes, 1);
    for (int y = 0; y < c.height; ++y) {
      EXPECT_EQ(d.rows[size_t(y)], std::vector<uint8_t>(3, static_cast<uint8_t>(y)));
    }
  }
}

TEST(GifReaderTest, LzwCornerCases) {
  // With the default minimum code size of 2, the first table code is 6.
  const int clear = 4, end = 5;
  const struct {
    const char* name;
    std::vector<test::Code> codes;
    std::vector<uint8_t> pixels;
  } cases[] = {
      // Code 6 is the one being defined: previous expansion plus its first byte.
      {"code equal to max_code", {{clear, 3}, {1, 3}, {6, 3}, {end, 3}}, {1, 1, 1}},
      {"clear right after the first code",
       {{clear, 3}, {2, 3}, {clear, 3}, {3, 3}, {end, 3}},
       {2, 3}},
      {"several clears in a row",
       {{clear, 3}, {clear, 3}, {clear, 3}, {1, 3}, {2, 3}, {end, 3}},
       {1, 2}},
      {"table code", {{clear, 3}, {1, 3}, {2, 3}, {6, 3}, {end, 4}}, {1, 2, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::GifLayout layout;
    layout.width = static_cast<int>(c.pixels.size());
    layout.height = 1;
    layout.global_table = test::color_table(4);
    // In the last case, codes 1 and 2 define code 6 as the string 1, 2. The table then reaches 8
    // entries, so the end code is read 4 bits wide.
    layout.data = test::pack_codes(c.codes);
    const Decoded d = read_gif(test::build_gif(layout), GifRows::Indexes);
    EXPECT_EQ(d.rows[0], c.pixels);
  }
}

// A code may take its bits from several short sub-blocks; the data cut at
// any length decodes alike, at every code width up to a full table.
TEST(GifReaderTest, SubBlocksOfAnyLengthAtEveryCodeSize) {
  // A fixed seed makes the pixels the same on every run.
  std::mt19937 random(5);
  for (int min_code_size = 2; min_code_size <= 11; ++min_code_size) {
    // Indexes are bytes, so the colour count is capped at 256 for code sizes 9 to 11.
    const int colors = std::min(1 << min_code_size, 256);
    test::GifLayout layout;
    layout.width = 200;
    layout.height = 150;
    layout.global_table = test::color_table(256);
    layout.min_code_size = min_code_size;
    std::vector<uint8_t> indexes(200 * 150);
    // Runs of repeated pixels make long strings, so the table fills up.
    for (size_t i = 0; i < indexes.size(); ++i) {
      // Every third pixel is random and the next two repeat it, giving runs of three.
      indexes[i] = i % 3 == 0 ? static_cast<uint8_t>(random() % static_cast<unsigned>(colors))
                              : indexes[i - 1];
    }
    const std::vector<test::Code> codes = test::lzw_codes(indexes, min_code_size);
    // The code before the end code must be 12 bits wide, so each size reaches a full table.
    ASSERT_EQ(codes[codes.size() - 2].width, 12) << min_code_size;
    const std::vector<uint8_t> packed = test::pack_codes(codes);
    // Blocks of 1 to 3 bytes split codes across blocks; 254 and 255 are close to the maximum
    // length.
    for (size_t block : {1, 2, 3, 254, 255}) {
      SCOPED_TRACE(testing::Message() << "code size " << min_code_size << ", blocks of " << block);
      layout.data = test::sub_blocks(packed, block);
      // The data already holds its sub-blocks, so build_gif must not cut it again.
      layout.data_as_is = true;
      const Decoded d = read_gif(test::build_gif(layout), GifRows::Indexes);
      std::vector<uint8_t> all;
      for (const auto& row : d.rows)
        all.insert(all.end(), row.begin(), row.end());
      ASSERT_EQ(all, indexes);
    }
  }
}

TEST(GifReaderTest, BadFilesEndWithTheirMessage) {
  const test::GifLayout good = simple_gif(4, 2);
  auto with = [&](auto change) {
    test::GifLayout layout = good;
    change(layout);
    return test::build_gif(layout);
  };
  // The header gives 4 x 2 with no global table, and the ';' trailer follows at once.
  std::vector<uint8_t> trailer_first = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 2, 0, 0, 0, 0, ';'};
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "Not a GIF file\n"},
      {"short header", {'G', 'I', 'F', '8'}, "Not a GIF file\n"},
      {"not GIF", {'P', 'N', 'G', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}, "Not a GIF file\n"},
      {"trailer before an image", trailer_first, "Too few images in GIF file\n"},
      {"code size 1", with([](test::GifLayout& s) { s.min_code_size = 1; }), "Bogus codesize 1\n"},
      {"code size 12", with([](test::GifLayout& s) { s.min_code_size = 12; }),
       "Bogus codesize 12\n"},
      {"end code one pixel early", with([](test::GifLayout& s) {
         // Seven pixels followed by the end code, for a 4 x 2 image that needs eight.
         s.data = test::pack_codes(test::literal_codes(ramp(7, 4), 2));
       }),
       "Premature end of GIF image\n"},
      // Eight 3-bit codes fill three bytes exactly: no padding bits to misread.
      {"data blocks end one pixel early", with([](test::GifLayout& s) {
         s.width = 3;
         // Five pixels for a 3 x 2 image, with no end code.
         s.data = test::pack_codes(test::literal_codes(ramp(5, 4), 2, false));
       }),
       "Premature end of GIF image\n"},
      {"no data at all", with([](test::GifLayout& s) { s.data.clear(); }),
       "Premature end of GIF image\n"},
      {"end code where the first code belongs", with([](test::GifLayout& s) {
         s.width = s.height = 1;
         // A clear followed directly by the end code, with no pixel at all.
         s.data = test::pack_codes({{4, 3}, {5, 3}});
       }),
       "Premature end of GIF image\n"},
      {"end code after a clear", with([](test::GifLayout& s) {
         // One pixel, a second clear, then the end code.
         s.data = test::pack_codes({{4, 3}, {1, 3}, {4, 3}, {5, 3}});
       }),
       "Premature end of GIF image\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_error(c.bytes), c.message);
  }
}

// The colour map lives in the run's memory: no pointer to it survives the run.
TEST(GifReaderTest, ColormapDoesNotOutliveTheRun) {
  const std::vector<uint8_t> good = test::build_gif(simple_gif(4, 2));
  read_gif(good, GifRows::Colors);
  // After a successful run the reader leaves no colour map behind.
  EXPECT_EQ(gif_colormap(), nullptr);
  // Cutting the last 6 bytes ends the file before the image data is done, which gives the EOF
  // message rather than the image one.
  std::vector<uint8_t> cut(good.begin(), good.end() - 6);
  EXPECT_EQ(read_error(cut), "Premature EOF in GIF file\n");
  EXPECT_EQ(gif_colormap(), nullptr);
}

// An interlaced image is held whole; a few bytes claiming 32767 x 32767
// are refused before that memory is taken.
TEST(GifReaderTest, InterlacedImageTooLargeForItsDataIsRefusedAtOnce) {
  test::GifLayout layout = simple_gif(4, 2);
  // The header claims 32767 x 32767 while the data stays that of a 4 x 2 image.
  layout.width = layout.height = 32767;
  layout.interlaced = true;
  CompressRun run;
  j_c_defaults(&run.cinfo);
  const test::MemoryStream input(test::build_gif(layout));
  run.cinfo.input_file = input.get();
  jselrgif(&run.cinfo, GifRows::Colors);
  try {
    run.cinfo.methods->input_init(&run.cinfo);
    // Reached only if input_init accepts the file.
    ADD_FAILURE() << "accepted";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Premature end of GIF image\n");
  }
}

TEST(GifReaderTest, EveryTruncationFailsCleanlyOrDeliversTheImage) {
  for (bool interlaced : {false, true}) {
    test::GifLayout layout = simple_gif(9, 7, 4);
    layout.interlaced = interlaced;
    layout.before_image = {0x21, 0xf9, 4, 1, 10, 0, 3, 0};
    layout.local_table = test::color_table(4);
    const std::vector<uint8_t> bytes = test::build_gif(layout);
    const Decoded full = read_gif(bytes, GifRows::Colors);
    // Every prefix from 0 bytes up to one byte short of the whole file is tried.
    for (size_t n = 0; n < bytes.size(); ++n) {
      SCOPED_TRACE(n);
      const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
      try {
        // A cut may still decode fully, for example when only trailing bytes are lost; the rows
        // must then match the whole file's.
        EXPECT_EQ(read_gif(cut, GifRows::Colors).rows, full.rows);
      } catch (const FatalError& e) {
        const std::string m = e.what();
        // Fewer than 6 bytes cannot hold the signature and version.
        if (n < 6) {
          EXPECT_EQ(m, "Not a GIF file\n");
        } else {
          EXPECT_TRUE(m == "Premature EOF in GIF file\n" || m == "Premature end of GIF image\n")
              << m;
        }
      }
    }
  }
}

TEST(GifReaderTest, CorruptCodesStayInsideTheTables) {
  // Codes far beyond the table and a loop through stale entries.
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    test::GifLayout layout;
    layout.width = 40;
    layout.height = 30;
    // Code sizes cycle from 2 to 11 across the rounds.
    layout.min_code_size = 2 + round % 10;
    layout.global_table = test::color_table(256);
    std::vector<uint8_t> noise(600);
    for (auto& b : noise)
      b = static_cast<uint8_t>(random());
    // The noise is cut into valid sub-blocks by build_gif, so only the codes themselves are
    // random.
    layout.data = noise;
    const std::vector<uint8_t> bytes = test::build_gif(layout);
    try {
      // A round may decode without error; only the message of a failure is fixed.
      read_gif(bytes, GifRows::Colors);
    } catch (const FatalError& e) {
      EXPECT_EQ(std::string(e.what()), "Premature end of GIF image\n");
    }
  }
}

// Files of other encoders decode; every kept malformed input ends with the
// message the data folder's table gives it.
TEST(GifReaderTest, KeptFilesReplay) {
  const std::filesystem::path data = std::filesystem::path(PV_TEST_DATA) / "gif";
  int decoded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    if (entry.path().extension() != ".gif") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<uint8_t> bytes = test::read_file(entry.path());
    const Decoded d = read_gif(bytes, GifRows::Colors);
    // Bytes 6 and 7 are the screen width in the file's header.
    EXPECT_EQ(d.width, bytes[6] | bytes[7] << 8);
    ++decoded;
  }
  EXPECT_GE(decoded, 3);
  // Maps each kept malformed file, named relative to the data folder, to the message its table
  // gives.
  const std::map<std::string, std::string> messages = test::kept_bad_inputs(PV_TEST_DATA);
  int failed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data / "malformed")) {
    const std::string name = "gif/malformed/" + entry.path().filename().string();
    SCOPED_TRACE(name);
    const auto listed = messages.find(name);
    ASSERT_NE(listed, messages.end()) << "not in tests/data/README.md";
    EXPECT_EQ(read_error(test::read_file(entry.path())), listed->second);
    ++failed;
  }
  EXPECT_GE(failed, 6);
}

class GifViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_program_state();
    options().Use_8bitBm = 1;  // as the open path sets it around a GIF load
  }
  // The state is reset again so later tests start clean.
  void TearDown() override { test::reset_program_state(); }

  void view(const std::vector<uint8_t>& bytes) {
    const auto path = dir.path() / "in.gif";
    test::write_file(path, bytes);
    view_gif(path.c_str());
  }

  test::ScratchDir dir;
  test::RecordingHost recorder;
  // Declared after recorder, so scoped is built after it and destroyed before it.
  ScopedHost scoped{recorder};
};

TEST_F(GifViewTest, PictureKeepsTheFilesIndexesAndA256EntryTable) {
  test::GifLayout layout;
  layout.width = 5;
  layout.height = 3;
  layout.global_table = test::color_table(16);
  layout.min_code_size = 4;
  layout.interlaced = true;
  const std::vector<uint8_t> pixels = ramp(15, 16);
  layout.data = test::pack_codes(test::literal_codes(pixels, 4));
  view(test::build_gif(layout));

  const Picture& p = current_picture();
  ASSERT_EQ(p.pDibInfo->bmiHeader.biBitCount, 8);
  // The width 5 pads to 8.
  EXPECT_EQ(p.bmWidth, 8);
  for (int k = 0; k < 256; ++k) {
    const RGBQUAD q = p.pDibInfo->bmiColors[k];
    if (k < 16) {
      EXPECT_EQ(q.rgbRed, layout.global_table[size_t(3 * k)]);
      EXPECT_EQ(q.rgbGreen, layout.global_table[size_t(3 * k + 1)]);
      EXPECT_EQ(q.rgbBlue, layout.global_table[size_t(3 * k + 2)]);
    } else {
      // Entries past the file's 16 colours are black.
      EXPECT_TRUE(q.rgbRed == 0 && q.rgbGreen == 0 && q.rgbBlue == 0) << k;
    }
  }
  // Interlaced rows 0, 2, 1 in the file: display row 1 is the file's third.
  const int file_row_of[] = {0, 2, 1};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(p.row(y)[x], pixels[size_t(file_row_of[y] * 5 + x)]);
    }
    // Padding bytes 5 to 7 are zero in each row.
    for (int x = 5; x < 8; ++x)
      EXPECT_EQ(p.row(y)[x], 0);
  }
  // The first caption shows 0%, and no caption names a pass, in line with the reader's single
  // pass.
  EXPECT_EQ(recorder.captions.front(), "Picvane - test.jpg: 0%");
  for (const auto& caption : recorder.captions)
    EXPECT_EQ(caption.find("Pass"), std::string::npos);
}

TEST_F(GifViewTest, OpeningAGifOnTrueColorMakesAnEightBitPictureAndKeepsTheOption) {
  options().Use_8bitBm = 0;
  // A 24-bit display with the 8-bit option off.
  display().nColors = colors_of_display(1, 24);
  const auto path = dir.path() / "in.gif";
  test::write_file(path, test::build_gif(simple_gif(6, 2)));
  load_picture(PictureFormat::Gif, path.string(), false, nullptr);
  EXPECT_EQ(current_picture().pDibInfo->bmiHeader.biBitCount, 8);
  EXPECT_EQ(current_picture().image_loaded, 1);
  // The load leaves Use_8bitBm as it found it, and the throwing load below does too.
  EXPECT_EQ(options().Use_8bitBm, 0);

  EXPECT_THROW(
      load_picture(PictureFormat::Gif, (dir.path() / "missing.gif").string(), false, nullptr),
      FatalError);
  EXPECT_EQ(options().Use_8bitBm, 0);
}

TEST_F(GifViewTest, MissingFileCannotBeOpened) {
  try {
    view_gif((dir.path() / "missing.gif").c_str());
    ADD_FAILURE() << "shown";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Could not open file\n");
  }
}

// Writer side.

Picture make_8bit_picture(int32_t width, int32_t height, const std::vector<uint8_t>& pixels) {
  Picture p = test::blank_picture(width, height, 8);
  for (int k = 0; k < 256; ++k) {
    // Red is 255 - k, so entry 7 has red 248, as the one-pixel test checks.
    p.pDibInfo->bmiColors[k] = RGBQUAD{uint8_t(k / 3), uint8_t(k), uint8_t(255 - k), 0};
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x)
      p.row(y)[x] = pixels[size_t(y * width + x)];
  }
  return p;
}

std::vector<uint8_t> save_gif(const Picture& p) {
  test::ScratchDir dir;
  const auto path = dir.path() / "out.gif";
  FILE* f = std::fopen(path.c_str(), "wb");
  // save2gif gets its own duplicate descriptor, so the stream f stays valid for fclose whatever
  // happens to the one passed in.
  save2gif(p, dup(fileno(f)));
  std::fclose(f);
  return test::read_file(path);
}

TEST(GifWriterTest, OnePixelPictureBytes) {
  const Picture p = make_8bit_picture(1, 1, {5});
  const std::vector<uint8_t> file = save_gif(p);
  // 13 header bytes, a 768-byte table, a 10-byte descriptor, the code size byte, and 7 bytes of
  // block length, four data bytes, terminator and trailer.
  ASSERT_EQ(file.size(), 13u + 768 + 10 + 1 + 7);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
  // 0x80 flags the table, 0x70 sets resolution 8, and size field 7 means 2^8 entries.
  EXPECT_EQ(file[10], 0xf7);             // global table of 256, resolution 8
  EXPECT_EQ(file[13 + 3 * 7], 255 - 7);  // red of entry 7
  EXPECT_EQ(file[13 + 768 + 10], 8);     // minimum code size
  const std::vector<uint8_t> tail(file.end() - 7, file.end());
  // The four data bytes hold clear 256, index 5 and end 257, each 9 bits wide: 0x100 | 5 << 9 |
  // 257 << 18 gives 00 0B 04 04.
  EXPECT_EQ(tail, (std::vector<uint8_t>{0x04, 0x00, 0x0B, 0x04, 0x04, 0x00, 0x3B}));
}

// Sub-block lengths of the image data that starts at `at`.
std::vector<int> block_lengths(const std::vector<uint8_t>& file, size_t at) {
  std::vector<int> lengths;
  while (at < file.size() && file[at] != 0) {
    lengths.push_back(file[at]);
    at += file[at] + 1u;
  }
  return lengths;
}

TEST(GifWriterTest, WhatWeWriteReadsBackExactly) {
  std::mt19937 random(3);
  const struct {
    const char* name;
    int width;
    int height;
    int modulo;  // index range: noise fills the code table many times over
  } cases[] = {{"noise", 301, 211, 256}, {"few colours", 97, 80, 3}, {"one colour", 33, 9, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pixels(size_t(c.width * c.height));
    for (auto& v : pixels)
      v = static_cast<uint8_t>(random() % unsigned(c.modulo));
    const std::vector<uint8_t> file = save_gif(make_8bit_picture(c.width, c.height, pixels));
    const Decoded d = read_gif(file, GifRows::Indexes);
    ASSERT_EQ(d.width, c.width);
    ASSERT_EQ(d.height, c.height);
    for (int y = 0; y < c.height; ++y) {
      ASSERT_EQ(d.rows[size_t(y)], std::vector<uint8_t>(pixels.begin() + y * c.width,
                                                        pixels.begin() + (y + 1) * c.width));
    }
    // The data starts after 13 header bytes, 768 table bytes, the 10-byte descriptor and the code
    // size byte.
    const std::vector<int> lengths = block_lengths(file, 13 + 768 + 11);
    ASSERT_FALSE(lengths.empty());
    // Every block but the last must be full.
    for (size_t i = 0; i + 1 < lengths.size(); ++i)
      EXPECT_EQ(lengths[i], 255);
    EXPECT_LE(lengths.back(), 255);
  }
}

struct WriterRun {
  DecompressRun run;
  test::ScratchDir dir;
  FILE* file = nullptr;

  explicit WriterRun(COLOR_SPACE space, int32_t width = 640, int32_t height = 480) {
    j_d_defaults(&run.cinfo, true);
    run.cinfo.out_color_space = space;
    run.cinfo.image_width = width;
    run.cinfo.image_height = height;
    run.cinfo.data_precision = 8;
    file = std::fopen((dir.path() / "w.gif").c_str(), "wb");
    run.cinfo.output_file = file;
  }
  ~WriterRun() {
    if (file != nullptr) std::fclose(file);
  }
  // Closes the file first so its bytes are flushed, and clears the pointer so the destructor does
  // not close it again.
  std::vector<uint8_t> bytes() {
    std::fclose(file);
    file = nullptr;
    return test::read_file(dir.path() / "w.gif");
  }
};

TEST(GifWriterTest, HeaderFollowsTheColorMap) {
  uint8_t red[3] = {10, 20, 30}, green[3] = {11, 21, 31}, blue[3] = {12, 22, 32};
  JSAMPROW map[3] = {red, green, blue};
  const struct {
    int colors;
    uint8_t flags;
    size_t table_entries;
    uint8_t min_code_size;
  } cases[] = {{2, 0x80, 2, 2}, {3, 0x91, 4, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colors);
    WriterRun w(CS_RGB);
    jselwgif(&w.run.cinfo);
    w.run.cinfo.final_out_comps = 1;
    w.run.cinfo.methods->output_init(&w.run.cinfo);
    w.run.cinfo.methods->put_color_map(&w.run.cinfo, static_cast<int16_t>(c.colors), map);
    w.run.cinfo.methods->output_term(&w.run.cinfo);
    const std::vector<uint8_t> f = w.bytes();
    EXPECT_EQ((std::vector<uint8_t>(f.begin() + 6, f.begin() + 10)),
              (std::vector<uint8_t>{0x80, 0x02, 0xE0, 0x01}));
    EXPECT_EQ(f[10], c.flags);
    for (size_t i = 0; i < c.table_entries; ++i) {
      const bool used = i < size_t(c.colors);
      // Table slots past the used colours are written as zero.
      EXPECT_EQ(f[13 + 3 * i], used ? red[i] : 0);
      EXPECT_EQ(f[15 + 3 * i], used ? blue[i] : 0);
    }
    const size_t x = 13 + 3 * c.table_entries;
    EXPECT_EQ(f[x], ',');
    EXPECT_EQ((std::vector<uint8_t>(f.begin() + long(x) + 5, f.begin() + long(x) + 9)),
              (std::vector<uint8_t>{0x80, 0x02, 0xE0, 0x01}));
    // The minimum code size sits one byte after the descriptor's 10 bytes.
    EXPECT_EQ(f[x + 10], c.min_code_size);
  }
}

TEST(GifWriterTest, UnquantizedGreyGetsTheGreyRampAndRowsAreCoded) {
  WriterRun w(CS_GRAYSCALE, 3, 2);
  jselwgif(&w.run.cinfo);
  // Greyscale output needs no quantization.
  EXPECT_EQ(w.run.cinfo.quantize_colors, 0);
  w.run.cinfo.final_out_comps = 1;
  w.run.cinfo.methods->output_init(&w.run.cinfo);
  uint8_t row0[3] = {0, 128, 255}, row1[3] = {7, 7, 7};
  JSAMPROW rows[2] = {row0, row1};
  JSAMPARRAY component = rows;
  // One row array per component; greyscale has a single component.
  w.run.cinfo.methods->put_pixel_rows(&w.run.cinfo, 2, &component);
  w.run.cinfo.methods->output_term(&w.run.cinfo);
  const std::vector<uint8_t> f = w.bytes();
  for (int i = 0; i < 256; ++i) {
    // Without a colour map, entry i is the grey (i, i, i).
    ASSERT_TRUE(f[13 + 3 * i] == i && f[14 + 3 * i] == i && f[15 + 3 * i] == i) << i;
  }
  const Decoded d = read_gif(f, GifRows::Indexes);
  EXPECT_EQ(d.rows, (std::vector<std::vector<uint8_t>>{{0, 128, 255}, {7, 7, 7}}));
}

TEST(GifWriterTest, SelectorForcesQuantizationAndChecksItsInput) {
  {
    WriterRun w(CS_RGB);
    // For RGB the selector turns quantization on and clamps the 300 requested colours to 256.
    w.run.cinfo.desired_number_of_colors = 300;
    jselwgif(&w.run.cinfo);
    EXPECT_EQ(w.run.cinfo.quantize_colors, 1);
    EXPECT_EQ(w.run.cinfo.desired_number_of_colors, 256);
  }
  const struct {
    const char* name;
    COLOR_SPACE space;
    int16_t comps;
    int16_t colors;
    const char* message;
  } cases[] = {
      {"CMYK", CS_CMYK, 1, 256, "GIF output must be grayscale or RGB\n"},
      {"three components", CS_RGB, 3, 256, "GIF output got confused\n"},
      {"too many colours", CS_RGB, 1, 257, "GIF can only handle 256 colors\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriterRun w(c.space);
    // The zero map is long enough for the 257-colour case.
    uint8_t zeros[300] = {};
    JSAMPROW map[3] = {zeros, zeros, zeros};
    try {
      jselwgif(&w.run.cinfo);
      w.run.cinfo.final_out_comps = c.comps;
      w.run.cinfo.methods->output_init(&w.run.cinfo);
      // The error may come from jselwgif, output_init or put_color_map; reaching the next line
      // means none of them threw.
      w.run.cinfo.methods->put_color_map(&w.run.cinfo, c.colors, map);
      ADD_FAILURE() << "written";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(GifWriterTest, FullDiskIsAWriteError) {
  const Picture p = make_8bit_picture(300, 300, std::vector<uint8_t>(90000, 9));
  try {
    // The writer reports the failed write by throwing, where save2bmp shows a message box instead.
    save2gif(p, open("/dev/full", O_WRONLY));
    ADD_FAILURE() << "written";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Output file write error\n");
  }
}

}  // namespace
}  // namespace pv
