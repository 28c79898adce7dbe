/*
 * Tests the view-and-save pipeline against a recording host. It checks progress captions while
 * saving and while preloading a bottom-up run-length Targa or an interlaced GIF, that an open
 * failure ends the run before any rows are read, JPEG save captions and click polling, very wide
 * rows, a library warning shown as a box, a failing close treated as a write error, and the order
 * of colour-space checks in view_pipecontroller. Each fixture test clears global program state
 * before and after, and routes host calls to RecordingHost for its whole life.
 */
#include "pipeline/view_save.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/file_ptr.h"
#include "core/options.h"
#include "formats/bmp/bmp_writer.h"
#include "formats/gif/gif_writer.h"
#include "formats/gif_fixtures.h"
#include "formats/targa_fixtures.h"
#include "jpeghost/errors.h"
#include "jpeghost/run.h"
#include "picture/picture.h"
#include "pipeline/gif_view.h"
#include "pipeline/jpeg_encode.h"
#include "support/support.h"

namespace pv {
namespace {

// A 24-bit picture of the given size, as the display writer builds one.
void make_true_color_picture(int32_t width, int32_t height) {
  // Each row byte is x + y, wrapping at 256, so no two neighbouring rows are the same.
  Picture& p = current_picture();
  p = test::blank_picture(width, height, 24);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < 3 * width; ++x)
      p.row(y)[x] = static_cast<uint8_t>(x + y);
  }
  p.image_loaded = 1;
}

class ViewSaveTest : public ::testing::Test {
 protected:
  // The current picture and the options are globals, so they are reset on both sides.
  void SetUp() override { test::reset_program_state(); }
  void TearDown() override { test::reset_program_state(); }

  test::ScratchDir dir;
  test::RecordingHost recorder;
  // Declared after `recorder`, so it is built after the host it points at and destroyed before it.
  ScopedHost scoped{recorder};
};

TEST_F(ViewSaveTest, CaptionCountsUpInWholePercentSteps) {
  make_true_color_picture(5, 300);
  view_save((dir.path() / "out.tga").c_str(), PictureFormat::Targa, SaveMode::Save,
            Quantize::Indexes, 1);
  // With 300 rows the whole percent changes every 3 rows, and a caption is set only when it
  // changes.
  ASSERT_EQ(recorder.captions.size(), 100u);  // 300 rows: every percent once
  for (int percent = 0; percent < 100; ++percent) {
    EXPECT_EQ(recorder.captions[size_t(percent)],
              "Picvane - test.jpg: " + std::to_string(percent) + "%");
  }
  EXPECT_EQ(recorder.runs_ended, 1);
}

// The caption shows 0% for the first row, then the preload counts its own
// pass through every percent, then the rows go on from 1%.
TEST_F(ViewSaveTest, PreloadsShowTheirProgressInTheCaption) {
  constexpr int kWidth = 3;
  constexpr int kHeight = 200;
  test::TargaLayout targa;
  targa.width = kWidth;
  targa.height = kHeight;
  targa.descriptor = 0;  // bottom-up
  // Image type 10 is run-length true-colour Targa; each colour-table index is written as a 2-bit
  // literal code.
  targa.image_type = 10;
  targa.pixels = test::rle_encode(std::vector<uint8_t>(3 * kWidth * kHeight, 9), 3);
  test::GifLayout gif;
  gif.width = kWidth;
  gif.height = kHeight;
  gif.global_table = test::color_table(4);
  gif.interlaced = true;
  gif.data = test::pack_codes(test::literal_codes(std::vector<uint8_t>(kWidth * kHeight, 1), 2));

  std::vector<std::string> expected = {"Picvane - test.jpg: 0%"};
  for (int percent = 0; percent < 100; ++percent)
    expected.push_back("Picvane - test.jpg: " + std::to_string(percent) + "%");
  for (int percent = 1; percent < 100; ++percent)
    expected.push_back("Picvane - test.jpg: " + std::to_string(percent) + "%");

  const auto tga = dir.path() / "in.tga";
  test::write_file(tga, test::build_targa(targa));
  view_save(tga.c_str(), PictureFormat::Targa, SaveMode::Load, Quantize::Indexes, 1);
  EXPECT_EQ(recorder.captions, expected) << "bottom-up run-length Targa";

  recorder.captions.clear();
  // The GIF is viewed with the eight-bit option on, and must show the same captions.
  options().Use_8bitBm = 1;
  const auto gif_path = dir.path() / "in.gif";
  test::write_file(gif_path, test::build_gif(gif));
  view_gif(gif_path.c_str());
  EXPECT_EQ(recorder.captions, expected) << "interlaced GIF";
}

