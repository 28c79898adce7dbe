/*
 * Fills a run's compression or decompression record with default settings. It also installs a
 * progress monitor that ignores its calls, so code that calls the monitor works even when no real
 * one is plugged in.
 */
#include "core/records.h"

namespace pv {
namespace {

void no_progress(decompress_info_ptr, int32_t, int32_t) {}
void no_input_progress(compress_info_ptr, int32_t, int32_t) {}

}  // namespace

void j_c_defaults(compress_info_ptr cinfo) {
  cinfo->in_color_space = CS_RGB;
  cinfo->input_components = 3;
  cinfo->data_precision = 8;
  cinfo->jpeg_color_space = CS_YCbCr;
  cinfo->num_components = 3;
  cinfo->total_passes = 0;
  cinfo->completed_passes = 0;
  // The record's methods table must already be attached, since the monitor is stored through it.
  cinfo->methods->progress_monitor = no_input_progress;
}

void j_d_defaults(decompress_info_ptr cinfo, bool /*standard_buffering*/) {
  cinfo->out_color_space = CS_RGB;
  cinfo->output_gamma = 1.0;
  cinfo->quantize_colors = 0;
  cinfo->two_pass_quantize = 1;
  cinfo->use_dithering = 1;
  cinfo->desired_number_of_colors = 256;
  cinfo->do_block_smoothing = 0;
  cinfo->do_pixel_smoothing = 0;
  cinfo->total_passes = 0;
  cinfo->completed_passes = 0;
  cinfo->methods->progress_monitor = no_progress;
}

}  // namespace pv
