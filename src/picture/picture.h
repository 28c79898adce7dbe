#pragma once
// The one current picture: a bottom-up DIB in a header block (header and a
// 256-entry colour table) and a pixel block, with a logical palette and an
// index header beside an 8-bit picture.

#include <cstdint>
#include <memory>

#include "core/block.h"
#include "core/dib.h"

namespace pv {

// A palette as the windowing layer holds it; deleting it deletes the object.
class PlatformObject {
 public:
  virtual ~PlatformObject() = default;
};

struct Picture {
  int16_t image_loaded = 0;
  Block hDibInfo;                  // header block, 1064 bytes
  BITMAPINFO* pDibInfo = nullptr;  // locked for the picture's whole life
  Block hpixels;                   // pixel block
  uint8_t* pixels = nullptr;       // set while the pixel block is locked
  int32_t image_width = 0;         // the real width
  int32_t bmWidth = 0;             // image_width rounded up to a multiple of 4
  int32_t bmHeight = 0;
  std::unique_ptr<PlatformObject> hPal;  // logical palette (8-bit only)
  Block hbmInfo;                         // index header (8-bit only), 552 bytes
  BITMAPINFO_INDEXES* pDibInfoPAL = nullptr;
  int16_t count_rows = 0;

  bool is_8bit() const { return pDibInfo != nullptr && pDibInfo->bmiHeader.biBitCount == 8; }
  int64_t row_stride() const { return is_8bit() ? bmWidth : 3 * int64_t{bmWidth}; }
  // Picture row y, counted from the top.
  uint8_t* row(int32_t y) const {
    return hpixels.data() + (int64_t{bmHeight} - 1 - y) * row_stride();
  }
};

Picture& current_picture();

// What the display can show, measured when the main window is created.
struct Display {
  int16_t nPlanes = 1;
  int16_t nBitsPixel = 24;
  int32_t nColors = 16777216;
};

Display& display();

// 2 to the power planes x bits, in 32 bits; deep displays only need to exceed 256.
int32_t colors_of_display(int16_t nPlanes, int16_t nBitsPixel);

// A new picture is 8-bit when the display shows at most 256 colours or the
// user asked for 8-bit pictures.
bool eight_bit_rule();

int32_t padded_width(int32_t image_width);

// Bytes of a pixel block: one spare byte per row and component beyond the
// rows, as the block has always had; the spare bytes stay zero.
int64_t pixel_block_size(int32_t bmWidth, int32_t height, int bits);

// Allocates the picture's header block (header filled, colour table black)
// and its zero-filled pixel block for `bits` (8 or 24) and sets the sizes.
// False when there is no memory; the picture then holds what it got.
bool make_picture_blocks(Picture& picture, int32_t image_width, int32_t height, int bits);

// Puts `pixels` in place of the picture's pixel block and makes the sizes,
// the header and, for an 8-bit picture, the index header agree with it.
void replace_pixels(Picture& picture, Block pixels, int32_t image_width, int32_t height);

using LogPalettePtr = std::unique_ptr<LOGPALETTE, FreeDeleter>;

// The logical palette of an 8-bit picture; null when there is no memory.
LogPalettePtr MAKEDIBPALETTE(const BITMAPINFO* lpInfo);

// A new index header block; empty when there is no memory.
Block MAKEINDEXHEADER(const BITMAPINFO* lpInfo);

void FreeAllocated(Picture& picture);

}  // namespace pv
