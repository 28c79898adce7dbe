/*
 * Builds small test pictures whose pixels encode their own coordinates, reads pixel bytes back,
 * and snapshots everything an edit could change so two states compare with ==. numbered_picture
 * fills a blank picture from pixel_at. state_of copies the sizes, the header, any index header and
 * all row bytes including padding.
 */
#include "edit/edit_fixtures.h"

#include <cstring>

#include "support/support.h"

namespace pv::test {

std::vector<uint8_t> pixel_at(int32_t x, int32_t y, int bits) {
  // 8-bit pixels are 1 + x + 16y, for example (2, 1) gives 19. They are distinct only while x < 16
  // and the sum stays below 256.
  if (bits == 8) return {static_cast<uint8_t>(1 + x + 16 * y)};
  // For 24 bits, blue is x's low byte, green is x's high byte with 0x40 set, and red is y + 1 as a
  // byte.
  return {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8 | 0x40),
          static_cast<uint8_t>(y + 1)};
}

Picture numbered_picture(int32_t width, int32_t height, int bits) {
  Picture p = blank_picture(width, height, bits);
  const size_t bytes = bits / 8;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x)
      std::memcpy(p.row(y) + x * bytes, pixel_at(x, y, bits).data(), bytes);
  }
  // Only 8-bit pictures get an index header, built from pDibInfo into hbmInfo; pDibInfoPAL points
  // into that buffer.
  if (bits == 8) {
    p.hbmInfo = MAKEINDEXHEADER(p.pDibInfo);
    p.pDibInfoPAL = reinterpret_cast<BITMAPINFO_INDEXES*>(p.hbmInfo.data());
  }
  return p;
}

std::vector<uint8_t> pixel_of(const Picture& picture, int32_t x, int32_t y) {
  const size_t bytes = picture.is_8bit() ? 1 : 3;
  const uint8_t* at = picture.row(y) + x * bytes;
  return {at, at + bytes};
}

PictureState state_of(const Picture& picture) {
  const auto* header = reinterpret_cast<const uint8_t*>(picture.pDibInfo);
  PictureState s{picture.image_width,
                 picture.bmWidth,
                 picture.bmHeight,
                 {header, header + sizeof(BITMAPINFO)},
                 {},
                 {}};
  // A picture without an index header leaves index_header empty, so it only equals another picture
  // without one.
  if (picture.pDibInfoPAL != nullptr) {
    const auto* index = reinterpret_cast<const uint8_t*>(picture.pDibInfoPAL);
    s.index_header.assign(index, index + sizeof(BITMAPINFO_INDEXES));
  }
  const uint8_t* pixels = picture.hpixels.data();
  s.rows.assign(pixels, pixels + picture.pDibInfo->bmiHeader.biSizeImage);
  return s;
}

}  // namespace pv::test
