/*
 * Tests make_DIB's decoding of JPEG files into the current Picture, checking pixel layout,
 * palettes and error messages against a direct libjpeg decode of the same bytes. Each test resets
 * program state, sets the display depth with use_display, writes an encoded file into a scratch
 * directory and calls make_DIB. A RecordingHost installed through ScopedHost collects message
 * boxes, window captions and polls, so tests check what the user would see. Failure tests rewrite
 * the start-of-frame header to declare other sizes and run the costliest decodes under
 * test::run_bounded, where an empty outcome means the decode ended as expected within its limits.
 */
#include "picture/jpeg_decode.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <set>

extern "C" {
#include <jpeglib.h>
}

#include "core/options.h"
#include "io/picture_io.h"
#include "jpeghost/errors.h"
#include "picture/picture.h"
#include "picture/progress.h"
#include "support/bounded.h"
#include "support/support.h"

namespace pv {
namespace {

// Display depths of 4, 8 and 24 bits, chosen by use_display.
enum class Screen { Colors16, Colors256, TrueColor };

class JpegDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_program_state(); }
  void TearDown() override {
    fail_allocation_after(-1);
    test::reset_program_state();
  }

  // Sets a single plane of the chosen bit depth and derives the colour count from the two through
  // colors_of_display.
  static void use_display(Screen screen) {
    const int16_t bits = screen == Screen::Colors16 ? 4 : screen == Screen::Colors256 ? 8 : 24;
    display().nPlanes = 1;
    display().nBitsPixel = bits;
    display().nColors = colors_of_display(1, bits);
  }

  std::string make_file(int width, int height, test::JpegKind kind, bool progressive = false) {
    // Rgb has 3 components, Grey 1, and anything else (Cmyk) 4, matching the test pattern to the
    // encoder.
    const int components = kind == test::JpegKind::Rgb ? 3 : kind == test::JpegKind::Grey ? 1 : 4;
    // Always the same name, so each call replaces the file written by the previous one.
    const auto path = dir.path() / "in.jpg";
    test::write_file(
        path, test::encode_jpeg(width, height, kind, test::pattern(width, height, components),
                                progressive));
    return path.string();
  }

  // Decodes with libjpeg directly: the samples the picture must hold.
  static std::vector<uint8_t> reference(const std::string& file, J_COLOR_SPACE space) {
    // Uses libjpeg's standard error handler, not the program's, so the reference decode does not
    // pass through the code under test.
    jpeg_decompress_struct d{};
    jpeg_error_mgr errors{};
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    FILE* f = std::fopen(file.c_str(), "rb");
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = space;
    jpeg_start_decompress(&d);
    // Rows are packed with no padding, top row first: a 13-pixel grey file has a stride of 13, an
    // RGB one of 39.
    const size_t stride = size_t{d.output_width} * static_cast<size_t>(d.output_components);
    std::vector<uint8_t> samples(stride * d.output_height);
    while (d.output_scanline < d.output_height) {
      // output_scanline grows by one per jpeg_read_scanlines call, so each row lands at its own
      // offset.
      JSAMPROW row = samples.data() + d.output_scanline * stride;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return samples;
  }

  test::ScratchDir dir;
  test::RecordingHost recorder;
  ScopedHost scoped{recorder};
};

TEST_F(JpegDecodeTest, GreyFileOnA256ColorDisplayKeepsLevelsWithTheGreyRamp) {
  use_display(Screen::Colors256);
  const std::string file = make_file(13, 7, test::JpegKind::Grey);
  make_DIB(file.c_str(), 1, 1);
  const Picture& p = current_picture();
  // A grey file on an 8-bit display keeps 8 bits per pixel, with palette entry k equal to grey
  // level k.
  ASSERT_EQ(p.pDibInfo->bmiHeader.biBitCount, 8);
  for (int k = 0; k < 256; ++k) {
    const RGBQUAD q = p.pDibInfo->bmiColors[k];
    ASSERT_TRUE(q.rgbBlue == k && q.rgbGreen == k && q.rgbRed == k && q.rgbReserved == 0) << k;
  }
  const std::vector<uint8_t> grey = reference(file, JCS_GRAYSCALE);
  for (int y = 0; y < 7; ++y) {
    // Rows are padded to a multiple of 4 bytes: 13 pixels make 16 bytes, and bytes 13 to 15 must
    // be zero.
    for (int x = 0; x < 13; ++x)
      ASSERT_EQ(p.row(y)[x], grey[size_t(y * 13 + x)]);
    for (int x = 13; x < 16; ++x)
      ASSERT_EQ(p.row(y)[x], 0) << "padding";
  }
}

TEST_F(JpegDecodeTest, GreyFileInTrueColorGivesEqualTriples) {
  use_display(Screen::TrueColor);
  const std::string file = make_file(3, 5, test::JpegKind::Grey);
  make_DIB(file.c_str(), 1, 1);
  const Picture& p = current_picture();
  ASSERT_EQ(p.pDibInfo->bmiHeader.biBitCount, 24);
  // Three pixels of 3 bytes make a 9-byte row, padded to 12, so bmWidth reads 4 and the image size
  // is 12 * 5 = 60 bytes.
  EXPECT_EQ(p.bmWidth, 4);
  EXPECT_EQ(p.pDibInfo->bmiHeader.biSizeImage, 4u * 3 * 5);
  const std::vector<uint8_t> grey = reference(file, JCS_GRAYSCALE);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 3; ++x) {
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(p.row(y)[3 * x + c], grey[size_t(y * 3 + x)]);
    }
    for (int b = 9; b < 12; ++b)
      ASSERT_EQ(p.row(y)[b], 0) << "padding";
  }
}

