/*
 * Tests picture helpers: width padding, display colour counts and the eight-bit rule, allocating
 * and replacing pixel blocks, building palettes and index headers, and releasing everything with
 * FreeAllocated. Several helpers read or write global display and option state, so the tests that
 * touch it reset it at both ends. fail_allocation_after(n) makes the allocation after n successful
 * ones fail, and -1 switches that off again; this drives the no-memory paths.
 */
#include "picture/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/options.h"
#include "support/support.h"

namespace pv {
namespace {

// Rows round up to the next multiple of four pixels, e.g. 641 to 644 and 32767 to 32768.
TEST(PictureTest, WidthIsPaddedToMultipleOfFour) {
  const struct {
    int32_t width;
    int32_t padded;
  } cases[] = {{1, 4}, {3, 4}, {4, 4}, {5, 8}, {640, 640}, {641, 644}, {32767, 32768}};
  for (const auto& c : cases)
    EXPECT_EQ(padded_width(c.width), c.padded) << c.width;
}

// Colours are 2 raised to planes times bits: 1x4 and 4x1 both give 16. With 32 bits the test only
// checks that the count exceeds 256.
TEST(PictureTest, DisplayColorsAndTheEightBitRule) {
  test::reset_program_state();
  EXPECT_EQ(colors_of_display(1, 4), 16);
  EXPECT_EQ(colors_of_display(4, 1), 16);
  EXPECT_EQ(colors_of_display(1, 8), 256);
  EXPECT_EQ(colors_of_display(1, 24), 16777216);
  EXPECT_GT(colors_of_display(1, 32), 256);

  // The rule holds on a 256-colour display, fails on a 24-bit one, and the Use_8bitBm option
  // forces it on again.
  display().nColors = 256;
  EXPECT_TRUE(eight_bit_rule());
  display().nColors = colors_of_display(1, 24);
  EXPECT_FALSE(eight_bit_rule());
  options().Use_8bitBm = 1;
  EXPECT_TRUE(eight_bit_rule());
  test::reset_program_state();
}

TEST(PictureTest, BlocksOfANewPictureFollowItsSizeAndDepth) {
  for (int bits : {8, 24}) {
    Picture p;
    // Width 5 pads to 8. biSizeImage is padded width times height times bytes per pixel, e.g.
    // 8*3*3 = 72 for 24 bits.
    ASSERT_TRUE(make_picture_blocks(p, 5, 3, bits));
    const int bytes = bits / 8;
    EXPECT_EQ(p.image_width, 5);
    EXPECT_EQ(p.bmWidth, 8);
    EXPECT_EQ(p.bmHeight, 3);
    const BITMAPINFOHEADER& h = p.pDibInfo->bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 8);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, bits);
    EXPECT_EQ(h.biSizeImage, 8u * 3 * bytes);
    // One spare byte per row and component.
    EXPECT_EQ(p.hpixels.size(), size_t(9 * 3 * bytes));
    EXPECT_EQ(std::count(p.hpixels.data(), p.hpixels.data() + p.hpixels.size(), 0),
              static_cast<long>(p.hpixels.size()));
  }
  // Failing the first or the second allocation each makes the call fail, so both blocks are
  // checked.
  for (int failing : {0, 1}) {
    Picture p;
    fail_allocation_after(failing);
    EXPECT_FALSE(make_picture_blocks(p, 5, 3, 24));
    fail_allocation_after(-1);
  }
}

TEST(PictureTest, ReplacingThePixelsUpdatesSizesAndBothHeaders) {
  Picture p;
  ASSERT_TRUE(make_picture_blocks(p, 5, 3, 8));
  // An index header with its PAL pointer is attached so that replace_pixels has two headers to
  // update.
  p.hbmInfo = MAKEINDEXHEADER(p.pDibInfo);
  p.pDibInfoPAL = reinterpret_cast<BITMAPINFO_INDEXES*>(p.hbmInfo.data());
  Block pixels = allocate_block(size_t(pixel_block_size(12, 7, 8)), Fill::Zero);
  uint8_t* const data = pixels.data();
  // The block is moved in rather than copied, which is why the data pointer must stay the same.
  // Width 10 pads to 12, and 12*7 = 84 goes into both headers.
  replace_pixels(p, std::move(pixels), 10, 7);
  EXPECT_EQ(p.hpixels.data(), data);
  EXPECT_EQ(p.image_width, 10);
  EXPECT_EQ(p.bmWidth, 12);
  EXPECT_EQ(p.bmHeight, 7);
  for (const BITMAPINFOHEADER* h : {&p.pDibInfo->bmiHeader, &p.pDibInfoPAL->bmiHeader}) {
    EXPECT_EQ(h->biWidth, 12);
    EXPECT_EQ(h->biHeight, 7);
    EXPECT_EQ(h->biSizeImage, 84u);
  }

  Picture deep;
  ASSERT_TRUE(make_picture_blocks(deep, 5, 3, 24));
  replace_pixels(deep, allocate_block(size_t(pixel_block_size(4, 5, 24)), Fill::Zero), 3, 5);
  // For 24 bits, width 3 pads to 4, so the size is 3 bytes * 4 * 5 = 60.
  EXPECT_EQ(deep.pDibInfo->bmiHeader.biSizeImage, 3u * 4 * 5);
}

