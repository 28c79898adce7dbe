/*
 * Tests quarter turns and flips of 8- and 24-bit pictures built from numbered pixels. Rotate is
 * checked for its clockwise pixel mapping, the new sizes in the picture and its headers, zeroed
 * padding, block size, the busy calls and its 1 or 0 result. Round trips of four turns, and of
 * each flip done twice, must restore the full state. A failed allocation must leave the state and
 * the pixel block itself untouched, with one message box. mark_padding stamps each row's padding
 * so the flip tests can see that padding never moves.
 */
#include "edit/rotate.h"

#include <gtest/gtest.h>

#include "edit/edit_fixtures.h"
#include "picture/picture.h"
#include "support/support.h"

namespace pv {
namespace {

using test::numbered_picture;
using test::pixel_at;
using test::pixel_of;
using test::state_of;

TEST(RotateTest, QuarterTurnClockwiseWithNewSizesAndZeroPadding) {
  for (int bits : {8, 24}) {
    for (int32_t width : {5, 10}) {
      SCOPED_TRACE(testing::Message() << width << "x3, " << bits << " bits");
      test::RecordingHost recording;
      ScopedHost scoped(recording);
      Picture p = numbered_picture(width, 3, bits);
      // Rotate returns 1 on success; the out-of-memory test expects 0.
      ASSERT_EQ(Rotate(p), 1);
      const int bytes = bits / 8;
      EXPECT_EQ(p.image_width, 3);
      // The new visible width 3 is padded to 4.
      EXPECT_EQ(p.bmWidth, 4);
      EXPECT_EQ(p.bmHeight, width);
      // The 8-bit block has a spare row; the 24-bit one is exactly the rows.
      EXPECT_EQ(p.hpixels.size(), size_t(bits == 8 ? 5 * width : 3 * width * 4));
      std::vector<const BITMAPINFOHEADER*> headers{&p.pDibInfo->bmiHeader};
      if (bits == 8) headers.push_back(&p.pDibInfoPAL->bmiHeader);
      for (const BITMAPINFOHEADER* h : headers) {
        EXPECT_EQ(h->biWidth, 4);
        EXPECT_EQ(h->biHeight, width);
        EXPECT_EQ(h->biSizeImage, uint32_t(4 * width * bytes));
      }
      // In memory coordinates, source pixel (x, y) lands at column 2 - y of row x. The bottom
      // source row becomes the rightmost column, so a 5 x 3 picture turns into 3 x 5.
      for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < width; ++x)
          EXPECT_EQ(pixel_of(p, 2 - y, x), pixel_at(x, y, bits)) << x << "," << y;
      }
      // Column 3 is the padding of every new row and must be zero for each byte of the pixel.
      for (int32_t row = 0; row < width; ++row) {
        for (int b = 0; b < bytes; ++b)
          EXPECT_EQ(p.row(row)[3 * bytes + b], 0);
      }
      EXPECT_EQ(recording.busy_calls, (std::vector<bool>{true, false}));
    }
  }
}

TEST(RotateTest, HeightAMultipleOfFourGivesRowsWithoutPadding) {
  // A height of 8 becomes a width of 8, which needs no padding.
  Picture p = numbered_picture(5, 8, 24);
  ASSERT_EQ(Rotate(p), 1);
  EXPECT_EQ(p.image_width, 8);
  EXPECT_EQ(p.bmWidth, 8);
  // The source pixel (0, 0) moves to column height - 1 = 7 of row 0.
  EXPECT_EQ(pixel_of(p, 7, 0), pixel_at(0, 0, 24));
}

TEST(RotateTest, FourTurnsAndTwoFlipsRestoreThePicture) {
  for (int bits : {8, 24}) {
    // The sizes include a single pixel and a 130 x 70 picture, so the turns go through both odd
    // and larger shapes.
    for (auto [width, height] : {std::pair{5, 3}, {10, 3}, {7, 6}, {1, 1}, {130, 70}}) {
      SCOPED_TRACE(testing::Message() << width << "x" << height << ", " << bits << " bits");
      Picture p = numbered_picture(width, height, bits);
      const test::PictureState before = state_of(p);
      for (int turn = 0; turn < 4; ++turn)
        ASSERT_EQ(Rotate(p), 1);
      EXPECT_TRUE(state_of(p) == before);
      for (FlipDirection direction : {FlipDirection::LeftRight, FlipDirection::TopBottom}) {
        Flip(p, direction);
        // A single flip changes the state except for the 1 x 1 picture; every other case is at
        // least 3 pixels in both directions.
        EXPECT_EQ(state_of(p) == before, width == 1);
        Flip(p, direction);
        EXPECT_TRUE(state_of(p) == before);
      }
    }
  }
}