TEST_F(JpegDecodeTest, ColorFileInTrueColorIsStoredBlueGreenRedBottomUp) {
  use_display(Screen::TrueColor);
  // Widths around the pairs that rows are swapped in, and an odd one.
  for (const int width : {1, 2, 3, 4, 5, 21}) {
    SCOPED_TRACE(width);
    const std::string file = make_file(width, 9, test::JpegKind::Rgb, true);
    make_DIB(file.c_str(), 1, 1);
    const Picture& p = current_picture();
    const std::vector<uint8_t> rgb = reference(file, JCS_RGB);
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < width; ++x) {
        // The picture stores blue, green, red, while the reference holds red, green, blue, hence
        // the reversed indices.
        const uint8_t* px = p.row(y) + 3 * x;
        const size_t at = size_t(y * width + x) * 3;
        ASSERT_EQ(px[0], rgb[at + 2]);
        ASSERT_EQ(px[1], rgb[at + 1]);
        ASSERT_EQ(px[2], rgb[at]);
      }
      // Padding runs from the end of the pixels to bmWidth * 3 bytes and must be zero.
      for (int b = width * 3; b < p.bmWidth * 3; ++b)
        ASSERT_EQ(p.row(y)[b], 0) << "padding";
    }
    if (width == 21) {
      // For the 21-pixel width the pixel buffer's size is pinned: 25 * 3 bytes for each of the 9
      // rows.
      EXPECT_EQ(p.hpixels.size(), size_t(25) * 9 * 3);
    }
  }
}

TEST_F(JpegDecodeTest, RowsWiderThanOneMemoryChunkDecode) {
  use_display(Screen::TrueColor);
  // 22000 pixels of 3 samples make a row of 66000 samples, more than one memory chunk, per the
  // test name.
  const std::string file = make_file(22000, 3, test::JpegKind::Rgb);  // 66000 samples a row
  make_DIB(file.c_str(), 1, 1);
  const Picture& p = current_picture();
  const std::vector<uint8_t> rgb = reference(file, JCS_RGB);
  // The first, a middle and the last pixel of the last row; blue and red are swapped as in the
  // other colour tests.
  for (int x : {0, 12345, 21999}) {
    const size_t at = size_t(2 * 22000 + x) * 3;
    EXPECT_EQ(p.row(2)[3 * x], rgb[at + 2]);
    EXPECT_EQ(p.row(2)[3 * x + 2], rgb[at]);
  }
}

