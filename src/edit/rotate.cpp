/*
 * Turns a picture a quarter turn clockwise by copying its pixels, tile by tile, into a new block
 * that replace_pixels installs, and mirrors it in place left to right or top to bottom. Each pixel
 * routine is templated on one byte per pixel for 8-bit pictures or three for 24-bit ones; rows lie
 * bmWidth pixels apart, and only the first image_width of them are visible.
 */
#include "edit/rotate.h"

#include <algorithm>
#include <cstring>

#include "core/host.h"
#include "picture/picture.h"

namespace pv {

const char* const kNotEnoughMemoryToRotate = "Not enough memory to rotate!";

namespace {

// Square tiles keep both the rows read and the rows written in cache.
constexpr int32_t kTile = 64;

template <int Bytes>
void copy_pixel(uint8_t* to, const uint8_t* from) {
  if constexpr (Bytes == 1) {
    *to = *from;
  } else {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  }
}

// New memory row k holds source column iw - 1 - k, read from source memory
// rows 0 to h - 1 in order.
template <int Bytes>
void rotate_pixels(const uint8_t* from, uint8_t* to, int32_t w, int32_t h, int32_t iw,
                   int32_t bmh) {
  const int64_t from_stride = int64_t{w} * Bytes;
  const int64_t to_stride = int64_t{bmh} * Bytes;
  // The outer loops walk kTile-square tiles of new row k and source row i, so each tile reads at
  // most kTile source rows and writes kTile new rows before moving on.
  for (int32_t k0 = 0; k0 < iw; k0 += kTile) {
    const int32_t k1 = std::min(iw, k0 + kTile);
    for (int32_t i0 = 0; i0 < h; i0 += kTile) {
      const int32_t i1 = std::min(h, i0 + kTile);
      for (int32_t k = k0; k < k1; ++k) {
        // Example: with iw = 100, new row 0 takes source column 99 and new row 99 takes column 0;
        // position i of a new row is source row i.
        const uint8_t* column = from + int64_t{iw - 1 - k} * Bytes;
        uint8_t* out = to + k * to_stride + int64_t{i0} * Bytes;
        for (int32_t i = i0; i < i1; ++i, out += Bytes)
          copy_pixel<Bytes>(out, column + i * from_stride);
      }
    }
  }
}

template <int Bytes>
void flip_left_right(uint8_t* pixels, int32_t w, int32_t h, int32_t iw) {
  const int64_t stride = int64_t{w} * Bytes;
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* left = pixels + i * stride;
    uint8_t* right = left + int64_t{iw - 1} * Bytes;
    // Only the first iw pixels of each row are swapped, iw / 2 pairs, so an odd width leaves its
    // middle pixel in place and the padding is never touched.
    for (int32_t j = 0; j < iw / 2; ++j, left += Bytes, right -= Bytes) {
      for (int b = 0; b < Bytes; ++b)
        std::swap(left[b], right[b]);
    }
  }
}

}  // namespace

int Rotate(Picture& picture) {
  BusyCursor busy;
  const int32_t w = picture.bmWidth;
  const int32_t h = picture.bmHeight;
  const int32_t iw = picture.image_width;
  // New rows are h pixels long, padded as any row is, because the new picture is h wide and iw
  // high.
  const int32_t bmh = padded_width(h);
  const bool eight_bit = picture.is_8bit();
  // The 8-bit block keeps a spare row as every picture block has; the 24-bit
  // one has always been exactly the rows' size.
  const int64_t size = eight_bit ? (int64_t{bmh} + 1) * iw : 3 * int64_t{iw} * bmh;
  Block rotated = allocate_block(static_cast<size_t>(size), Fill::Zero);
  if (!rotated) {
    host().message_box(kNotEnoughMemoryToRotate, "", BoxIcon::Exclamation);
    return 0;
  }
  if (eight_bit) {
    rotate_pixels<1>(picture.hpixels.data(), rotated.data(), w, h, iw, bmh);
  } else {
    rotate_pixels<3>(picture.hpixels.data(), rotated.data(), w, h, iw, bmh);
  }
  replace_pixels(picture, std::move(rotated), h, iw);
  return 1;
}

void Flip(Picture& picture, FlipDirection direction) {
  BusyCursor busy;
  const int32_t w = picture.bmWidth;
  const int32_t h = picture.bmHeight;
  const int32_t iw = picture.image_width;
  const int bytes = picture.is_8bit() ? 1 : 3;
  uint8_t* pixels = picture.hpixels.data();
  if (direction == FlipDirection::LeftRight) {
    if (bytes == 1) {
      flip_left_right<1>(pixels, w, h, iw);
    } else {
      flip_left_right<3>(pixels, w, h, iw);
    }
    return;
  }
  const int64_t stride = int64_t{w} * bytes;
  const int64_t visible = int64_t{iw} * bytes;
  // The visible bytes of row j and row h - 1 - j trade places; with an odd height the middle row
  // is left alone.
  for (int32_t j = 0; j < h / 2; ++j) {
    uint8_t* top = pixels + j * stride;
    std::swap_ranges(top, top + visible, pixels + (int64_t{h} - 1 - j) * stride);
  }
}

}  // namespace pv