// The entries are all different: blue k, green 255-k, red k/2, and 77 in the reserved byte. This
// shows which byte goes where.
BITMAPINFO header_with_colors() {
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = 8;
  info.bmiHeader.biHeight = 3;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 8;
  info.bmiHeader.biSizeImage = 24;
  for (int k = 0; k < kColorTableEntries; ++k) {
    info.bmiColors[k] = RGBQUAD{uint8_t(k), uint8_t(255 - k), uint8_t(k / 2), 77};
  }
  return info;
}

TEST(PictureTest, PaletteCopiesAllEntriesWithZeroFlags) {
  const BITMAPINFO info = header_with_colors();
  LogPalettePtr palette = MAKEDIBPALETTE(&info);
  ASSERT_TRUE(palette);
  // 0x300 is the logical palette version. The red and blue checks show that the RGBQUAD's
  // blue/green/red order is turned around, and the flags are zero even though the reserved byte
  // holds 77.
  EXPECT_EQ(palette->palVersion, 0x300);
  EXPECT_EQ(palette->palNumEntries, 256);
  for (int k = 0; k < kColorTableEntries; ++k) {
    EXPECT_EQ(palette->palPalEntry[k].peRed, k / 2);
    EXPECT_EQ(palette->palPalEntry[k].peGreen, 255 - k);
    EXPECT_EQ(palette->palPalEntry[k].peBlue, k);
    EXPECT_EQ(palette->palPalEntry[k].peFlags, 0);
  }
}

TEST(PictureTest, IndexHeaderCopiesHeaderAndCountsIndexes) {
  const BITMAPINFO info = header_with_colors();
  Block block = MAKEINDEXHEADER(&info);
  // 552 = the 40-byte header plus 256 two-byte indexes, which run 0 to 255.
  ASSERT_EQ(block.size(), 552u);
  const auto* indexes = reinterpret_cast<const BITMAPINFO_INDEXES*>(block.data());
  EXPECT_EQ(std::memcmp(&indexes->bmiHeader, &info.bmiHeader, 40), 0);
  for (int k = 0; k < kColorTableEntries; ++k)
    EXPECT_EQ(indexes->bmiIndexes[k], k);
}

TEST(PictureTest, NoMemoryForPaletteOrIndexHeaderGivesNothing) {
  const BITMAPINFO info = header_with_colors();
  // Each call uses up the forced failure, so it is set again before the second one.
  fail_allocation_after(0);
  EXPECT_FALSE(MAKEDIBPALETTE(&info));
  fail_allocation_after(0);
  EXPECT_FALSE(MAKEINDEXHEADER(&info));
  fail_allocation_after(-1);
}

// Counts its own destruction, so the test can see how many times the picture's palette object is
// deleted.
class Tracked : public PlatformObject {
 public:
  explicit Tracked(int* deleted) : deleted_(deleted) {}
  ~Tracked() override { ++*deleted_; }

 private:
  int* deleted_;
};

// At 24 bits there is no index header and no palette; at 8 bits both exist. A second FreeAllocated
// must not delete the palette again.
TEST(PictureTest, FreeAllocatedReleasesOnceAndOnlyWhatTheDepthHas) {
  for (int bits : {8, 24}) {
    Picture picture;
    int palettes_deleted = 0;
    picture.hDibInfo = allocate_block(sizeof(BITMAPINFO), Fill::Zero);
    picture.pDibInfo = reinterpret_cast<BITMAPINFO*>(picture.hDibInfo.data());
    picture.pDibInfo->bmiHeader.biBitCount = static_cast<uint16_t>(bits);
    picture.hpixels = allocate_block(16, Fill::Zero);
    if (bits == 8) {
      picture.hbmInfo = MAKEINDEXHEADER(picture.pDibInfo);
      picture.hPal = std::make_unique<Tracked>(&palettes_deleted);
    }
    picture.image_loaded = 1;

    FreeAllocated(picture);
    EXPECT_EQ(picture.image_loaded, 0);
    EXPECT_FALSE(picture.hDibInfo);
    EXPECT_FALSE(picture.hpixels);
    EXPECT_FALSE(picture.hbmInfo);
    EXPECT_EQ(palettes_deleted, bits == 8 ? 1 : 0);

    FreeAllocated(picture);
    EXPECT_EQ(palettes_deleted, bits == 8 ? 1 : 0);
  }
}

}  // namespace
}  // namespace pv