TEST_F(ViewSaveTest, UnwritableFileEndsTheRunBeforeAnythingIsRead) {
  make_true_color_picture(4, 4);
  // count_rows is set to 7 so the test can see that no row counting happened before the failure.
  current_picture().count_rows = 7;
  try {
    // The `missing` directory does not exist, so opening fails and the run ends with FatalError.
    view_save((dir.path() / "missing" / "out.gif").c_str(), PictureFormat::Gif, SaveMode::Save,
              Quantize::Indexes, 1);
    ADD_FAILURE() << "saved";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Could not open file\n");
  }
  EXPECT_EQ(current_picture().count_rows, 7);
  EXPECT_TRUE(recorder.captions.empty());
}

TEST_F(ViewSaveTest, JpegSaveShowsItsPassesAndIgnoresClicks) {
  // The caption is built from this name.
  recorder.name = "out.jpg";
  make_true_color_picture(40, 30);
  const auto path = dir.path() / "out.jpg";
  // optim 1 makes a two-pass save whose caption starts at "Pass 1/2". Every poll for clicks during
  // a JPEG save uses StopsNothing. The file must open with FF D8 and end with FF D9.
  for (int16_t optim : {int16_t{1}, int16_t{0}}) {
    SCOPED_TRACE(optim);
    recorder.captions.clear();
    recorder.polls.clear();
    save2jpg(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), optim, 75);
    ASSERT_FALSE(recorder.captions.empty());
    EXPECT_EQ(recorder.captions.front(),
              optim != 0 ? "Picvane - out.jpg: Pass 1/2 0%" : "Picvane - out.jpg: 0%");
    for (ClickRule rule : recorder.polls)
      EXPECT_EQ(rule, ClickRule::StopsNothing);
    const std::vector<uint8_t> file = test::read_file(path);
    ASSERT_GT(file.size(), 4u);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    EXPECT_EQ(file[file.size() - 1], 0xD9);
  }
}

TEST_F(ViewSaveTest, WidePictureSavesAsJpeg) {
  // 66000 samples in a row is more than a 16-bit count holds.
  make_true_color_picture(22000, 2);  // 66000 samples a row
  const auto path = dir.path() / "wide.jpg";
  save2jpg(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1, 75);
  const std::vector<uint8_t> file = test::read_file(path);
  ASSERT_GT(file.size(), 200u);
  EXPECT_EQ(file[file.size() - 2], 0xFF);
  EXPECT_EQ(file[file.size() - 1], 0xD9);
}

// The library's level-0 message shows like its first warning: once a run.
TEST_F(ViewSaveTest, TooCoarseTablesAtQualityOneAreShownOnce) {
  make_true_color_picture(16, 16);
  const auto path = dir.path() / "coarse.jpg";
  // Quality 1 makes the library warn. The warning appears as a single box carrying the fatal-error
  // caption, while quality 75 gives no box.
  save2jpg(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1, 1);
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text,
            "Caution: quantization tables are too coarse for baseline JPEG\n");
  EXPECT_EQ(recorder.boxes[0].caption, "Picvane Fatal Error");
  recorder.boxes.clear();
  save2jpg(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1, 75);
  EXPECT_TRUE(recorder.boxes.empty());
}

