#include "picture/jpeg_decode.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

extern "C" {
#include <jpeglib.h>
}

#include "core/host.h"
#include "jpeghost/errors.h"
#include "picture/display_writer.h"
#include "picture/progress.h"
#include "pipeline/run.h"

namespace pv {
namespace {

constexpr const char* kCouldNotOpen = "Could not open file";
constexpr int kRowsPerRead = 16;

struct ErrorManager {
  jpeg_error_mgr pub;  // first, so the library's pointer is ours
  std::jmp_buf jump;
  external_methods_ptr emethods;
};

struct ProgressBridge {
  jpeg_progress_mgr pub;  // first, as above
  decompress_info_ptr cinfo;
};

void on_error_exit(j_common_ptr library) {
  std::longjmp(reinterpret_cast<ErrorManager*>(library->err)->jump, 1);
}

// The library's warnings are shown as it would show them: the first of a run.
// Its traces never are, since the trace level is 0.
void on_emit_message(j_common_ptr library, int msg_level) {
  if (msg_level >= 0) return;
  auto* errors = reinterpret_cast<ErrorManager*>(library->err);
  if (errors->pub.num_warnings++ != 0) return;
  char text[JMSG_LENGTH_MAX];
  errors->pub.format_message(library, text);
  raise_trace(errors->emethods, 0, escape_percent(text).c_str());
}

void on_progress(j_common_ptr library) {
  auto* bridge = reinterpret_cast<ProgressBridge*>(library->progress);
  decompress_info_ptr cinfo = bridge->cinfo;
  cinfo->total_passes = static_cast<int16_t>(bridge->pub.total_passes);
  cinfo->completed_passes = static_cast<int16_t>(bridge->pub.completed_passes);
  cinfo->methods->progress_monitor(cinfo, static_cast<int32_t>(bridge->pub.pass_counter),
                                   static_cast<int32_t>(bridge->pub.pass_limit));
}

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
// progress hook. Every library call goes through `guarded`, so a library
// error longjmps only across the library's own frames.
class JpegDecompressor {
 public:
  JpegDecompressor(decompress_info_ptr cinfo, FILE* input) : cinfo_(cinfo) {
    library_.err = jpeg_std_error(&errors_.pub);
    errors_.pub.error_exit = on_error_exit;
    errors_.pub.emit_message = on_emit_message;
    errors_.emethods = cinfo->emethods;
    guarded([this] { jpeg_create_decompress(&library_); });
    created_ = true;
    // The environment must not change the library's memory limit.
    library_.mem->max_memory_to_use = 0;
    progress_.pub.progress_monitor = on_progress;
    progress_.cinfo = cinfo;
    library_.progress = &progress_.pub;
    guarded([this, input] { jpeg_stdio_src(&library_, input); });
  }
  ~JpegDecompressor() {
    if (created_) jpeg_destroy_decompress(&library_);
  }
  JpegDecompressor(const JpegDecompressor&) = delete;
  JpegDecompressor& operator=(const JpegDecompressor&) = delete;

  void read_header() {
    guarded([this] { jpeg_read_header(&library_, TRUE); });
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
    guarded([this] { jpeg_start_decompress(&library_); });
    cinfo_->color_out_comps = static_cast<int16_t>(library_.out_color_components);
    cinfo_->final_out_comps = static_cast<int16_t>(library_.output_components);
    cinfo_->actual_number_of_colors = static_cast<int16_t>(library_.actual_number_of_colors);
    cinfo_->colormap = library_.colormap;
  }

  int output_components() const { return library_.output_components; }
  int32_t output_width() const { return static_cast<int32_t>(library_.output_width); }
  bool rows_left() const { return library_.output_scanline < library_.output_height; }

  int read_rows(JSAMPARRAY rows, int max_rows) {
    JDIMENSION got = 0;
    guarded([&] { got = jpeg_read_scanlines(&library_, rows, static_cast<JDIMENSION>(max_rows)); });
    return static_cast<int>(got);
  }

  void finish() {
    guarded([this] { jpeg_finish_decompress(&library_); });
  }

 private:
  template <typename Call>
  void guarded(Call call) {
    if (!call_library(call)) {
      char text[JMSG_LENGTH_MAX];
      errors_.pub.format_message(reinterpret_cast<j_common_ptr>(&library_), text);
      raise_error(cinfo_->emethods, escape_percent(text).c_str());
    }
  }

  // The only frame a library error jumps back into; it holds no objects.
  template <typename Call>
  bool call_library(Call& call) {
    if (setjmp(errors_.jump) != 0) return false;
    call();
    return true;
  }

  decompress_info_ptr cinfo_;
  jpeg_decompress_struct library_{};
  ErrorManager errors_{};
  ProgressBridge progress_{};
  bool created_ = false;
};

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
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
  JSAMPARRAY rows = cinfo->emethods->alloc_small_sarray(
      cinfo->emethods, decoder.output_width() * components, kRowsPerRead);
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
  std::unique_ptr<FILE, FileCloser> input(std::fopen(szFileName, "rb"));
  if (!input) raise_error(cinfo->emethods, kCouldNotOpen);
  cinfo->input_file = input.get();
  cinfo->methods->progress_monitor = progress_monitor;
  decode(cinfo, input.get());
  input.reset();
  host().end_of_run();
}

}  // namespace pv