TEST_F(JpegDecodeTest, QuantizedPicturesUseAtMostTheDisplaysColors) {
  const struct {
    const char* name;
    Screen screen;
    int16_t use_8bit;
    int colors;
  } cases[] = {
      {"16-colour display", Screen::Colors16, 0, 16},
      {"256-colour display", Screen::Colors256, 0, 256},
      {"8-bit pictures on true colour", Screen::TrueColor, 1, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset per case, since each case changes the display and Use_8bitBm.
    test::reset_program_state();
    use_display(c.screen);
    // Use_8bitBm forces 8-bit pictures on a true colour display, as the third case shows.
    options().Use_8bitBm = c.use_8bit;
    const std::string file = make_file(40, 30, test::JpegKind::Rgb);
    make_DIB(file.c_str(), 1, 1);
    const Picture& p = current_picture();
    ASSERT_EQ(p.pDibInfo->bmiHeader.biBitCount, 8);
    std::set<int> used;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x)
        used.insert(p.row(y)[x]);
    }
    // The largest index used stays below the display's colour count, e.g. under 16 on a 16-colour
    // display.
    EXPECT_LT(*used.rbegin(), c.colors);
    // Palette entries past the colour count stay black.
    for (int k = c.colors; k < 256; ++k) {
      const RGBQUAD q = p.pDibInfo->bmiColors[k];
      ASSERT_TRUE(q.rgbBlue == 0 && q.rgbGreen == 0 && q.rgbRed == 0) << "entry " << k;
    }
  }
}

TEST_F(JpegDecodeTest, CmykComponentsAreStoredAsRedGreenBlueUnconverted) {
  use_display(Screen::TrueColor);
  const std::string file = make_file(6, 4, test::JpegKind::Cmyk);
  make_DIB(file.c_str(), 1, 1);
  const Picture& p = current_picture();
  const std::vector<uint8_t> cmyk = reference(file, JCS_CMYK);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const size_t at = size_t(y * 6 + x) * 4;
      const uint8_t* px = p.row(y) + 3 * x;
      // Cyan lands in red, magenta in green and yellow in blue, with no conversion, and the fourth
      // component is not stored.
      ASSERT_EQ(px[2], cmyk[at]);
      ASSERT_EQ(px[1], cmyk[at + 1]);
      ASSERT_EQ(px[0], cmyk[at + 2]);
    }
  }

  // Quantized, the first three rows of the library's map become the table.
  test::reset_program_state();
  use_display(Screen::Colors256);
  make_DIB(file.c_str(), 1, 1);
  ASSERT_EQ(current_picture().pDibInfo->bmiHeader.biBitCount, 8);
  const RGBQUAD last = current_picture().pDibInfo->bmiColors[255];
  // Entry 255 of the table must come out white.
  EXPECT_TRUE(last.rgbRed == 255 && last.rgbGreen == 255 && last.rgbBlue == 255);
}

TEST_F(JpegDecodeTest, ProgressShowsPassesOnlyWhenThereIsMoreThanOne) {
  // The name shown in captions comes from the host, not from the file path.
  recorder.name = "a.jpg";
  use_display(Screen::Colors256);  // two-pass quantization: two passes
  const std::string file = make_file(16, 64, test::JpegKind::Rgb);
  make_DIB(file.c_str(), 1, 1);
  ASSERT_FALSE(recorder.captions.empty());
  // Captions read "Picvane - name: Pass p/n pct%" when there is more than one pass.
  EXPECT_EQ(recorder.captions.front(), "Picvane - a.jpg: Pass 1/2 0%");
  EXPECT_NE(std::find(recorder.captions.begin(), recorder.captions.end(),
                      "Picvane - a.jpg: Pass 2/2 50%"),
            recorder.captions.end());
  // One poll for each caption update, each with the rule that stops a slide show and a batch.
  EXPECT_EQ(recorder.polls.size(), recorder.captions.size());
  EXPECT_EQ(recorder.polls.front(), ClickRule::StopsSlideShowAndBatch);
  EXPECT_EQ(recorder.runs_ended, 1);

  recorder.captions.clear();
  test::reset_program_state();
  // A true colour display needs one pass, so no caption mentions a pass.
  use_display(Screen::TrueColor);
  make_DIB(file.c_str(), 1, 1);
  ASSERT_FALSE(recorder.captions.empty());
  EXPECT_EQ(recorder.captions.front(), "Picvane - a.jpg: 0%");
  for (const std::string& caption : recorder.captions) {
    EXPECT_EQ(caption.find("Pass"), std::string::npos) << caption;
  }
}

