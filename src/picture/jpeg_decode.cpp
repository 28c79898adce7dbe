#include "picture/jpeg_decode.h"

#include <cstdio>
#include <memory>

#include "core/file_ptr.h"
#include "core/host.h"
#include "jpeghost/errors.h"
#include "jpeghost/library_errors.h"
#include "jpeghost/library_progress.h"
#include "picture/display_writer.h"
#include "picture/progress.h"
#include "pipeline/run.h"

namespace pv {
namespace {

constexpr const char* kCouldNotOpen = "Could not open file";
constexpr int kRowsPerRead = 16;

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

// libjpeg behind one object: the library struct, its error manager and the
// progress hook. Every library call goes through `guarded`.
class JpegDecompressor {
 public:
  JpegDecompressor(decompress_info_ptr cinfo, FILE* input) : cinfo_(cinfo) {
    install_library_errors(common(), errors_, cinfo->emethods);
    guarded(common(), errors_, [this] { jpeg_create_decompress(&library_); });
    created_ = true;
    // The environment must not change the library's memory limit.
    library_.mem->max_memory_to_use = 0;
    progress_.install(common(), cinfo);
    guarded(common(), errors_, [this, input] { jpeg_stdio_src(&library_, input); });
  }
  ~JpegDecompressor() {
    if (created_) jpeg_destroy_decompress(&library_);
  }
  JpegDecompressor(const JpegDecompressor&) = delete;
  JpegDecompressor& operator=(const JpegDecompressor&) = delete;

  void read_header() {
    guarded(common(), errors_, [this] { jpeg_read_header(&library_, TRUE); });
    cinfo_->image_width = static_cast<int32_t>(library_.image_width);
    cinfo_->image_height = static_cast<int32_t>(library_.image_height);
    cinfo_->num_components = static_cast<int16_t>(library_.num_components);
    cinfo_->data_precision = static_cast<int16_t>(library_.data_precision);
    cinfo_->jpeg_color_space = from_library(library_.jpeg_color_space);
  }

  // Parameters are set after the header, which would overwrite them.
  void start() {
    library_.out_color_space = to_library(cinfo_->out_color_space);
    library_.quantize_colors = cinfo_->quantize_colors != 0;
    library_.desired_number_of_colors = cinfo_->desired_number_of_colors;
    library_.two_pass_quantize = cinfo_->two_pass_quantize != 0;
    library_.dither_mode = cinfo_->use_dithering != 0 ? JDITHER_FS : JDITHER_NONE;
    library_.do_block_smoothing = cinfo_->do_block_smoothing != 0;
    guarded(common(), errors_, [this] { jpeg_start_decompress(&library_); });
    cinfo_->color_out_comps = static_cast<int16_t>(library_.out_color_components);
    cinfo_->final_out_comps = static_cast<int16_t>(library_.output_components);
    cinfo_->actual_number_of_colors = static_cast<int16_t>(library_.actual_number_of_colors);
    cinfo_->colormap = library_.colormap;
  }

  int output_components() const { return library_.output_components; }

  // Row buffers from the library's own pool: the run's sample arrays keep a
  // row within one 65,400-byte chunk, which a wide colour row can exceed.
  JSAMPARRAY alloc_rows(int rows) {
    JSAMPARRAY buffer = nullptr;
    const auto row_samples = library_.output_width * static_cast<JDIMENSION>(output_components());
    guarded(common(), errors_, [&] {
      buffer = library_.mem->alloc_sarray(common(), JPOOL_IMAGE, row_samples,
                                          static_cast<JDIMENSION>(rows));
    });
    return buffer;
  }
  bool rows_left() const { return library_.output_scanline < library_.output_height; }

  int read_rows(JSAMPARRAY rows, int max_rows) {
    JDIMENSION got = 0;
    guarded(common(), errors_,
            [&] { got = jpeg_read_scanlines(&library_, rows, static_cast<JDIMENSION>(max_rows)); });
    return static_cast<int>(got);
  }

  void finish() {
    guarded(common(), errors_, [this] { jpeg_finish_decompress(&library_); });
  }

 private:
  j_common_ptr common() { return reinterpret_cast<j_common_ptr>(&library_); }

  decompress_info_ptr cinfo_;
  jpeg_decompress_struct library_{};
  LibraryErrors errors_{};
  LibraryProgress<decompress_info_struct> progress_{};
  bool created_ = false;
};

void decode(decompress_info_ptr cinfo, FILE* input) {
  JpegDecompressor decoder(cinfo, input);
  decoder.read_header();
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
  FilePtr input(std::fopen(szFileName, "rb"));
  if (!input) raise_error(cinfo->emethods, kCouldNotOpen);
  cinfo->input_file = input.get();
  cinfo->methods->progress_monitor = progress_monitor;
  decode(cinfo, input.get());
  input.reset();
  host().end_of_run();
}

}  // namespace pv