// Every one of the 203 x 150 source pixels is checked against column 149 - y of row x.
TEST(RotateTest, LargeRotationMatchesTheMappingAcrossTiles) {
  Picture p = numbered_picture(203, 150, 24);
  ASSERT_EQ(Rotate(p), 1);
  for (int32_t y = 0; y < 150; ++y) {
    for (int32_t x = 0; x < 203; ++x)
      ASSERT_EQ(pixel_of(p, 149 - y, x), pixel_at(x, y, 24)) << x << "," << y;
  }
}

TEST(RotateTest, NoMemoryLeavesThePictureAsItWas) {
  for (int bits : {8, 24}) {
    test::RecordingHost recording;
    ScopedHost scoped(recording);
    Picture p = numbered_picture(5, 3, bits);
    const test::PictureState before = state_of(p);
    // The block address is kept so the test can show that the failed rotate did not swap in a new
    // block.
    const uint8_t* const block = p.hpixels.data();
    fail_allocation_after(0);
    EXPECT_EQ(Rotate(p), 0);
    fail_allocation_after(-1);
    EXPECT_TRUE(state_of(p) == before);
    EXPECT_EQ(p.hpixels.data(), block);
    ASSERT_EQ(recording.boxes.size(), 1u);
    EXPECT_EQ(recording.boxes[0].text, "Not enough memory to rotate!");
    EXPECT_EQ(recording.boxes[0].caption, "");
    EXPECT_EQ(recording.boxes[0].icon, BoxIcon::Exclamation);
    // Unlike Resize, a failed Rotate still turns the busy indicator on and off.
    EXPECT_EQ(recording.busy_calls, (std::vector<bool>{true, false}));
  }
}

// Padding set to a mark shows that no flip touches it.
void mark_padding(Picture& p) {
  // One byte per pixel at 8 bits, three at 24.
  const int bytes = p.is_8bit() ? 1 : 3;
  for (int32_t y = 0; y < p.bmHeight; ++y) {
    // Each row's padding gets its own mark, 0xA0 + y, so a padding byte moved to another row would
    // show.
    for (int32_t b = p.image_width * bytes; b < p.bmWidth * bytes; ++b)
      p.row(y)[b] = static_cast<uint8_t>(0xA0 + y);
  }
}

TEST(FlipTest, MirrorsVisiblePixelsAndLeavesPaddingAlone) {
  for (int bits : {8, 24}) {
    // Widths 5 and 6 give an odd width with a middle column and an even width without one.
    for (int32_t width : {5, 6}) {
      SCOPED_TRACE(testing::Message() << width << "x3, " << bits << " bits");
      Picture p = numbered_picture(width, 3, bits);
      mark_padding(p);
      Flip(p, FlipDirection::LeftRight);
      for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < width; ++x)
          EXPECT_EQ(pixel_of(p, x, y), pixel_at(width - 1 - x, y, bits));
      }
      Picture q = numbered_picture(width, 3, bits);
      mark_padding(q);
      const test::PictureState marked = state_of(q);
      Flip(q, FlipDirection::TopBottom);
      for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < width; ++x)
          EXPECT_EQ(pixel_of(q, x, y), pixel_at(x, 2 - y, bits));
      }
      // After either flip, each row's padding must still hold that row's own mark.
      for (Picture* flipped : {&p, &q}) {
        const int bytes = bits / 8;
        for (int32_t y = 0; y < 3; ++y) {
          for (int32_t b = width * bytes; b < flipped->bmWidth * bytes; ++b)
            EXPECT_EQ(flipped->row(y)[b], 0xA0 + y);
        }
      }
      // A flip leaves the header and colour table as they were.
      EXPECT_EQ(state_of(q).header, marked.header);
    }
  }
}

// A one-pixel-wide left-right flip and a one-pixel-high top-bottom flip must change nothing.
TEST(FlipTest, SinglePixelDirectionsStayPut) {
  Picture column = numbered_picture(1, 4, 24);
  const test::PictureState before = state_of(column);
  Flip(column, FlipDirection::LeftRight);
  EXPECT_TRUE(state_of(column) == before);
  Picture row = numbered_picture(4, 1, 8);
  const test::PictureState row_before = state_of(row);
  Flip(row, FlipDirection::TopBottom);
  EXPECT_TRUE(state_of(row) == row_before);
}

}  // namespace
}  // namespace pv
