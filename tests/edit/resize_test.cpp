/*
 * Tests nearest-pixel resizing of 8- and 24-bit pictures built from numbered pixels. Each resize
 * is checked pixel by pixel against the source pixel chosen by truncating integer scaling. It also
 * checks the zeroed row padding, the sizes held in the picture and in each bitmap header, and the
 * busy on/off pair seen by a recording host. Other tests trace small cases by hand, cover wide
 * 24-bit pictures, require a failed allocation to leave the picture untouched with one message
 * box, and pin down how a typed size field is read.
 */
#include "edit/resize.h"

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

// Every new pixel is the source pixel of the sampling rule; padding is zero.
void expect_sampled(const Picture& p, int32_t width, int32_t height, int32_t new_width,
                    int32_t new_height, int bits) {
  const int bytes = bits / 8;
  ASSERT_EQ(p.image_width, new_width);
  ASSERT_EQ(p.bmWidth, padded_width(new_width));
  ASSERT_EQ(p.bmHeight, new_height);
  for (int32_t j = 0; j < new_height; ++j) {
    // Memory rows count from the bottom.
    const int32_t y = new_height - 1 - j;
    // Row j, counted from the top, reads source row height * j / new_height from the top, then
    // turns it back into a memory row. For 3 rows grown to 6, j = 0 gives memory row 2 and j = 5
    // gives 15 / 6 = 2, so memory row 0. The product is formed in 64 bits so it cannot overflow
    // int32_t.
    const int32_t source_y = height - 1 - int32_t(int64_t{height} * j / new_height);
    for (int32_t i = 0; i < new_width; ++i) {
      // The column is found by truncating division: for 10 columns shrunk to 3, i = 1 gives 10 / 3
      // = 3 and i = 2 gives 20 / 3 = 6.
      const int32_t source_x = int32_t(int64_t{width} * i / new_width);
      ASSERT_EQ(pixel_of(p, i, y), pixel_at(source_x, source_y, bits)) << i << "," << j;
    }
    // Bytes past the visible width, up to the padded width, must be zero in each row.
    for (int32_t b = new_width * bytes; b < p.bmWidth * bytes; ++b)
      ASSERT_EQ(p.row(y)[b], 0);
  }
}

// The cases grow both axes, shrink one or both, keep the size, grow a single pixel, and shrink one
// axis while growing the other.
TEST(ResizeTest, SamplesTheNearestPixelsWithSizesAndHeaders) {
  const struct {
    int32_t width, height, new_width, new_height;
  } cases[] = {{5, 3, 10, 6}, {10, 3, 3, 3}, {10, 7, 3, 2},
               {5, 3, 5, 3},  {1, 1, 9, 5},  {13, 11, 4, 17}};
  for (int bits : {8, 24}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.new_width << "x"
                                      << c.new_height << ", " << bits << " bits");
      test::RecordingHost recording;
      ScopedHost scoped(recording);
      Picture p = numbered_picture(c.width, c.height, bits);
      const test::PictureState before = state_of(p);
      ASSERT_TRUE(Resize(p, uint16_t(c.new_width), uint16_t(c.new_height)));
      expect_sampled(p, c.width, c.height, c.new_width, c.new_height, bits);
      const int bytes = bits / 8;
      const int32_t new_bmWidth = padded_width(c.new_width);
      // The block holds one pixel per row more than the header's biSizeImage: 5 x 3 doubled at 8
      // bits gives 13 * 6 = 78 bytes against 72.
      EXPECT_EQ(p.hpixels.size(), size_t((new_bmWidth + 1) * c.new_height * bytes));
      std::vector<const BITMAPINFOHEADER*> headers{&p.pDibInfo->bmiHeader};
      // 8-bit pictures carry a second header, and both must show the new size.
      if (bits == 8) headers.push_back(&p.pDibInfoPAL->bmiHeader);
      for (const BITMAPINFOHEADER* h : headers) {
        EXPECT_EQ(h->biWidth, new_bmWidth);
        EXPECT_EQ(h->biHeight, c.new_height);
        EXPECT_EQ(h->biSizeImage, uint32_t(new_bmWidth * c.new_height * bytes));
      }
      // The colour table stays.
      EXPECT_TRUE(std::equal(before.header.begin() + 40, before.header.end(),
                             state_of(p).header.begin() + 40));
      // When the size is unchanged, the whole state, pixels and header alike, must compare equal.
      if (c.width == c.new_width && c.height == c.new_height) {
        EXPECT_TRUE(state_of(p) == before);
      }
      // The busy indicator is turned on once and then off once.
      EXPECT_EQ(recording.busy_calls, (std::vector<bool>{true, false}));
    }
  }
}

