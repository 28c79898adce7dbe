#pragma once
// The device-independent bitmap records shared by the picture, the BMP writer
// and the windowing layer's painting. Layouts are fixed by the DIB format.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace pv {

static_assert(std::endian::native == std::endian::little,
              "DIB records are stored in their little-endian file layout");

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // positive: rows bottom-up
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == 14);
static_assert(offsetof(BITMAPINFOHEADER, biSizeImage) == 20);

struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

constexpr int kColorTableEntries = 256;

// The picture's header block: header and a full 256-entry colour table.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[kColorTableEntries];
};
static_assert(sizeof(BITMAPINFO) == 1064);

// The index header: the picture header followed by 256 palette indexes, so
// pixel value k paints with entry k of the realised logical palette.
struct BITMAPINFO_INDEXES {
  BITMAPINFOHEADER bmiHeader;
  uint16_t bmiIndexes[kColorTableEntries];
};
static_assert(sizeof(BITMAPINFO_INDEXES) == 552);

struct PALETTEENTRY {
  uint8_t peRed;
  uint8_t peGreen;
  uint8_t peBlue;
  uint8_t peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);

constexpr uint16_t kPaletteVersion = 0x300;

struct LOGPALETTE {
  uint16_t palVersion;
  uint16_t palNumEntries;
  PALETTEENTRY palPalEntry[kColorTableEntries];
};

// The colour table lies biSize bytes after the start of the header.
inline const RGBQUAD* color_table(const BITMAPINFOHEADER* header) {
  return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(header) +
                                          header->biSize);
}

// Bytes per stored row; bmWidth is a multiple of 4, so no further padding.
inline int64_t dib_row_stride(const BITMAPINFOHEADER& header) {
  return header.biBitCount == 8 ? int64_t{header.biWidth} : 3 * int64_t{header.biWidth};
}

}  // namespace pv