TEST(ProgressCaptionTest, PercentIsTruncated) {
  // Arguments run name, pass index, pass count, done, total: 1 of 3 is 33.3%, truncated to 33.
  // Pass index 1 of 3 shows as "Pass 2/3", and 2 of 3 truncates to 66%. A total of 0 shows 0% with
  // no division, and a pass count of 0 leaves out the pass text.
  EXPECT_EQ(progress_caption("x.jpg", 0, 1, 1, 3), "Picvane - x.jpg: 33%");
  EXPECT_EQ(progress_caption("x.jpg", 1, 3, 2, 3), "Picvane - x.jpg: Pass 2/3 66%");
  EXPECT_EQ(progress_caption("x.jpg", 0, 0, 5, 0), "Picvane - x.jpg: 0%");
}

TEST_F(JpegDecodeTest, BadFilesEndTheRunWithTheLibrarysMessage) {
  const std::vector<uint8_t> good =
      test::encode_jpeg(8, 8, test::JpegKind::Rgb, test::pattern(8, 8, 3));
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
    size_t warnings;
  } cases[] = {
      {"not a JPEG", {'B', 'M', 0, 0, 0, 0}, "Not a JPEG file: starts with 0x42 0x4d\n", 0},
      {"empty", {}, "Empty input file\n", 0},
      {"start of image only", {0xff, 0xd8}, "JPEG datastream contains no image\n", 1},
      {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 100),
       "JPEG datastream contains no image\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so the box count belongs to this case alone.
    recorder.boxes.clear();
    const auto path = dir.path() / "bad.jpg";
    test::write_file(path, c.bytes);
    try {
      make_DIB(path.c_str(), 1, 1);
      ADD_FAILURE() << "decoded";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    ASSERT_EQ(recorder.boxes.size(), c.warnings);
    if (c.warnings > 0) {
      EXPECT_EQ(recorder.boxes[0].text, "Premature end of JPEG file\n");
    }
    test::reset_program_state();
  }
  try {
    // A path that does not exist ends the run with its own message.
    make_DIB((dir.path() / "missing.jpg").c_str(), 1, 1);
    ADD_FAILURE() << "decoded";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Could not open file\n");
  }
}

// The declared size is checked as soon as the header is read, before the
// library sets up its buffers for the whole image.
TEST_F(JpegDecodeTest, OversizedFileIsRefusedRightAfterItsHeader) {
  std::vector<uint8_t> bytes =
      test::encode_jpeg(8, 8, test::JpegKind::Rgb, test::pattern(8, 8, 3), true);
  // Finds the progressive start-of-frame marker, present because the file was encoded progressive.
  size_t sof = 0;
  while (!(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC2))
    ++sof;
  for (const auto& [width, height] :
       {std::pair{40000, 16}, std::pair{16, 40000}, std::pair{65500, 65500}}) {
    SCOPED_TRACE(width);
    // Start of frame: marker, length, precision, then height and width.
    bytes[sof + 5] = static_cast<uint8_t>(height >> 8);
    bytes[sof + 6] = static_cast<uint8_t>(height & 0xFF);
    bytes[sof + 7] = static_cast<uint8_t>(width >> 8);
    bytes[sof + 8] = static_cast<uint8_t>(width & 0xFF);
    const auto path = dir.path() / "huge.jpg";
    test::write_file(path, bytes);
    recorder.boxes.clear();
    recorder.captions.clear();
    try {
      make_DIB(path.c_str(), 1, 1);
      ADD_FAILURE() << "decoded";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), "Image too large for this implementation\n");
    }
    // No box and no caption: the run ends before any progress is shown.
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_TRUE(recorder.captions.empty());
  }
}

