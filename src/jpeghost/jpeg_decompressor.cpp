/*
 * Wraps libjpeg decompression for one run and mirrors its state into the record. Construction
 * installs errors, creates the struct, and adds the progress hook and a stdio source. read_header,
 * start, read_rows while rows_left, then finish must follow in that order. Colour spaces are
 * mapped both ways, and every library call goes through call, so errors leave as FatalError.
 */
#include "jpeghost/jpeg_decompressor.h"

namespace pv {
namespace {

// YCCK is reported as CMYK; any space outside the five listed comes back as CS_UNKNOWN.
COLOR_SPACE from_library(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return CS_GRAYSCALE;
    case JCS_RGB:
      return CS_RGB;
    case JCS_YCbCr:
      return CS_YCbCr;
    case JCS_CMYK:
    case JCS_YCCK:  // Adobe's CMYK coding; the same picture to us
      return CS_CMYK;
    default:
      return CS_UNKNOWN;
  }
}

// Only grayscale and CMYK are passed through; any other request, YCbCr included, asks the library
// for RGB.
J_COLOR_SPACE to_library(COLOR_SPACE space) {
  switch (space) {
    case CS_GRAYSCALE:
      return JCS_GRAYSCALE;
    case CS_CMYK:
      return JCS_CMYK;
    default:
      return JCS_RGB;
  }
}

}  // namespace

JpegDecompressor::JpegDecompressor(decompress_info_ptr cinfo, FILE* input)
    : LibraryCodec(cinfo, reinterpret_cast<j_common_ptr>(&library_struct_)) {
  install_errors();
  call([this] { jpeg_create_decompress(&library_struct_); });
  // Set only after creation succeeds, so the destructor destroys only a created struct.
  created_ = true;
  install_progress();
  call([this, input] { jpeg_stdio_src(&library_struct_, input); });
}

JpegDecompressor::~JpegDecompressor() {
  if (created_) jpeg_destroy_decompress(&library_struct_);
}

void JpegDecompressor::read_header() {
  // TRUE makes a stream with tables but no image an error.
  call([this] { jpeg_read_header(&library_struct_, TRUE); });
  record_->image_width = static_cast<int32_t>(library_struct_.image_width);
  record_->image_height = static_cast<int32_t>(library_struct_.image_height);
  record_->num_components = static_cast<int16_t>(library_struct_.num_components);
  record_->data_precision = static_cast<int16_t>(library_struct_.data_precision);
  record_->jpeg_color_space = from_library(library_struct_.jpeg_color_space);
}

int64_t JpegDecompressor::blocks() const {
  int64_t blocks = 0;
  for (int ci = 0; ci < library_struct_.num_components; ++ci) {
    const jpeg_component_info& component = library_struct_.comp_info[ci];
    // Summing in 64 bits: a component of 1,000 by 1,000 blocks adds 1,000,000 without overflowing
    // int.
    blocks += int64_t{component.width_in_blocks} * component.height_in_blocks;
  }
  return blocks;
}

// Parameters are set after the header, which would overwrite them.
void JpegDecompressor::start() {
  library_struct_.out_color_space = to_library(record_->out_color_space);
  library_struct_.quantize_colors = record_->quantize_colors != 0;
  library_struct_.desired_number_of_colors = record_->desired_number_of_colors;
  library_struct_.two_pass_quantize = record_->two_pass_quantize != 0;
  // Any non-zero use_dithering selects Floyd-Steinberg; zero turns dithering off.
  library_struct_.dither_mode = record_->use_dithering != 0 ? JDITHER_FS : JDITHER_NONE;
  library_struct_.do_block_smoothing = record_->do_block_smoothing != 0;
  call([this] { jpeg_start_decompress(&library_struct_); });
  record_->color_out_comps = static_cast<int16_t>(library_struct_.out_color_components);
  record_->final_out_comps = static_cast<int16_t>(library_struct_.output_components);
  record_->actual_number_of_colors = static_cast<int16_t>(library_struct_.actual_number_of_colors);
  // The colour map lives in the library's memory, so it is usable at most while this decompressor
  // exists.
  record_->colormap = library_struct_.colormap;
}

JSAMPARRAY JpegDecompressor::alloc_rows(int rows) {
  JSAMPARRAY buffer = nullptr;
  const auto row_samples =
      library_struct_.output_width * static_cast<JDIMENSION>(output_components());
  call([&] {
    buffer = library_struct_.mem->alloc_sarray(library_, JPOOL_IMAGE, row_samples,
                                               static_cast<JDIMENSION>(rows));
  });
  return buffer;
}

int JpegDecompressor::read_rows(JSAMPARRAY rows, int max_rows) {
  JDIMENSION got = 0;
  call([&] {
    // May return fewer rows than max_rows; the count returned is what was filled.
    got = jpeg_read_scanlines(&library_struct_, rows, static_cast<JDIMENSION>(max_rows));
  });
  return static_cast<int>(got);
}

void JpegDecompressor::finish() {
  call([this] { jpeg_finish_decompress(&library_struct_); });
}

}  // namespace pv
