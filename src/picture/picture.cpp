/*
 * Holds the single current picture and display record as function-local statics, and builds,
 * resizes and releases a picture's blocks. make_picture_blocks sets up a fresh header and pixel
 * block, replace_pixels swaps in a new pixel block while keeping the header, and FreeAllocated
 * releases everything, but only once image_loaded has been set. The 8-bit extras come from
 * MAKEDIBPALETTE and MAKEINDEXHEADER, both read from the header block's colour table.
 */
#include "picture/picture.h"

#include <cstring>

#include "core/options.h"

namespace pv {

Picture& current_picture() {
  static Picture the_picture;
  return the_picture;
}

Display& display() {
  static Display the_display;
  return the_display;
}

int32_t colors_of_display(int16_t nPlanes, int16_t nBitsPixel) {
  const int bits = int{nPlanes} * int{nBitsPixel};
  // Example: 1 plane of 32 bits gives 32 and so INT32_MAX, since 1 << 31 would not fit a positive
  // int32_t; 1 plane of 8 bits gives 256.
  if (bits >= 31) return INT32_MAX;
  if (bits <= 0) return 1;
  return int32_t{1} << bits;
}

bool eight_bit_rule() {
  return display().nColors <= 256 || options().Use_8bitBm != 0;
}

int32_t padded_width(int32_t image_width) {
  // Rounds up to the next multiple of 4: a width of 13 gives 13 + 4 - 1 = 16, while 16 stays 16.
  return image_width % 4 == 0 ? image_width : image_width + 4 - image_width % 4;
}

int64_t pixel_block_size(int32_t bmWidth, int32_t height, int bits) {
  // For bmWidth 16, height 10 and 24 bits: (16 + 1) * 10 * 3 = 510 bytes, 30 more than the 480 the
  // rows need.
  return (int64_t{bmWidth} + 1) * height * (bits == 8 ? 1 : 3);
}

namespace {

void set_sizes(BITMAPINFOHEADER& header, int32_t bmWidth, int32_t height) {
  header.biWidth = bmWidth;
  header.biHeight = height;
  // biSizeImage follows the header's own row stride, so biWidth and biBitCount must already hold
  // their new values.
  header.biSizeImage = static_cast<uint32_t>(dib_row_stride(header) * height);
}

}  // namespace

bool make_picture_blocks(Picture& picture, int32_t image_width, int32_t height, int bits) {
  picture.image_width = image_width;
  picture.bmWidth = padded_width(image_width);
  picture.bmHeight = height;
  picture.hDibInfo = allocate_block(sizeof(BITMAPINFO), Fill::Zero);
  // On failure the sizes are already set but there is no header block, and no pixel block is
  // tried.
  if (!picture.hDibInfo) return false;
  picture.pDibInfo = reinterpret_cast<BITMAPINFO*>(picture.hDibInfo.data());
  BITMAPINFOHEADER& header = picture.pDibInfo->bmiHeader;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biPlanes = 1;
  header.biBitCount = static_cast<uint16_t>(bits);
  header.biCompression = 0;
  set_sizes(header, picture.bmWidth, height);
  picture.hpixels = allocate_block(
      static_cast<size_t>(pixel_block_size(picture.bmWidth, height, bits)), Fill::Zero);
  return static_cast<bool>(picture.hpixels);
}

void replace_pixels(Picture& picture, Block pixels, int32_t image_width, int32_t height) {
  picture.hpixels = std::move(pixels);
  picture.pixels = nullptr;
  picture.image_width = image_width;
  picture.bmWidth = padded_width(image_width);
  picture.bmHeight = height;
  set_sizes(picture.pDibInfo->bmiHeader, picture.bmWidth, height);
  // The index header holds its own copy of the header, so its sizes must follow too.
  if (picture.is_8bit() && picture.pDibInfoPAL != nullptr)
    set_sizes(picture.pDibInfoPAL->bmiHeader, picture.bmWidth, height);
}

LogPalettePtr MAKEDIBPALETTE(const BITMAPINFO* lpInfo) {
  LogPalettePtr palette(static_cast<LOGPALETTE*>(allocate_raw(sizeof(LOGPALETTE), Fill::Zero)));
  if (!palette) return nullptr;
  palette->palVersion = kPaletteVersion;
  palette->palNumEntries = kColorTableEntries;
  const RGBQUAD* table = color_table(&lpInfo->bmiHeader);
  for (int k = 0; k < kColorTableEntries; ++k) {
    palette->palPalEntry[k] = PALETTEENTRY{table[k].rgbRed, table[k].rgbGreen, table[k].rgbBlue, 0};
  }
  return palette;
}

Block MAKEINDEXHEADER(const BITMAPINFO* lpInfo) {
  Block block = allocate_block(sizeof(BITMAPINFO_INDEXES), Fill::Uninitialised);
  if (!block) return block;
  auto* header = reinterpret_cast<BITMAPINFO_INDEXES*>(block.data());
  std::memcpy(&header->bmiHeader, &lpInfo->bmiHeader, sizeof(BITMAPINFOHEADER));
  for (int k = 0; k < kColorTableEntries; ++k)
    header->bmiIndexes[k] = static_cast<uint16_t>(k);
  return block;
}

void FreeAllocated(Picture& picture) {
  if (picture.image_loaded == 0) return;
  picture.image_loaded = 0;
  // Read before the header block is released, since is_8bit looks through pDibInfo.
  const bool eight_bit = picture.is_8bit();
  picture.hDibInfo.reset();
  picture.pDibInfo = nullptr;
  picture.hpixels.reset();
  picture.pixels = nullptr;
  if (eight_bit) {
    picture.hbmInfo.reset();
    picture.pDibInfoPAL = nullptr;
    picture.hPal.reset();
  }
}

}  // namespace pv