// A few hundred bytes declaring a picture of the largest size cannot code
// even a small part of it: the run ends as a cut file does, before the
// picture's gigabytes are taken.
TEST_F(JpegDecodeTest, BytesThatCannotCodeTheDeclaredSizeEndTheRunSmall) {
  for (const auto kind : {test::JpegKind::Rgb, test::JpegKind::Grey}) {
    std::vector<uint8_t> bytes =
        test::encode_jpeg(8, 8, kind, test::pattern(8, 8, kind == test::JpegKind::Rgb ? 3 : 1));
    size_t sof = 0;
    // Finds the baseline start-of-frame marker written by a non-progressive encode.
    while (!(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC0))
      ++sof;
    // Start of frame: marker, length, precision, then height and width.
    for (size_t at : {sof + 5, sof + 7}) {
      // 0x7F then 0xFF declares 32767 for each side.
      bytes[at] = 0x7F;
      bytes[at + 1] = 0xFF;
    }
    const auto path = dir.path() / "claims.jpg";
    test::write_file(path, bytes);
    // run_bounded gives an empty string when the lambda returns true within the limits; the lambda
    // returns true only for the expected error with no box shown.
    const std::string outcome = test::run_bounded(
        [&] {
          try {
            make_DIB(path.c_str(), 1, 1);
          } catch (const FatalError& e) {
            return std::string(e.what()) == "Premature end of JPEG file\n" &&
                   recorder.boxes.empty();
          }
          return false;
        },
        {30, 256});
    EXPECT_EQ(outcome, "");
  }
}

// Start of frame: marker, length, precision, then height and width.
void declare_size(std::vector<uint8_t>& bytes, int width, int height) {
  size_t sof = 0;
  while (!(bytes[sof] == 0xFF && (bytes[sof + 1] == 0xC0 || bytes[sof + 1] == 0xC2 ||
                                  bytes[sof + 1] == 0xC9 || bytes[sof + 1] == 0xCA)))
    ++sof;
  bytes[sof + 5] = static_cast<uint8_t>(height >> 8);
  bytes[sof + 6] = static_cast<uint8_t>(height & 0xFF);
  bytes[sof + 7] = static_cast<uint8_t>(width >> 8);
  bytes[sof + 8] = static_cast<uint8_t>(width & 0xFF);
}

