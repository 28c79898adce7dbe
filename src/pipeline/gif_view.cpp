/*
 * Decodes a GIF into the current picture through a coupling run: the GIF reader supplies
 * colour-index rows and the display writer stores them with the GIF's colour map. view_gif sets up
 * both sides, their progress monitors and the input file; view_pipegif then initialises the reader
 * before the writer, passes the full 256-entry map, copies every row, and terminates both.
 */
#include "pipeline/gif_view.h"

#include <cstdio>
#include <memory>

#include "core/file_ptr.h"
#include "core/host.h"
#include "formats/gif/gif_reader.h"
#include "jpeghost/errors.h"
#include "jpeghost/run.h"
#include "picture/display_writer.h"
#include "picture/progress.h"

namespace pv {
namespace {

constexpr const char* kCouldNotOpen = "Could not open file";
constexpr int16_t kFullMap = 256;

}  // namespace

void view_pipegif(compress_info_ptr cinfo, decompress_info_ptr dinfo) {
  cinfo->methods->input_init(cinfo);
  // The writer takes its size from the reader, which knows it only after input_init.
  dinfo->image_height = cinfo->image_height;
  dinfo->image_width = cinfo->image_width;
  dinfo->methods->output_init(dinfo);
  dinfo->methods->put_color_map(dinfo, kFullMap, gif_colormap());

  cinfo->input_components = 3;
  external_methods_ptr e = cinfo->emethods;
  JSAMPARRAY pixel_row = e->alloc_small_sarray(e, cinfo->image_width, cinfo->input_components);
  // Realises the big arrays requested so far, such as a preloading reader's whole image, before
  // the first row is read.
  e->alloc_big_arrays(e, 0, 0, 0);

  const int32_t height = dinfo->image_height;
  RowProgress progress(dinfo);
  for (int32_t row = 0; row < height; ++row) {
    progress.at_row(row);
    cinfo->methods->get_input_row(cinfo, pixel_row);
    dinfo->methods->put_pixel_rows(dinfo, 1, &pixel_row);
  }
  cinfo->methods->input_term(cinfo);
  dinfo->methods->output_term(dinfo);
  ++cinfo->completed_passes;
}

void view_gif(const char* filename) {
  CouplingRun run;
  j_c_defaults(&run.cinfo);
  j_d_defaults(&run.dinfo, true);
  FilePtr input = open_for_reading(filename);
  if (!input) raise_error(run.cinfo.emethods, kCouldNotOpen);
  run.cinfo.input_file = input.get();
  run.cinfo.methods->progress_monitor = preload_progress_monitor;
  run.dinfo.methods->progress_monitor = decode_progress_monitor;
  run.dinfo.total_passes = 0;
  run.dinfo.completed_passes = 0;
  jselrgif(&run.cinfo, GifRows::Indexes);
  jselwdisp(&run.dinfo);
  view_pipegif(&run.cinfo, &run.dinfo);
  input.reset();
  host().end_of_run();
}

}  // namespace pv
