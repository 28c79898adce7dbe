/*
 * Decodes a JPEG through libjpeg-turbo at a scale of M/8 straight into a bottom-up 24-bit pixel
 * block. decode_reduced_jpeg sets up a heap Decode whose error handlers longjmp back into
 * run_decode; run_decode reads the header, gives up unless worth_reducing agrees, picks the scale
 * with reduced_eighths, checks the block size against the caller's limit, and fills the block from
 * its last row upward. However run_decode ends, the caller destroys the library state if it was
 * created.
 */
#include "picture/reduced_jpeg.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" {
#include <jpeglib.h>
}

#include "core/file_ptr.h"
#include "picture/jpeg_decode.h"
#include "picture/picture.h"

namespace pv {
namespace {

constexpr int kRowsPerRead = 16;

// Everything the library's jump may leave half made lives here, on the
// heap, so it is well defined after the jump.
struct Decode {
  jpeg_decompress_struct library{};
  jpeg_error_mgr errors{};
  std::jmp_buf jump{};
  // Set once jpeg_create_decompress has run, so the decompressor is destroyed only when it exists,
  // even after a jump.
  bool created = false;
  ReducedJpeg result;
};

[[noreturn]] void stop_decode(j_common_ptr library) {
  std::longjmp(static_cast<Decode*>(library->client_data)->jump, 1);
}

// A warning means a damaged file: the whole decode says what it is.
void on_message(j_common_ptr library, int level) {
  // libjpeg passes -1 for a warning; higher levels are trace messages and are ignored.
  if (level < 0) stop_decode(library);
}

void say_nothing(j_common_ptr) {}

bool shown_whole(J_COLOR_SPACE space) {
  return space == JCS_YCbCr || space == JCS_RGB || space == JCS_GRAYSCALE;
}

// The DCT blocks of every component together, which data_shortage weighs against the bytes the
// file still has.
int64_t blocks_of(const jpeg_decompress_struct& library) {
  int64_t blocks = 0;
  for (int ci = 0; ci < library.num_components; ++ci) {
    const jpeg_component_info& component = library.comp_info[ci];
    blocks += int64_t{component.width_in_blocks} * component.height_in_blocks;
  }
  return blocks;
}

// Up to the header: whether the picture is one the current picture takes
// whole and a reduced decode is worth it.
bool worth_reducing(const jpeg_decompress_struct& library, FILE* input, int box_width,
                    int box_height) {
  const auto width = static_cast<int64_t>(library.image_width);
  const auto height = static_cast<int64_t>(library.image_height);
  // A side beyond INT16_MAX is refused here, and progressive coding just below.
  if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return false;
  if (!shown_whole(library.jpeg_color_space) || library.progressive_mode != 0) return false;
  const int64_t left = bytes_left(input);
  if (left < 0) return false;
  // The library may already hold bytes of the file in its source buffer after the header, so they
  // count with what is left.
  const int64_t bytes = left + static_cast<int64_t>(library.src->bytes_in_buffer);
  if (data_shortage(bytes, blocks_of(library), library.arith_code != 0) != DataShortage::None)
    return false;
  return reduced_eighths(static_cast<int32_t>(width), static_cast<int32_t>(height), box_width,
                         box_height) < 8;
}

// Between the jump's setjmp and the end: no object with a destructor.
bool run_decode(Decode& decode, FILE* input, int box_width, int box_height, size_t max_bytes,
                const std::atomic<bool>& stop) {
  jpeg_decompress_struct& library = decode.library;
  // A longjmp from stop_decode lands here with 1, so any library error or warning ends the decode
  // as a plain false.
  if (setjmp(decode.jump) != 0) return false;
  jpeg_create_decompress(&library);
  decode.created = true;
  library.client_data = &decode;
  jpeg_stdio_src(&library, input);
  jpeg_read_header(&library, TRUE);
  if (!worth_reducing(library, input, box_width, box_height)) return false;

  ReducedJpeg& result = decode.result;
  result.full_width = static_cast<int32_t>(library.image_width);
  result.full_height = static_cast<int32_t>(library.image_height);
  result.eighths = reduced_eighths(result.full_width, result.full_height, box_width, box_height);
  library.scale_num = static_cast<unsigned>(result.eighths);
  library.scale_denom = 8;
  // BGR order is the byte order of a 24-bit DIB row, so rows go into the block without swapping.
  library.out_color_space = JCS_EXT_BGR;
  library.do_block_smoothing = FALSE;
  jpeg_calc_output_dimensions(&library);
  result.width = static_cast<int32_t>(library.output_width);
  result.height = static_cast<int32_t>(library.output_height);
  const size_t stride = 3 * static_cast<size_t>(padded_width(result.width));
  const auto size =
      static_cast<size_t>(pixel_block_size(padded_width(result.width), result.height, 24));
  if (size > max_bytes) return false;

  jpeg_start_decompress(&library);
  // Not through the allocation gate, which belongs to the window's thread.
  result.rows = adopt_block(static_cast<uint8_t*>(std::calloc(size, 1)), size);
  if (!result.rows) return false;
  // The first row read is the bottom row of the block.
  uint8_t* const bottom = result.rows.data() + stride * static_cast<size_t>(result.height - 1);
  JSAMPROW rows[kRowsPerRead];
  while (library.output_scanline < library.output_height) {
    // The flag is checked once per batch of up to 16 rows, so a stop takes effect within one
    // batch.
    if (stop.load(std::memory_order_relaxed)) return false;
    const JDIMENSION first = library.output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(kRowsPerRead, library.output_height - first);
    for (JDIMENSION k = 0; k < count; ++k)
      rows[k] = bottom - stride * (first + k);
    jpeg_read_scanlines(&library, rows, count);
  }
  jpeg_finish_decompress(&library);
  return true;
}

}  // namespace

int reduced_eighths(int32_t width, int32_t height, int box_width, int box_height) {
  if (width <= 0 || height <= 0 || box_width <= 0 || box_height <= 0) return 8;
  const double scale = std::min(double(box_width) / width, double(box_height) / height);
  if (scale >= 1.0) return 8;
  // The 1e-9 keeps an exact eighth from rounding up: a 1600-wide picture in a 400 box gives 0.25 *
  // 8 = 2, so 2/8; a scale of 0.26 gives ceil(2.08) = 3.
  return std::clamp(static_cast<int>(std::ceil(scale * 8 - 1e-9)), 1, 8);
}

std::optional<ReducedJpeg> decode_reduced_jpeg(const std::string& path, int box_width,
                                               int box_height, size_t max_bytes,
                                               const std::atomic<bool>& stop) {
  FilePtr input = open_for_reading(path.c_str());
  if (!input) return std::nullopt;
  auto decode = std::make_unique<Decode>();
  decode->library.err = jpeg_std_error(&decode->errors);
  decode->errors.error_exit = stop_decode;
  decode->errors.emit_message = on_message;
  decode->errors.output_message = say_nothing;
  const bool done = run_decode(*decode, input.get(), box_width, box_height, max_bytes, stop);
  // Destroyed here, outside run_decode, so it happens after a normal return and after a jump
  // alike.
  if (decode->created) jpeg_destroy_decompress(&decode->library);
  if (!done) return std::nullopt;
  return std::move(decode->result);
}

}  // namespace pv