// Above half a million blocks a picture needs two bytes of its file per
// block, whatever its coding: a file under a megabyte never takes the
// memory of the largest picture, and a file that holds that much opens.
TEST_F(JpegDecodeTest, LargePictureNeedsTwoBytesOfDataPerBlock) {
  const struct {
    const char* name;
    bool progressive;
    bool arithmetic;
    int side;
    size_t padding;  // bytes after the data
  } cases[] = {
      {"Huffman, 270 KB", false, false, 32767, 270000},
      {"arithmetic, the scan of 8 x 8", false, true, 32767, 0},
      {"progressive arithmetic", true, true, 32767, 0},
      {"Huffman, a byte short of two a block", false, false, 6144, 6144 * 6144 / 32 - 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = test::encode_jpeg(
        8, 8, test::JpegKind::Grey, test::pattern(8, 8, 1), c.progressive, c.arithmetic);
    declare_size(bytes, c.side, c.side);
    // Zero bytes appended after the end-of-image marker count as file size toward the floor.
    bytes.resize(bytes.size() + c.padding);
    const auto path = dir.path() / "claims.jpg";
    test::write_file(path, bytes);
    const std::string expected = "Too little data for a picture of " + std::to_string(c.side) +
                                 " x " + std::to_string(c.side) + " pixels\n";
    const std::string outcome = test::run_bounded(
        [&] {
          try {
            make_DIB(path.c_str(), 1, 1);
          } catch (const FatalError& e) {
            return e.what() == expected && recorder.boxes.empty();
          }
          return false;
        },
        {30, 256});
    EXPECT_EQ(outcome, "");
  }

  // As much data as the floor asks, and a smaller picture with almost
  // none: both decode, their missing rows grey.
  for (const auto& [side, padding] :
       {std::pair{6144, size_t{6144 * 6144 / 32}}, std::pair{4096, size_t{0}}}) {
    SCOPED_TRACE(side);
    std::vector<uint8_t> bytes =
        test::encode_jpeg(8, 8, test::JpegKind::Grey, test::pattern(8, 8, 1), false, true);
    declare_size(bytes, side, side);
    bytes.resize(bytes.size() + padding);
    const auto path = dir.path() / "holds.jpg";
    test::write_file(path, bytes);
    recorder.boxes.clear();
    make_DIB(path.c_str(), 1, 1);
    // Every declared row is present, the missing ones filled in.
    EXPECT_EQ(current_picture().count_rows, side);
  }
}

// A progressive file with its last scan repeated up to `scans` scans in all.
std::vector<uint8_t> with_scans(int scans) {
  std::vector<uint8_t> bytes =
      test::encode_jpeg(64, 64, test::JpegKind::Grey, test::pattern(64, 64, 1), true);
  int own = 0;
  size_t last = 0;
  // Counts the start-of-scan markers and remembers where the last one begins.
  for (size_t at = 0; at + 1 < bytes.size(); ++at) {
    if (bytes[at] == 0xFF && bytes[at + 1] == 0xDA) {
      ++own;
      last = at;
    }
  }
  const size_t end = bytes.size() - 2;  // the end-of-image marker
  // The last scan runs from its marker up to the end-of-image marker, which the function takes to
  // be the file's last two bytes.
  const std::vector<uint8_t> scan(bytes.begin() + static_cast<long>(last),
                                  bytes.begin() + static_cast<long>(end));
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<long>(end));
  // Appends copies of the last scan until the file holds `scans` scans in all, then closes it with
  // an end-of-image marker.
  for (int k = own; k < scans; ++k)
    out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// Thousands of scans only take time: a file with more than any real one
// has is refused as they are read.
TEST_F(JpegDecodeTest, MoreThanAThousandScansAreRefused) {
  const auto path = dir.path() / "scans.jpg";
  test::write_file(path, with_scans(1000));
  // Exactly 1000 scans still decode fully.
  make_DIB(path.c_str(), 1, 1);
  EXPECT_EQ(current_picture().count_rows, 64);

  test::write_file(path, with_scans(10000));
  // 10000 scans must end with the scan-count message within the bounded run's limits.
  const std::string outcome = test::run_bounded(
      [&] {
        try {
          make_DIB(path.c_str(), 1, 1);
        } catch (const FatalError& e) {
          return std::string(e.what()) == "More than 1000 scans in this JPEG file\n";
        }
        return false;
      },
      {30, 256});
  EXPECT_EQ(outcome, "");
}

TEST_F(JpegDecodeTest, DataCutShortWarnsOnceAndCompletesThePicture) {
  std::vector<uint8_t> bytes =
      test::encode_jpeg(64, 64, test::JpegKind::Rgb, test::pattern(64, 64, 3));
  // Two thirds of the data: the decoder runs out partway through the scan.
  bytes.resize(bytes.size() * 2 / 3);
  const auto path = dir.path() / "cut.jpg";
  test::write_file(path, bytes);
  make_DIB(path.c_str(), 1, 1);
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, "Premature end of JPEG file\n");
  // The single warning uses the fatal error caption, yet the run goes on and the picture gets all
  // 64 rows.
  EXPECT_EQ(recorder.boxes[0].caption, "Picvane Fatal Error");
  EXPECT_EQ(current_picture().count_rows, 64);
}

TEST_F(JpegDecodeTest, NoMemoryForThePictureIsFatal) {
  const std::string file = make_file(8, 8, test::JpegKind::Rgb);
  for (int64_t block : {0, 1}) {  // header block, then pixel block
    SCOPED_TRACE(block);
    // A count of 0 fails the first allocation, the header block; 1 lets it through and fails the
    // pixel block.
    fail_allocation_after(block);
    try {
      make_DIB(file.c_str(), 1, 1);
      ADD_FAILURE() << "decoded";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), "There isn't enough available\nmemory to run Picvane.\n");
    }
    // Cleared before the reset so the next case starts with working allocation.
    fail_allocation_after(-1);
    test::reset_program_state();
  }
}

