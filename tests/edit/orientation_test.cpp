#include "edit/orientation.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/block.h"
#include "core/options.h"
#include "edit/edit_fixtures.h"
#include "edit/rotate.h"
#include "io/picture_io.h"
#include "picture/picture.h"
#include "support/support.h"

namespace pv {
namespace {

class OrientationTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_program_state(); }
  void TearDown() override {
    fail_allocation_after(-1);
    test::reset_program_state();
  }

  // Loads `bytes` as a JPEG file into the current picture.
  std::string load(const std::vector<uint8_t>& bytes, const std::string& name) {
    const std::string path = (dir.path() / name).string();
    test::write_file(path, bytes);
    load_picture(PictureFormat::Jpeg, path, false, nullptr);
    return path;
  }

  test::ScratchDir dir;
  test::RecordingHost recorder;
  ScopedHost scoped{recorder};
};

struct Stored {
  int32_t x;
  int32_t y;
};

// The stored pixel that EXIF orientation `value` shows at (x, y), for a
// stored picture of width w and height h.
Stored stored_pixel(int value, int32_t x, int32_t y, int32_t w, int32_t h) {
  switch (value) {
    case 2:
      return {w - 1 - x, y};
    case 3:
      return {w - 1 - x, h - 1 - y};
    case 4:
      return {x, h - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {y, h - 1 - x};
    case 7:
      return {w - 1 - y, h - 1 - x};
    case 8:
      return {w - 1 - y, x};
    default:
      return {x, y};
  }
}

// A 5x3 JPEG made here, tagged with each orientation, against the pixels
// of the same JPEG without a tag.
TEST_F(OrientationTest, EveryOrientationShowsTheStoredPixelsTurnedUpright) {
  constexpr int32_t w = 5;
  constexpr int32_t h = 3;
  const auto jpeg = test::encode_jpeg(w, h, test::JpegKind::Rgb, test::pattern(w, h, 3));
  for (const int bits : {24, 8}) {
    for (int value = 1; value <= 8; ++value) {
      SCOPED_TRACE(testing::Message() << "orientation " << value << ", " << bits << " bits");
      options().Use_8bitBm = bits == 8 ? 1 : 0;
      load(jpeg, "plain.jpg");
      Picture stored = std::move(current_picture());
      current_picture() = Picture{};
      const std::string path = load(
          test::with_segments(jpeg, {test::exif_segment(value, value % 2 == 0)}), "tagged.jpg");
      Picture& shown = current_picture();
      ASSERT_TRUE(auto_orient(path, shown));
      const bool turned = value >= 5;
      ASSERT_EQ(shown.image_width, turned ? h : w);
      ASSERT_EQ(shown.bmHeight, turned ? w : h);
      if (bits == 8) {
        EXPECT_EQ(0, std::memcmp(shown.pDibInfo->bmiColors, stored.pDibInfo->bmiColors,
                                 256 * sizeof(RGBQUAD)));
      }
      for (int32_t y = 0; y < shown.bmHeight; ++y) {
        for (int32_t x = 0; x < shown.image_width; ++x) {
          const Stored from = stored_pixel(value, x, y, w, h);
          ASSERT_EQ(test::pixel_of(shown, x, y), test::pixel_of(stored, from.x, from.y))
              << x << "," << y;
        }
      }
      FreeAllocated(current_picture());
      FreeAllocated(stored);
    }
  }
  EXPECT_TRUE(recorder.boxes.empty());
}

// A file without an orientation, or with a broken one, is left as it is,
// without a message; so is one that cannot be read.
TEST_F(OrientationTest, NoOrMalformedOrientationLeavesThePicture) {
  const auto jpeg = test::encode_jpeg(5, 3, test::JpegKind::Rgb, test::pattern(5, 3, 3));
  auto broken = test::exif_segment(6);
  broken.data[36] = 9;
  for (const auto& bytes : {jpeg, test::with_segments(jpeg, {broken})}) {
    const std::string path = load(bytes, "in.jpg");
    const auto before = test::state_of(current_picture());
    ASSERT_TRUE(auto_orient(path, current_picture()));
    EXPECT_EQ(test::state_of(current_picture()), before);
    ASSERT_TRUE(auto_orient((dir.path() / "missing.jpg").string(), current_picture()));
    EXPECT_EQ(test::state_of(current_picture()), before);
    FreeAllocated(current_picture());
  }
  EXPECT_TRUE(recorder.boxes.empty());
}

// A quarter turn without memory is the rotate edit's message, and no
// mirror is applied after it.
TEST_F(OrientationTest, NoMemoryToTurnLeavesThePictureUnchanged) {
  for (int value = 5; value <= 8; ++value) {
    SCOPED_TRACE(value);
    current_picture() = test::numbered_picture(5, 3, 24);
    const auto before = test::state_of(current_picture());
    fail_allocation_after(0);
    EXPECT_FALSE(apply_orientation(current_picture(), value));
    fail_allocation_after(-1);
    EXPECT_EQ(test::state_of(current_picture()), before);
  }
  ASSERT_EQ(recorder.boxes.size(), 4u);
  EXPECT_EQ(recorder.boxes[0].text, kNotEnoughMemoryToRotate);
}

}  // namespace
}  // namespace pv
