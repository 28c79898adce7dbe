#pragma once
// libjpeg's decompressor behind one object, reading a stdio stream and
// reporting into a decompress_info_struct.

#include <cstdint>
#include <cstdio>

#include "core/records.h"
#include "jpeghost/library_codec.h"

namespace pv {

class JpegDecompressor : private LibraryCodec<decompress_info_struct> {
 public:
  JpegDecompressor(decompress_info_ptr cinfo, FILE* input);
  ~JpegDecompressor();

  // Fills the record's image sizes, components and colour space.
  void read_header();
  // Hands the record's decoding parameters to the library and starts it;
  // fills the record's output components and colour map.
  void start();
  // After the header: the 8x8 blocks of all components of the picture.
  int64_t blocks() const;
  // Arithmetic coding, which can take less than a bit per block; Huffman
  // coding never does.
  bool arithmetic() const { return library_struct_.arith_code != 0; }
  // Bytes the library has read from the stream and not used yet.
  int64_t bytes_buffered() const {
    return static_cast<int64_t>(library_struct_.src->bytes_in_buffer);
  }
  int output_components() const { return library_struct_.output_components; }
  // Row buffers from the library's own pool: the run's sample arrays keep a
  // row within one 65,400-byte chunk, which a wide colour row can exceed.
  JSAMPARRAY alloc_rows(int rows);
  bool rows_left() const { return library_struct_.output_scanline < library_struct_.output_height; }
  int read_rows(JSAMPARRAY rows, int max_rows);
  void finish();

 private:
  jpeg_decompress_struct library_struct_{};
  bool created_ = false;
};

}  // namespace pv
