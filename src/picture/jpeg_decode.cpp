#include "picture/jpeg_decode.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/file_ptr.h"
#include "core/host.h"
#include "jpeghost/errors.h"
#include "jpeghost/jpeg_decompressor.h"
#include "jpeghost/run.h"
#include "picture/display_writer.h"
#include "picture/progress.h"

namespace pv {
namespace {

constexpr const char* kCouldNotOpen = "Could not open file";
constexpr const char* kPrematureEnd = "Premature end of JPEG file";
constexpr const char* kTooLittleData = "Too little data for a picture of %d x %d pixels";
constexpr int kRowsPerRead = 16;
// A Huffman-coded file whose data cannot code even one block in this many of
// the picture it declares is cut short beyond use; a shorter cut still shows
// its rows.
constexpr int64_t kSmallestPart = 8;
// A picture of up to this many blocks decodes from whatever its file holds:
// the picture and the library's buffers stay within a few hundred megabytes.
constexpr int64_t kFreeBlocks = 512 * 1024;
// A larger one needs this much data per block, any coding: a photograph
// takes ten times more, a file cut to a quarter still has it, and a file of
// 1 MB can claim no more than the free size.
constexpr int64_t kLeastBytesPerBlock = 2;

// Before the picture is allocated: a few hundred bytes must not claim the
// memory of a picture they could never fill.
void check_data_can_code_picture(decompress_info_ptr cinfo, const JpegDecompressor& decoder,
                                 FILE* input) {
  const int64_t left = bytes_left(input);
  if (left < 0) return;
  switch (data_shortage(left + decoder.bytes_buffered(), decoder.blocks(), decoder.arithmetic())) {
    case DataShortage::None:
      return;
    case DataShortage::PrematureEnd:
      raise_error(cinfo->emethods, kPrematureEnd);
    case DataShortage::TooLittleData:
      raise_error(cinfo->emethods, kTooLittleData, {cinfo->image_width, cinfo->image_height});
  }
}

void decode(decompress_info_ptr cinfo, FILE* input) {
  JpegDecompressor decoder(cinfo, input);
  decoder.read_header();
  // Before the library sets up its buffers for the whole image.
  check_picture_size(cinfo);
  check_data_can_code_picture(cinfo, decoder, input);
  cinfo->methods->d_ui_method_selection(cinfo);
  decoder.start();
  cinfo->methods->output_init(cinfo);
  if (decoder.output_components() == 1 && cinfo->quantize_colors != 0) {
    cinfo->methods->put_color_map(cinfo, cinfo->actual_number_of_colors, cinfo->colormap);
  }

  const int components = decoder.output_components();
  JSAMPARRAY rows = decoder.alloc_rows(kRowsPerRead);
  while (decoder.rows_left()) {
    const int got = decoder.read_rows(rows, kRowsPerRead);
    if (components == 1) {
      // Indexes or grey levels: one component, so interleaved is planar.
      cinfo->methods->put_pixel_rows(cinfo, static_cast<int16_t>(got), &rows);
    } else {
      put_interleaved_rows(cinfo, got, rows, components);
    }
  }
  decoder.finish();
  cinfo->methods->output_term(cinfo);
}

}  // namespace

void d_ui_method_selection(decompress_info_ptr cinfo) {
  if (cinfo->jpeg_color_space == CS_GRAYSCALE) cinfo->out_color_space = CS_GRAYSCALE;
  if (cinfo->jpeg_color_space == CS_CMYK) cinfo->out_color_space = CS_CMYK;
  jselwdisp(cinfo);
}

DataShortage data_shortage(int64_t bytes, int64_t blocks, bool arithmetic) {
  if (!arithmetic && bytes * 8 * kSmallestPart < blocks) return DataShortage::PrematureEnd;
  if (blocks > kFreeBlocks && bytes < blocks * kLeastBytesPerBlock)
    return DataShortage::TooLittleData;
  return DataShortage::None;
}

void make_DIB(const char* szFileName, int16_t TwoPassQuant, int16_t Dithering) {
  DecompressRun run;
  decompress_info_ptr cinfo = &run.cinfo;
  cinfo->methods->d_ui_method_selection = d_ui_method_selection;
  j_d_defaults(cinfo, true);
  cinfo->two_pass_quantize = TwoPassQuant;
  cinfo->use_dithering = Dithering;
  FilePtr input = open_for_reading(szFileName);
  if (!input) raise_error(cinfo->emethods, kCouldNotOpen);
  cinfo->input_file = input.get();
  cinfo->methods->progress_monitor = decode_progress_monitor;
  decode(cinfo, input.get());
  input.reset();
  host().end_of_run();
}

}  // namespace pv
