/*
 * Wraps libjpeg compression for one run. The constructor installs the error manager before
 * jpeg_create_compress, then the progress hook and a stdio destination. start then writes the
 * header, followed by markers, rows and finish in that order. Every library call goes through
 * call, so a library error surfaces as FatalError outside the C frames.
 */
#include "jpeghost/jpeg_compressor.h"

namespace pv {

JpegCompressor::JpegCompressor(compress_info_ptr cinfo, FILE* output)
    : LibraryCodec(cinfo, reinterpret_cast<j_common_ptr>(&library_struct_)) {
  install_errors();
  call([this] { jpeg_create_compress(&library_struct_); });
  // Set only after creation succeeds, so the destructor never destroys a struct that was not
  // created.
  created_ = true;
  install_progress();
  call([this, output] { jpeg_stdio_dest(&library_struct_, output); });
}

JpegCompressor::~JpegCompressor() {
  if (created_) jpeg_destroy_compress(&library_struct_);
}

void JpegCompressor::start(int quality, bool optimize) {
  library_struct_.image_width = static_cast<JDIMENSION>(record_->image_width);
  library_struct_.image_height = static_cast<JDIMENSION>(record_->image_height);
  library_struct_.input_components = record_->input_components;
  library_struct_.in_color_space =
      record_->in_color_space == CS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  call([&] {
    jpeg_set_defaults(&library_struct_);
    // FALSE lets table values exceed baseline's limits at low quality rather than clamping them.
    jpeg_set_quality(&library_struct_, quality, FALSE);
    if (optimize) library_struct_.optimize_coding = TRUE;
    if (record_->jpeg_color_space == CS_GRAYSCALE)
      jpeg_set_colorspace(&library_struct_, JCS_GRAYSCALE);
    jpeg_start_compress(&library_struct_, TRUE);
  });
  // The reader counted its passes in input_init; the library knows its own now.
  reader_passes_ = record_->total_passes;
  // For example, one reader pass and two library passes give total_passes 3.
  record_->total_passes = static_cast<int16_t>(reader_passes_ + library_->progress->total_passes);
}

JSAMPROW JpegCompressor::alloc_row() {
  JSAMPARRAY buffer = nullptr;
  const auto samples =
      library_struct_.image_width * static_cast<JDIMENSION>(library_struct_.input_components);
  call([&] { buffer = library_struct_.mem->alloc_sarray(library_, JPOOL_IMAGE, samples, 1); });
  // A one-row array is requested, so its only row is the buffer.
  return buffer[0];
}

void JpegCompressor::write_marker(int marker, const uint8_t* data, size_t size) {
  call([&] { jpeg_write_marker(&library_struct_, marker, data, static_cast<unsigned int>(size)); });
}

void JpegCompressor::write_row(JSAMPROW row) {
  call([&] { jpeg_write_scanlines(&library_struct_, &row, 1); });
}

void JpegCompressor::finish() {
  call([this] { jpeg_finish_compress(&library_struct_); });
}

void write_planar_row(JpegCompressor& compressor, JSAMPARRAY planes, JSAMPROW interleaved,
                      int32_t width, int components) {
  if (components == 1) {
    compressor.write_row(planes[0]);
    return;
  }
  const JSAMPLE* red = planes[0];
  const JSAMPLE* green = planes[1];
  const JSAMPLE* blue = planes[2];
  JSAMPROW out = interleaved;
  // Each pixel takes three samples, so interleaved must hold width * 3 of them.
  for (int32_t x = 0; x < width; ++x, out += 3) {
    out[0] = red[x];
    out[1] = green[x];
    out[2] = blue[x];
  }
  compressor.write_row(interleaved);
}

}  // namespace pv
