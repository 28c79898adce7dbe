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
constexpr int kRowsPerRead = 16;
// A file whose data cannot code even one block in this many of the picture
// it declares is cut short beyond use; a shorter cut still shows its rows.
constexpr int64_t kSmallestPart = 8;

// Before the picture is allocated: a few hundred bytes must not claim the
// memory of a picture they could never fill.
void check_data_can_code_picture(decompress_info_ptr cinfo, const JpegDecompressor& decoder,
                                 FILE* input) {
  const int64_t left = bytes_left(input);
  if (left < 0) return;
  const int64_t bits = (left + decoder.bytes_buffered()) * 8;
  if (bits * kSmallestPart < decoder.least_coded_bits())
    raise_error(cinfo->emethods, kPrematureEnd);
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
