#include "edit/resize.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/host.h"
#include "picture/picture.h"

namespace pv {

const char* const kInvalidWidthOrHeight = "Invalid width or height!";
const char* const kInsufficientMemoryToResize = "Insufficient Memory to Resize";

std::optional<uint16_t> read_size_field(std::string_view text) {
  const std::string field(text.substr(0, kSizeFieldLength));
  // A minus sign would wrap to a huge size; it is refused like zero.
  const long value = std::atol(field.c_str());
  if (value <= 0) return std::nullopt;
  return static_cast<uint16_t>(value);
}

namespace {

// Source byte offsets within a row, one per new column, so the row loop does
// one lookup and one copy per pixel. 64-bit, as any width may be resized.
template <int Bytes>
void sample_row(const uint8_t* from, uint8_t* to, const int64_t* offsets, int32_t count) {
  for (int32_t i = 0; i < count; ++i, to += Bytes) {
    const uint8_t* pixel = from + offsets[i];
    if constexpr (Bytes == 1) {
      *to = *pixel;
    } else {
      to[0] = pixel[0];
      to[1] = pixel[1];
      to[2] = pixel[2];
    }
  }
}

template <int Bytes>
void resize_pixels(const Picture& picture, uint8_t* to, const int64_t* offsets, int32_t new_width,
                   int32_t new_height, int32_t new_bmWidth) {
  const uint8_t* from = picture.hpixels.data();
  const int64_t from_stride = int64_t{picture.bmWidth} * Bytes;
  const int64_t to_stride = int64_t{new_bmWidth} * Bytes;
  int64_t previous = -1;
  for (int32_t j = 0; j < new_height; ++j, to += to_stride) {
    const int64_t sr = int64_t{picture.bmHeight} * j / new_height;
    if (sr == previous) {
      std::memcpy(to, to - to_stride, static_cast<size_t>(to_stride));
      continue;
    }
    sample_row<Bytes>(from + sr * from_stride, to, offsets, new_width);
    previous = sr;
  }
}

}  // namespace

bool Resize(Picture& picture, uint16_t new_width, uint16_t new_height) {
  const int32_t new_bmWidth = padded_width(new_width);
  const int bits = picture.is_8bit() ? 8 : 24;
  const int bytes = bits / 8;
  // The header records the pixel bytes in 32 bits; larger is no memory.
  const bool describable = int64_t{new_bmWidth} * bytes * new_height <= int64_t{UINT32_MAX};
  Block resized;
  Block columns;
  if (describable) {
    resized = allocate_block(static_cast<size_t>(pixel_block_size(new_bmWidth, new_height, bits)),
                             Fill::Zero);
    if (resized) columns = allocate_block(size_t{new_width} * sizeof(int64_t), Fill::Zero);
  }
  if (!resized || !columns) {
    host().message_box(kInsufficientMemoryToResize, "", BoxIcon::Exclamation);
    return false;
  }
  BusyCursor busy;
  auto* offsets = reinterpret_cast<int64_t*>(columns.data());
  for (int32_t i = 0; i < new_width; ++i)
    offsets[i] = int64_t{picture.image_width} * i / new_width * bytes;
  if (bytes == 1) {
    resize_pixels<1>(picture, resized.data(), offsets, new_width, new_height, new_bmWidth);
  } else {
    resize_pixels<3>(picture, resized.data(), offsets, new_width, new_height, new_bmWidth);
  }
  replace_pixels(picture, std::move(resized), new_width, new_height);
  return true;
}

}  // namespace pv
