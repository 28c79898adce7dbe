/*
 * Couples one picture reader to one picture writer and moves rows between them. view_save picks
 * the pair from the mode and format. When saving, the current picture is written as GIF or Targa.
 * When loading, a GIF or Targa file is read into the display. view_pipecontroller then checks the
 * colour space and copies each row into per-component rows. The row goes either through the
 * one-pass quantizer, which gives one index per pixel, or through a plain three-component copy,
 * and then on to the writer.
 */
#include "pipeline/view_save.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/file_ptr.h"
#include "core/host.h"
#include "formats/gif/gif_reader.h"
#include "formats/gif/gif_writer.h"
#include "formats/targa/targa_reader.h"
#include "formats/targa/targa_writer.h"
#include "jpeghost/errors.h"
#include "jpeghost/run.h"
#include "picture/display_writer.h"
#include "picture/progress.h"
#include "pipeline/picture_reader.h"
#include "pipeline/quantize1.h"

namespace pv {
namespace {

constexpr const char* kCouldNotOpen = "Could not open file";
constexpr const char* kWriteError = "Output file write error";
constexpr const char* kUnsupportedInput = "Unsupported input colorspace";
constexpr const char* kBogusInput = "Bogus input colorspace";
constexpr const char* kBogusJpeg = "Bogus JPEG colorspace";
constexpr const char* kUnsupportedConversion = "Unsupported color conversion request";

// The rows pass on unchanged: only RGB (or YCbCr) rows are accepted, as the
// compressor's colour conversion would accept them.
void check_input_colorspace(compress_info_ptr cinfo) {
  external_methods_ptr e = cinfo->emethods;
  const COLOR_SPACE space = cinfo->in_color_space;
  // The range check comes first because the expected component count depends on the space: grey
  // needs 1, CMYK needs 4 and every other space needs 3.
  if (space < CS_GRAYSCALE || space > CS_CMYK) raise_error(e, kUnsupportedInput);
  const int expected = space == CS_GRAYSCALE ? 1 : space == CS_CMYK ? 4 : 3;
  if (cinfo->input_components != expected) raise_error(e, kBogusInput);
  if (cinfo->num_components != 3) raise_error(e, kBogusJpeg);
  if (space != CS_RGB && space != CS_YCbCr) raise_error(e, kUnsupportedConversion);
}

void copy_components(decompress_info_ptr dinfo, int num_rows, int32_t num_cols,
                     JSAMPIMAGE input_data, JSAMPIMAGE output_data) {
  for (int c = 0; c < dinfo->color_out_comps; ++c) {
    for (int r = 0; r < num_rows; ++r) {
      std::memcpy(output_data[c][r], input_data[c][r], static_cast<size_t>(num_cols));
    }
  }
}

// The writer side's colour step for RGB to RGB: a plain copy.
void jseldcolor(decompress_info_ptr dinfo) {
  dinfo->color_out_comps = 3;
  dinfo->methods->color_convert = copy_components;
  // final_out_comps sizes the workspace that the writer receives. Quantizing leaves one index row;
  // without quantizing, the three copied rows pass through.
  dinfo->final_out_comps = dinfo->quantize_colors != 0 ? 1 : 3;
}

// `components` rows of one sample row each, as a JSAMPIMAGE.
JSAMPIMAGE alloc_one_row_image(external_methods_ptr e, int components, int32_t width) {
  // The result is an array of component pointers, each pointing to a one-row sample array.
  auto* image = static_cast<JSAMPIMAGE>(
      e->alloc_small(e, static_cast<size_t>(components) * sizeof(JSAMPARRAY)));
  for (int c = 0; c < components; ++c)
    image[c] = e->alloc_small_sarray(e, width, 1);
  return image;
}

}  // namespace

void view_pipecontroller(compress_info_ptr cinfo, decompress_info_ptr dinfo) {
  // input_init must run first. It sets the width, height, colour space and component count that
  // the writer, the check and every buffer below depend on.
  cinfo->methods->input_init(cinfo);
  dinfo->image_height = cinfo->image_height;
  dinfo->image_width = cinfo->image_width;
  dinfo->methods->output_init(dinfo);
  check_input_colorspace(cinfo);

  external_methods_ptr e = cinfo->emethods;
  const int32_t width = cinfo->image_width;
  JSAMPARRAY pixel_row = e->alloc_small_sarray(e, width, cinfo->input_components);
  // jseldcolor must come before color_quant_init, which reads color_out_comps, and before the
  // workspace allocation, which reads final_out_comps.
  jseldcolor(dinfo);
  const bool quantize = dinfo->quantize_colors != 0;
  if (quantize) dinfo->methods->color_quant_init(dinfo);
  JSAMPIMAGE workspace = alloc_one_row_image(e, dinfo->final_out_comps, width);
  JSAMPIMAGE component_rows = alloc_one_row_image(e, cinfo->num_components, width);
  e->alloc_big_arrays(e, 0, 0, 0);

  const int32_t height = dinfo->image_height;
  RowProgress progress(dinfo);
  for (int32_t row = 0; row < height; ++row) {
    progress.at_row(row);
    cinfo->methods->get_input_row(cinfo, pixel_row);
    // The reader's separate rows are copied into the one-row image layout that both the quantizer
    // and the colour step take.
    for (int c = 0; c < cinfo->input_components; ++c) {
      std::memcpy(component_rows[c][0], pixel_row[c], static_cast<size_t>(width));
    }
    if (quantize) {
      // The quantizer writes one index per pixel into the single workspace row.
      dinfo->methods->color_quantize(dinfo, 1, component_rows, workspace[0]);
    } else {
      dinfo->methods->color_convert(dinfo, 1, width, component_rows, workspace);
    }
    dinfo->methods->put_pixel_rows(dinfo, 1, workspace);
  }
  // The reader is finished first, then the writer, and the quantizer is finished last.
  cinfo->methods->input_term(cinfo);
  dinfo->methods->output_term(dinfo);
  if (quantize) dinfo->methods->color_quant_term(dinfo);
}

void view_save(const char* filename, PictureFormat filetype, SaveMode savemode, Quantize quantize,
               int16_t Dithering) {
  assert(filetype == PictureFormat::Gif || filetype == PictureFormat::Targa);
  CouplingRun run;
  compress_info_ptr cinfo = &run.cinfo;
  decompress_info_ptr dinfo = &run.dinfo;
  j_c_defaults(cinfo);
  j_d_defaults(dinfo, true);
  // two_pass_quantize must be zero before jsel1quantize. Otherwise that call installs no quantizer
  // methods at all.
  dinfo->two_pass_quantize = 0;
  dinfo->num_components = 3;
  dinfo->color_out_comps = 3;
  dinfo->final_out_comps = 1;
  dinfo->total_passes = 1;
  dinfo->jpeg_color_space = CS_RGB;
  dinfo->out_color_space = CS_RGB;
  dinfo->use_dithering = Dithering != 0 ? 1 : 0;
  jsel1quantize(dinfo);
  // quantize_colors is set after the quantizer is chosen. jseldcolor reads it later to decide
  // between one index row and three rows.
  dinfo->quantize_colors = 1;
  dinfo->desired_number_of_colors = 256;
  dinfo->methods->progress_monitor = decode_progress_monitor;

  FilePtr file;
  if (savemode == SaveMode::Save) {
    file.reset(std::fopen(filename, "wb"));
    if (!file) raise_error(dinfo->emethods, kCouldNotOpen);
    dinfo->output_file = file.get();
    dinfo->data_precision = 8;
    jselrdib(cinfo);
    if (filetype == PictureFormat::Gif) {
      jselwgif(dinfo);
    } else {
      // Only a Targa save can skip quantizing, so the writer then gets three components per pixel.
      if (quantize == Quantize::TrueColor) {
        dinfo->quantize_colors = 0;
        dinfo->final_out_comps = 3;
      }
      jselwtarga(dinfo);
    }
  } else {
    file = open_for_reading(filename);
    if (!file) raise_error(cinfo->emethods, kCouldNotOpen);
    cinfo->input_file = file.get();
    cinfo->methods->progress_monitor = preload_progress_monitor;
    if (filetype == PictureFormat::Gif) {
      jselrgif(cinfo);
    } else {
      jselrtarga(cinfo);
    }
    // In load mode the display writer receives the rows, whatever file format was read.
    jselwdisp(dinfo);
  }
  view_pipecontroller(cinfo, dinfo);
  if (savemode == SaveMode::Save) {
    // release passes the stream to close_stream, so a failure on close is reported as a write
    // error and the FilePtr no longer owns it.
    if (!close_stream(file.release())) raise_error(dinfo->emethods, kWriteError);
  }
  // In load mode this closes the input file. In save mode the pointer is already empty.
  file.reset();
  host().end_of_run();
}

}  // namespace pv