TEST_F(JpegDecodeTest, LoadCompletesAnEightBitPictureWithPaletteAndIndexHeader) {
  use_display(Screen::Colors256);
  const std::string file = make_file(10, 3, test::JpegKind::Rgb);
  // Static so the captureless lambda can count without capturing.
  static int palettes_made = 0;
  load_picture(PictureFormat::Jpeg, file, false, [](const LOGPALETTE& palette) {
    // Counts palettes of 256 entries; the returned object stands for the created palette handle.
    palettes_made += palette.palNumEntries == 256 ? 1 : 0;
    return std::unique_ptr<PlatformObject>(std::make_unique<PlatformObject>());
  });
  const Picture& p = current_picture();
  EXPECT_EQ(p.image_loaded, 1);
  EXPECT_EQ(palettes_made, 1);
  EXPECT_TRUE(p.hPal);
  ASSERT_NE(p.pDibInfoPAL, nullptr);
  // Ten 8-bit pixels make a 10-byte row, padded to 12.
  EXPECT_EQ(p.pDibInfoPAL->bmiHeader.biWidth, 12);
  EXPECT_EQ(p.pixels, nullptr);  // unlocked
}

// A window host may throw from inside the library's callbacks (a message
// it dispatches ends the program); the exception must come out of the run
// unchanged, with the library and the run released on the way.
struct HostStop {
  // The poll count at which the host threw, or -1 when a message box threw.
  int at;
};

class ThrowingHost : public test::RecordingHost {
 public:
  // Records the poll before throwing, so polls.size() includes the poll that threw.
  void poll(ClickRule rule) override {
    test::RecordingHost::poll(rule);
    if (static_cast<int>(polls.size()) == throw_at_poll) throw HostStop{throw_at_poll};
  }
  void message_box(const std::string& text, const std::string& caption, BoxIcon icon) override {
    test::RecordingHost::message_box(text, caption, icon);
    if (throw_at_box) throw HostStop{-1};
  }
  // -1 never matches, since polls.size() is at least 1 after a poll.
  int throw_at_poll = -1;
  bool throw_at_box = false;
};

TEST_F(JpegDecodeTest, AnExceptionFromTheHostInsideTheLibraryEndsTheRunWithIt) {
  const std::string file = make_file(64, 64, test::JpegKind::Rgb, /*progressive=*/true);
  // Throws at the first and at the third poll of a progressive decode.
  for (int at : {1, 3}) {
    SCOPED_TRACE(at);
    ThrowingHost thrower;
    thrower.throw_at_poll = at;
    ScopedHost scope(thrower);
    try {
      make_DIB(file.c_str(), 1, 1);
      ADD_FAILURE() << "decoded";
    } catch (const HostStop& stop) {
      EXPECT_EQ(stop.at, at);
    }
    // No poll follows the throw: the run stops at once.
    EXPECT_EQ(static_cast<int>(thrower.polls.size()), at);
    test::reset_program_state();
  }

  std::vector<uint8_t> bytes =
      test::encode_jpeg(64, 64, test::JpegKind::Rgb, test::pattern(64, 64, 3));
  // Half the data makes the decoder warn, and the warning's box throws.
  bytes.resize(bytes.size() / 2);
  const auto cut = dir.path() / "cut.jpg";
  test::write_file(cut, bytes);
  ThrowingHost thrower;
  thrower.throw_at_box = true;
  ScopedHost scope(thrower);
  EXPECT_THROW(make_DIB(cut.c_str(), 1, 1), HostStop);  // the warning's box throws
  EXPECT_EQ(thrower.boxes.size(), 1u);

  // The same from the compressor's progress hook, on a save.
  test::reset_program_state();
  make_DIB(file.c_str(), 1, 1);
  thrower.throw_at_box = false;
  // Throws two polls into the save, once the compressor's progress hook has started polling.
  thrower.throw_at_poll = static_cast<int>(thrower.polls.size()) + 2;
  const auto out = dir.path() / "out.jpg";
  // A raw POSIX descriptor, handed to the save.
  const int handle = ::open(out.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  ASSERT_GE(handle, 0);
  EXPECT_THROW(save_picture(PictureFormat::Jpeg, handle, out.string()), HostStop);
  // F_GETFD gives -1 on a closed descriptor, so the save must have closed the handle while the
  // exception passed through.
  EXPECT_EQ(::fcntl(handle, F_GETFD), -1) << "the save left its handle open";
}

}  // namespace
}  // namespace pv