// Network file systems and quotas may report a failed write only when the
// file is closed: every writer ends the save as a failed write then.
TEST_F(ViewSaveTest, FailingCloseIsAFailedWrite) {
  const auto path = (dir.path() / "out").string();
  auto handle = [&] { return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); };
  const struct {
    const char* name;
    int bits;
    std::function<void()> save;
    const char* message;
  } cases[] = {
      {"JPEG", 24, [&] { save2jpg(handle(), 1, 75); },
       "Output file write error --- out of disk space?\n"},
      {"GIF of a true-colour picture", 24,
       [&] { view_save(path.c_str(), PictureFormat::Gif, SaveMode::Save, Quantize::Indexes, 1); },
       "Output file write error\n"},
      {"Targa", 24,
       [&] { view_save(path.c_str(), PictureFormat::Targa, SaveMode::Save, Quantize::Indexes, 1); },
       "Output file write error\n"},
      {"GIF of an 8-bit picture", 8, [&] { save2gif(current_picture(), handle()); },
       "Output file write error\n"},
  };
  // fail_next_close makes the next close fail. Each throwing writer reports a write error: the
  // JPEG one with the library's disk-space text, the others with the plain text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_true_color_picture(8, 8);
    // The 8-bit case replaces the picture with a blank 8-bit one, because save2gif writes the
    // picture as it stands.
    if (c.bits == 8) current_picture() = test::blank_picture(8, 8, 8);
    fail_next_close();
    try {
      c.save();
      ADD_FAILURE() << "saved";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  make_true_color_picture(8, 8);
  fail_next_close();
  // save2bmp reports the same failure by returning false instead of throwing.
  EXPECT_FALSE(save2bmp(current_picture(), handle(), 0));
}

// A reader that reports whatever the case says, and a writer that takes rows.
struct FakeSource {
  COLOR_SPACE space;
  int16_t components;
};
FakeSource fake;

void fake_input_init(compress_info_ptr cinfo) {
  cinfo->image_width = 2;
  cinfo->image_height = 2;
  cinfo->in_color_space = fake.space;
  cinfo->input_components = fake.components;
}
void fake_output(decompress_info_ptr) {}

// Each case passes every check before the one it targets. First an unknown or out-of-range input
// space, then components that disagree with the input space, then a four-component JPEG from RGB,
// and last grey or CMYK rows that cannot be converted to the three-component output.
TEST(PipelineColorSpaceTest, ChecksComeInTheirOrder) {
  const struct {
    const char* name;
    COLOR_SPACE space;
    int16_t components;
    int16_t num_components;
    const char* message;
  } cases[] = {
      {"unknown space", CS_UNKNOWN, 3, 3, "Unsupported input colorspace\n"},
      {"space beyond CMYK", static_cast<COLOR_SPACE>(6), 3, 3, "Unsupported input colorspace\n"},
      {"grey with three components", CS_GRAYSCALE, 3, 3, "Bogus input colorspace\n"},
      {"CMYK with three components", CS_CMYK, 3, 4, "Bogus input colorspace\n"},
      {"JPEG of four components", CS_RGB, 3, 4, "Bogus JPEG colorspace\n"},
      {"grey rows", CS_GRAYSCALE, 1, 3, "Unsupported color conversion request\n"},
      {"CMYK rows", CS_CMYK, 4, 3, "Unsupported color conversion request\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CouplingRun run;
    // Defaults are applied first, so the overrides and stub methods that follow are what the
    // pipeline sees.
    j_c_defaults(&run.cinfo);
    j_d_defaults(&run.dinfo, true);
    run.cinfo.num_components = c.num_components;
    run.cinfo.methods->input_init = fake_input_init;
    run.dinfo.methods->output_init = fake_output;
    fake = {c.space, c.components};
    try {
      view_pipecontroller(&run.cinfo, &run.dinfo);
      ADD_FAILURE() << "accepted";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace pv
