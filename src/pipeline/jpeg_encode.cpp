#include "pipeline/jpeg_encode.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "core/file_ptr.h"
#include "core/host.h"
#include "jpeghost/errors.h"
#include "jpeghost/library_errors.h"
#include "jpeghost/library_progress.h"
#include "picture/progress.h"
#include "pipeline/picture_reader.h"
#include "pipeline/run.h"

namespace pv {
namespace {

constexpr const char* kCouldNotOpen = "Could not open file";

// A click does not stop a JPEG save.
void progress_monitor(compress_info_ptr cinfo, int32_t loopcounter, int32_t looplimit) {
  report_progress(cinfo->completed_passes, cinfo->total_passes, loopcounter, looplimit,
                  ClickRule::StopsNothing);
}

class JpegCompressor {
 public:
  JpegCompressor(compress_info_ptr cinfo, FILE* output) : cinfo_(cinfo) {
    install_library_errors(common(), errors_, cinfo->emethods);
    guarded(common(), errors_, [this] { jpeg_create_compress(&library_); });
    created_ = true;
    // The environment must not change the library's memory limit.
    library_.mem->max_memory_to_use = 0;
    progress_.install(common(), cinfo);
    guarded(common(), errors_, [this, output] { jpeg_stdio_dest(&library_, output); });
  }
  ~JpegCompressor() {
    if (created_) jpeg_destroy_compress(&library_);
  }
  JpegCompressor(const JpegCompressor&) = delete;
  JpegCompressor& operator=(const JpegCompressor&) = delete;

  void start(int quality, bool optimize) {
    library_.image_width = static_cast<JDIMENSION>(cinfo_->image_width);
    library_.image_height = static_cast<JDIMENSION>(cinfo_->image_height);
    library_.input_components = cinfo_->input_components;
    library_.in_color_space = cinfo_->in_color_space == CS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    guarded(common(), errors_, [&] {
      jpeg_set_defaults(&library_);
      jpeg_set_quality(&library_, quality, FALSE);
      if (optimize) library_.optimize_coding = TRUE;
      if (cinfo_->jpeg_color_space == CS_GRAYSCALE) jpeg_set_colorspace(&library_, JCS_GRAYSCALE);
      jpeg_start_compress(&library_, TRUE);
    });
  }

  // The interleaved row from the library's own pool: the run's sample
  // arrays keep a row within one 65,400-byte chunk, which a wide colour row
  // can exceed.
  JSAMPROW alloc_row() {
    JSAMPARRAY buffer = nullptr;
    const auto samples = library_.image_width * static_cast<JDIMENSION>(library_.input_components);
    guarded(common(), errors_,
            [&] { buffer = library_.mem->alloc_sarray(common(), JPOOL_IMAGE, samples, 1); });
    return buffer[0];
  }

  void write_row(JSAMPROW row) {
    guarded(common(), errors_, [&] { jpeg_write_scanlines(&library_, &row, 1); });
  }

  void finish() {
    guarded(common(), errors_, [this] { jpeg_finish_compress(&library_); });
  }

 private:
  j_common_ptr common() { return reinterpret_cast<j_common_ptr>(&library_); }

  compress_info_ptr cinfo_;
  jpeg_compress_struct library_{};
  LibraryErrors errors_{};
  LibraryProgress<compress_info_struct> progress_{};
  bool created_ = false;
};

void compress(compress_info_ptr cinfo, FILE* output, int quality, bool optimize) {
  JpegCompressor compressor(cinfo, output);
  cinfo->methods->input_init(cinfo);
  cinfo->methods->c_ui_method_selection(cinfo);
  compressor.start(quality, optimize);

  external_methods_ptr e = cinfo->emethods;
  const int32_t width = cinfo->image_width;
  const int components = cinfo->input_components;
  JSAMPARRAY pixel_row = e->alloc_small_sarray(e, width, components);
  JSAMPROW interleaved = compressor.alloc_row();
  for (int32_t y = 0; y < cinfo->image_height; ++y) {
    cinfo->methods->get_input_row(cinfo, pixel_row);
    if (components == 1) {
      compressor.write_row(pixel_row[0]);
      continue;
    }
    const JSAMPLE* red = pixel_row[0];
    const JSAMPLE* green = pixel_row[1];
    const JSAMPLE* blue = pixel_row[2];
    JSAMPROW out = interleaved;
    for (int32_t x = 0; x < width; ++x, out += 3) {
      out[0] = red[x];
      out[1] = green[x];
      out[2] = blue[x];
    }
    compressor.write_row(interleaved);
  }
  compressor.finish();
  cinfo->methods->input_term(cinfo);
}

}  // namespace

void c_ui_method_selection(compress_info_ptr cinfo) {
  if (cinfo->in_color_space == CS_GRAYSCALE) {
    cinfo->jpeg_color_space = CS_GRAYSCALE;
    cinfo->num_components = 1;
  }
}

void save2jpg(int hFile2, int16_t Optim, int16_t Quality) {
  CompressRun run;
  compress_info_ptr cinfo = &run.cinfo;
  cinfo->methods->c_ui_method_selection = c_ui_method_selection;
  j_c_defaults(cinfo);
  FilePtr stream(fdopen(hFile2, "wb"));
  if (!stream) {
    close(hFile2);
    raise_error(cinfo->emethods, kCouldNotOpen);
  }
  cinfo->output_file = stream.get();
  cinfo->methods->progress_monitor = progress_monitor;
  jselrdib(cinfo);
  compress(cinfo, stream.get(), Quality, Optim != 0);
  stream.reset();
  host().end_of_run();
}

}  // namespace pv
