#include "picture/display_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "jpeghost/errors.h"
#include "picture/picture.h"

namespace pv {
namespace {

constexpr const char* kTooLarge = "Image too large for this implementation";

void output_init(decompress_info_ptr cinfo) {
  Picture& picture = current_picture();
  check_picture_size(cinfo);
  const bool eight_bit = eight_bit_rule();
  if (!make_picture_blocks(picture, cinfo->image_width, cinfo->image_height, eight_bit ? 8 : 24))
    raise_error(cinfo->emethods, kNoMemoryMessage);
  picture.pixels = picture.hpixels.data();
  picture.count_rows = 0;

  if (cinfo->out_color_space == CS_GRAYSCALE && eight_bit) {
    for (int k = 0; k < kColorTableEntries; ++k) {
      const auto level = static_cast<uint8_t>(k);
      picture.pDibInfo->bmiColors[k] = RGBQUAD{level, level, level, 0};
    }
  }
}

void put_color_map(decompress_info_ptr /*cinfo*/, int16_t num_colors, JSAMPARRAY colormap) {
  if (!eight_bit_rule()) return;
  RGBQUAD* table = current_picture().pDibInfo->bmiColors;
  const int n = std::clamp<int>(num_colors, 0, kColorTableEntries);
  for (int k = 0; k < n; ++k) {
    table[k] = RGBQUAD{colormap[2][k], colormap[1][k], colormap[0][k], 0};
  }
  for (int k = n; k < kColorTableEntries; ++k)
    table[k] = RGBQUAD{0, 0, 0, 0};
}

// Rows past the picture's height would land outside the block; an engine
// never sends them, but a miscounting one must not write out of bounds.
bool next_row_fits(const Picture& picture) {
  return picture.count_rows < picture.bmHeight;
}

void put_pixel_rows(decompress_info_ptr /*cinfo*/, int16_t num_rows, JSAMPIMAGE pixel_data) {
  Picture& picture = current_picture();
  const auto width = static_cast<size_t>(picture.image_width);
  for (int r = 0; r < num_rows && next_row_fits(picture); ++r) {
    std::memcpy(picture.row(picture.count_rows), pixel_data[0][r], width);
    ++picture.count_rows;
  }
}

void put_demapped_rows(decompress_info_ptr cinfo, int16_t num_rows, JSAMPIMAGE pixel_data) {
  Picture& picture = current_picture();
  const int32_t width = picture.image_width;
  const bool grey = cinfo->out_color_space == CS_GRAYSCALE;
  for (int r = 0; r < num_rows && next_row_fits(picture); ++r) {
    uint8_t* out = picture.row(picture.count_rows);
    if (grey) {
      const JSAMPLE* in = pixel_data[0][r];
      for (int32_t x = 0; x < width; ++x, out += 3)
        out[0] = out[1] = out[2] = in[x];
    } else {
      const JSAMPLE* red = pixel_data[0][r];
      const JSAMPLE* green = pixel_data[1][r];
      const JSAMPLE* blue = pixel_data[2][r];
      for (int32_t x = 0; x < width; ++x, out += 3) {
        out[0] = blue[x];
        out[1] = green[x];
        out[2] = red[x];
      }
    }
    ++picture.count_rows;
  }
}

void output_term(decompress_info_ptr /*cinfo*/) {}

// RGB to BGR two pixels at a time in one 8-byte word, which takes a third
// of the time of byte moves on a 20-megapixel photo. The word's last two
// bytes are the next pixel's, written back unchanged until its own turn, so
// the loop stops while a third pixel follows. Returns the pixels done.
int32_t swap_pixel_pairs(const JSAMPLE* in, uint8_t* out, int32_t width) {
  if constexpr (std::endian::native != std::endian::little) return 0;
  constexpr uint64_t kFirst = 0x0000'0000'FF00'00FF;  // each pixel's first byte
  constexpr uint64_t kGreen = 0x0000'00FF'0000'FF00;
  constexpr uint64_t kNext = 0xFFFF'0000'0000'0000;
  int32_t x = 0;
  for (; x + 2 < width; x += 2, in += 6, out += 6) {
    uint64_t pair;
    std::memcpy(&pair, in, sizeof pair);
    const uint64_t swapped =
        ((pair & kFirst) << 16) | ((pair >> 16) & kFirst) | (pair & kGreen) | (pair & kNext);
    std::memcpy(out, &swapped, sizeof swapped);
  }
  return x;
}

}  // namespace

// Sizes are 16-bit values; larger pictures are refused rather than wrapped.
void check_picture_size(decompress_info_ptr cinfo) {
  if (cinfo->image_height < 0 || cinfo->image_height > INT16_MAX || cinfo->image_width < 0 ||
      cinfo->image_width > INT16_MAX) {
    raise_error(cinfo->emethods, kTooLarge);
  }
  if (cinfo->image_width == 0 || cinfo->image_height == 0) {
    raise_error(cinfo->emethods, kEmptyImage, {cinfo->image_width, cinfo->image_height});
  }
}

void jselwdisp(decompress_info_ptr cinfo) {
  cinfo->methods->output_init = output_init;
  cinfo->methods->put_color_map = put_color_map;
  cinfo->methods->output_term = output_term;
  if (eight_bit_rule()) {
    cinfo->quantize_colors = 1;
    cinfo->desired_number_of_colors = static_cast<int16_t>(std::min(display().nColors, 256));
    cinfo->methods->put_pixel_rows = put_pixel_rows;
  } else {
    cinfo->quantize_colors = 0;
    cinfo->methods->put_pixel_rows = put_demapped_rows;
  }
  // Grey levels go in as they are; with the grey ramp they are the indexes.
  if (cinfo->out_color_space == CS_GRAYSCALE) cinfo->quantize_colors = 0;
}

void put_interleaved_rows(decompress_info_ptr /*cinfo*/, int num_rows, JSAMPARRAY rows,
                          int components) {
  Picture& picture = current_picture();
  const int32_t width = picture.image_width;
  for (int r = 0; r < num_rows && next_row_fits(picture); ++r) {
    const JSAMPLE* in = rows[r];
    uint8_t* out = picture.row(picture.count_rows);
    int32_t x = 0;
    if (components == 3) x = swap_pixel_pairs(in, out, width);
    for (in += x * components, out += x * 3; x < width; ++x, in += components, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
    ++picture.count_rows;
  }
}

}  // namespace pv