TEST(ResizeTest, DoublingDuplicatesAndTenToThreeTakesEveryThirdColumn) {
  Picture p = numbered_picture(5, 3, 8);
  ASSERT_TRUE(Resize(p, 10, 6));
  EXPECT_EQ(p.bmWidth, 12);
  for (int32_t i = 0; i < 10; ++i)
    EXPECT_EQ(pixel_of(p, i, 5), pixel_at(i / 2, 2, 8));
  Picture q = numbered_picture(10, 1, 24);
  ASSERT_TRUE(Resize(q, 3, 1));
  EXPECT_EQ(pixel_of(q, 0, 0), pixel_at(0, 0, 24));
  EXPECT_EQ(pixel_of(q, 1, 0), pixel_at(3, 0, 24));
  EXPECT_EQ(pixel_of(q, 2, 0), pixel_at(6, 0, 24));
}

// Byte offsets of source columns past 10922 no longer wrap in 16 bits.
TEST(ResizeTest, WideTwentyFourBitPicturesSampleTheRightColumns) {
  // Shrinking 30000 columns to 12001 reaches source column 29997, whose 24-bit byte offset is
  // 89991. Growing 11000 to 22000 reaches column 10999, past column 10923 at byte 32769.
  Picture p = numbered_picture(30000, 2, 24);
  ASSERT_TRUE(Resize(p, 12001, 3));
  expect_sampled(p, 30000, 2, 12001, 3, 24);
  Picture wide = numbered_picture(11000, 1, 24);
  ASSERT_TRUE(Resize(wide, 22000, 1));
  expect_sampled(wide, 11000, 1, 22000, 1, 24);
}

TEST(ResizeTest, NoMemoryForTheBlockOrTheColumnTableChangesNothing) {
  for (int bits : {8, 24}) {
    for (int failing : {0, 1}) {
      test::RecordingHost recording;
      ScopedHost scoped(recording);
      Picture p = numbered_picture(5, 3, bits);
      const test::PictureState before = state_of(p);
      // The loop runs with 0 and with 1; -1 is set again before the state is compared.
      fail_allocation_after(failing);
      EXPECT_FALSE(Resize(p, 10, 6));
      fail_allocation_after(-1);
      EXPECT_TRUE(state_of(p) == before);
      ASSERT_EQ(recording.boxes.size(), 1u);
      EXPECT_EQ(recording.boxes[0].text, "Insufficient Memory to Resize");
      EXPECT_EQ(recording.boxes[0].caption, "");
      EXPECT_EQ(recording.boxes[0].icon, BoxIcon::Exclamation);
      // The failure leaves no busy calls at all, unlike a successful resize.
      EXPECT_TRUE(recording.busy_calls.empty());
    }
  }
}

// The expected values show the rule. Leading spaces and a plus sign are skipped, and at most four
// digits are read, stopping at the first other character. Zero, a minus sign or no digits give 0
// or no value, which value_or treats alike.
TEST(ResizeTest, SizeFieldsAsTyped) {
  const struct {
    const char* text;
    int expected;  // 0: "Invalid width or height!"
  } cases[] = {
      {"640", 640}, {"1200", 1200}, {"12345", 1234}, {"12ab", 12},   {" 7", 7},
      {"+9", 9},    {"", 0},        {"0", 0},        {"0000", 0},    {"abc", 0},
      {"-5", 0},    {"-0", 0},      {"- 5", 0},      {"9999", 9999},
  };
  for (const auto& c : cases) {
    const std::optional<uint16_t> size = read_size_field(c.text);
    EXPECT_EQ(size.value_or(0), c.expected) << '"' << c.text << '"';
  }
  EXPECT_STREQ(kInvalidWidthOrHeight, "Invalid width or height!");
}

}  // namespace
}  // namespace pv
