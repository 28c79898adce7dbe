/*
 * Writes a picture read through a compress run as a JPEG file using JpegCompressor. save2jpg wraps
 * the file handle in a stream, selects the reader with jselrdib and calls jpeg_compress, which
 * starts the compressor, writes the given marker segments in their order, then feeds every input
 * row before finishing the compressor and terminating the reader.
 */
#include "pipeline/jpeg_encode.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "core/file_ptr.h"
#include "core/host.h"
#include "jpeghost/errors.h"
#include "jpeghost/jpeg_compressor.h"
#include "jpeghost/run.h"
#include "picture/progress.h"
#include "pipeline/picture_reader.h"

namespace pv {
namespace {

constexpr const char* kCouldNotOpen = "Could not open file";
// The library's own text for a failed flush, so a failed close reads alike.
constexpr const char* kWriteError = "Output file write error --- out of disk space?";

// A click does not stop a JPEG save.
void save_progress_monitor(compress_info_ptr cinfo, int32_t loopcounter, int32_t looplimit) {
  report_progress(cinfo->completed_passes, cinfo->total_passes, loopcounter, looplimit,
                  ClickRule::StopsNothing);
}

}  // namespace

void jpeg_compress(compress_info_ptr cinfo, FILE* output, int quality, bool optimize,
                   std::span<const MarkerSegment> metadata) {
  JpegCompressor compressor(cinfo, output);
  cinfo->methods->input_init(cinfo);
  cinfo->methods->c_ui_method_selection(cinfo);
  compressor.start(quality, optimize);
  // Written after start and before the first row; each segment keeps its marker code and its
  // bytes.
  for (const MarkerSegment& segment : metadata)
    compressor.write_marker(segment.marker, segment.data.data(), segment.data.size());

  external_methods_ptr e = cinfo->emethods;
  const int32_t width = cinfo->image_width;
  const int components = cinfo->input_components;
  JSAMPARRAY pixel_row = e->alloc_small_sarray(e, width, components);
  JSAMPROW interleaved = compressor.alloc_row();
  // A preloading reader's whole-image array is realised with the run's others.
  e->alloc_big_arrays(e, 0, 0, 0);
  for (int32_t y = 0; y < cinfo->image_height; ++y) {
    cinfo->methods->get_input_row(cinfo, pixel_row);
    write_planar_row(compressor, pixel_row, interleaved, width, components);
  }
  compressor.finish();
  cinfo->methods->input_term(cinfo);
}

void c_ui_method_selection(compress_info_ptr cinfo) {
  if (cinfo->in_color_space == CS_GRAYSCALE) {
    // Only grey input is changed here, to a one-component grey JPEG; any other colour space is
    // left as it is.
    cinfo->jpeg_color_space = CS_GRAYSCALE;
    cinfo->num_components = 1;
  }
}

void save2jpg(int hFile2, int16_t Optim, int16_t Quality, std::span<const MarkerSegment> metadata) {
  // The stream owns the handle before anything can fail.
  FilePtr stream(fdopen(hFile2, "wb"));
  CompressRun run;
  compress_info_ptr cinfo = &run.cinfo;
  cinfo->methods->c_ui_method_selection = c_ui_method_selection;
  j_c_defaults(cinfo);
  // A failed fdopen leaves the handle open, so it is closed here before the error is raised.
  if (!stream) {
    close(hFile2);
    raise_error(cinfo->emethods, kCouldNotOpen);
  }
  cinfo->output_file = stream.get();
  cinfo->methods->progress_monitor = save_progress_monitor;
  jselrdib(cinfo);
  jpeg_compress(cinfo, stream.get(), Quality, Optim != 0, metadata);
  // release hands the stream to close_stream, so the FilePtr does not close it again; a failed
  // close raises the library's own write error.
  if (!close_stream(stream.release())) raise_error(cinfo->emethods, kWriteError);
  host().end_of_run();
}

}  // namespace pv
