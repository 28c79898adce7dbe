/*
 * Feeds the current picture to the compressor one row at a time. jselrdib installs three
 * callbacks. input_init reports 8-bit RGB at the picture's size and rewinds count_rows. Each
 * get_input_row call then splits the next picture row into separate red, green and blue rows and
 * advances count_rows. input_term clears the pixel pointer. Rows come only in order, so input_init
 * must run before the first row.
 */
#include "pipeline/picture_reader.h"

#include "picture/picture.h"

namespace pv {
namespace {

void input_init(compress_info_ptr cinfo) {
  Picture& picture = current_picture();
  cinfo->input_components = 3;
  cinfo->in_color_space = CS_RGB;
  cinfo->image_width = picture.image_width;
  cinfo->image_height = picture.bmHeight;
  cinfo->data_precision = 8;
  picture.pixels = picture.hpixels.data();
  picture.count_rows = 0;
}

void get_indexed_input_row(compress_info_ptr cinfo, JSAMPARRAY pixel_row) {
  Picture& picture = current_picture();
  const uint8_t* in = picture.row(picture.count_rows);
  const RGBQUAD* table = picture.pDibInfo->bmiColors;
  JSAMPROW red = pixel_row[0];
  JSAMPROW green = pixel_row[1];
  JSAMPROW blue = pixel_row[2];
  const int32_t width = cinfo->image_width;
  for (int32_t x = 0; x < width; ++x) {
    // Each input byte is a palette index. The table entry gives all three components of the pixel.
    const RGBQUAD entry = table[in[x]];
    red[x] = entry.rgbRed;
    green[x] = entry.rgbGreen;
    blue[x] = entry.rgbBlue;
  }
  ++picture.count_rows;
}

void get_input_row(compress_info_ptr cinfo, JSAMPARRAY pixel_row) {
  Picture& picture = current_picture();
  const uint8_t* in = picture.row(picture.count_rows);
  JSAMPROW red = pixel_row[0];
  JSAMPROW green = pixel_row[1];
  JSAMPROW blue = pixel_row[2];
  const int32_t width = cinfo->image_width;
  // Stored pixels are three bytes each, in blue, green, red order.
  for (int32_t x = 0; x < width; ++x, in += 3) {
    blue[x] = in[0];
    green[x] = in[1];
    red[x] = in[2];
  }
  ++picture.count_rows;
}

void input_term(compress_info_ptr /*cinfo*/) {
  current_picture().pixels = nullptr;
}

}  // namespace

void jselrdib(compress_info_ptr cinfo) {
  cinfo->methods->input_init = input_init;
  cinfo->methods->input_term = input_term;
  // The row method is chosen once, from the picture's depth at install time. The picture must not
  // change depth before the run ends.
  cinfo->methods->get_input_row =
      current_picture().is_8bit() ? get_indexed_input_row : get_input_row;
}

}  // namespace pv
