#pragma once
// libjpeg's compressor behind one object, writing a stdio stream from the
// rows and settings of a compress_info_struct.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/records.h"
#include "jpeghost/library_codec.h"

namespace pv {

class JpegCompressor : private LibraryCodec<compress_info_struct> {
 public:
  JpegCompressor(compress_info_ptr cinfo, FILE* output);
  ~JpegCompressor();

  // The record's sizes, components and colour spaces, the default tables
  // scaled to `quality`, and optimized Huffman tables when asked. From here
  // the record's passes are the reader's followed by the library's.
  void start(int quality, bool optimize);
  // One interleaved row from the library's own pool: the run's sample arrays
  // keep a row within one 65,400-byte chunk, which a wide colour row can exceed.
  JSAMPROW alloc_row();
  // A marker segment after the JFIF header the library wrote in start(),
  // before the frame: only between start() and the first row.
  void write_marker(int marker, const uint8_t* data, size_t size);
  void write_row(JSAMPROW row);
  void finish();

 private:
  jpeg_compress_struct library_struct_{};
  bool created_ = false;
};

// Writes the planar rows of one `get_input_row` call as one interleaved row.
void write_planar_row(JpegCompressor& compressor, JSAMPARRAY planes, JSAMPROW interleaved,
                      int32_t width, int components);

}  // namespace pv
