#pragma once
// The working records of a coding run and their tables of operations. A run
// owns one reader-side record, one writer-side record, or both; modules are
// plugged in by jsel... selectors that fill the tables.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace pv {

using JSAMPLE = uint8_t;
using JSAMPROW = JSAMPLE*;
using JSAMPARRAY = JSAMPROW*;
using JSAMPIMAGE = JSAMPARRAY*;

// Flags stored in records are 16-bit, as the arithmetic around them expects.
using boolean = int16_t;

enum COLOR_SPACE : int16_t {
  CS_UNKNOWN = 0,
  CS_GRAYSCALE = 1,
  CS_RGB = 2,
  CS_YCbCr = 3,
  CS_YIQ = 4,
  CS_CMYK = 5,
};

struct compress_info_struct;
struct decompress_info_struct;
struct external_methods_struct;
struct compress_methods_struct;
struct decompress_methods_struct;
struct big_sarray_control;

using compress_info_ptr = compress_info_struct*;
using decompress_info_ptr = decompress_info_struct*;
using external_methods_ptr = external_methods_struct*;
using big_sarray_ptr = big_sarray_control*;

constexpr int kMessageParms = 8;

// Errors, traces and memory of a run.
struct external_methods_struct {
  // Never returns: ends the run with the formatted message.
  void (*error_exit)(external_methods_ptr emethods, const char* msgtext);
  void (*trace_message)(external_methods_ptr emethods, const char* msgtext);
  int16_t trace_level;
  int16_t message_parm[kMessageParms];

  void* (*alloc_small)(external_methods_ptr emethods, size_t sizeofobject);
  void* (*alloc_medium)(external_methods_ptr emethods, size_t sizeofobject);
  JSAMPARRAY(*alloc_small_sarray)
  (external_methods_ptr emethods, int32_t samplesperrow, int32_t numrows);
  big_sarray_ptr (*request_big_sarray)(external_methods_ptr emethods, int32_t samplesperrow,
                                       int32_t numrows, int32_t unitheight);
  void (*alloc_big_arrays)(external_methods_ptr emethods, int32_t extra_small_samples,
                           int32_t extra_small_blocks, int32_t extra_medium_space);
  JSAMPARRAY(*access_big_sarray)
  (external_methods_ptr emethods, big_sarray_ptr ptr, int32_t start_row, bool writable);
  int32_t max_memory_to_use;
  void (*free_all)(external_methods_ptr emethods);
};

struct compress_methods_struct {
  void (*c_ui_method_selection)(compress_info_ptr cinfo);
  void (*progress_monitor)(compress_info_ptr cinfo, int32_t loopcounter, int32_t looplimit);
  void (*input_init)(compress_info_ptr cinfo);
  void (*get_input_row)(compress_info_ptr cinfo, JSAMPARRAY pixel_row);
  void (*input_term)(compress_info_ptr cinfo);
  void (*colorin_init)(compress_info_ptr cinfo);
  void (*get_sample_rows)(compress_info_ptr cinfo, int rows_to_read, JSAMPIMAGE image_data);
  void (*colorin_term)(compress_info_ptr cinfo);
};

struct decompress_methods_struct {
  void (*d_ui_method_selection)(decompress_info_ptr cinfo);
  void (*progress_monitor)(decompress_info_ptr cinfo, int32_t loopcounter, int32_t looplimit);
  void (*color_convert)(decompress_info_ptr cinfo, int num_rows, int32_t num_cols,
                        JSAMPIMAGE input_data, JSAMPIMAGE output_data);
  void (*color_quant_init)(decompress_info_ptr cinfo);
  void (*color_quantize)(decompress_info_ptr cinfo, int num_rows, JSAMPIMAGE input_data,
                         JSAMPARRAY output_data);
  void (*color_quant_prescan)(decompress_info_ptr cinfo, int num_rows, JSAMPIMAGE image_data,
                              JSAMPARRAY workspace);
  void (*color_quant_doit)(decompress_info_ptr cinfo);
  void (*color_quant_term)(decompress_info_ptr cinfo);
  void (*output_init)(decompress_info_ptr cinfo);
  void (*put_color_map)(decompress_info_ptr cinfo, int16_t num_colors, JSAMPARRAY colormap);
  void (*put_pixel_rows)(decompress_info_ptr cinfo, int16_t num_rows, JSAMPIMAGE pixel_data);
  void (*output_term)(decompress_info_ptr cinfo);
};

// Reader side of a run.
struct compress_info_struct {
  compress_methods_struct* methods;
  external_methods_struct* emethods;
  FILE* input_file;
  FILE* output_file;
  int32_t image_width;
  int32_t image_height;
  int16_t input_components;
  int16_t data_precision;
  COLOR_SPACE in_color_space;
  COLOR_SPACE jpeg_color_space;
  int16_t num_components;
  int16_t total_passes;
  int16_t completed_passes;
};

// Writer side of a run.
struct decompress_info_struct {
  decompress_methods_struct* methods;
  external_methods_struct* emethods;
  FILE* input_file;
  FILE* output_file;
  COLOR_SPACE out_color_space;
  double output_gamma;
  boolean quantize_colors;
  boolean two_pass_quantize;
  boolean use_dithering;
  int16_t desired_number_of_colors;
  boolean do_block_smoothing;
  boolean do_pixel_smoothing;
  int32_t image_width;
  int32_t image_height;
  int16_t data_precision;
  COLOR_SPACE jpeg_color_space;
  int16_t num_components;
  int16_t color_out_comps;
  int16_t final_out_comps;
  int16_t actual_number_of_colors;
  JSAMPARRAY colormap;
  int16_t total_passes;
  int16_t completed_passes;
};

// libjpeg's compression and decompression defaults, as the system's own
// engines apply them: among others, a progress monitor that does nothing.
void j_c_defaults(compress_info_ptr cinfo);
void j_d_defaults(decompress_info_ptr cinfo, bool standard_buffering);

}  // namespace pv
