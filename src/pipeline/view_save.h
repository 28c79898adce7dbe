#pragma once
// The view-and-save pipeline: one reader coupled to one writer, a row at a
// time, through the one-pass quantizer when the writer wants indexes.

#include <cstdint>

#include "core/picture_format.h"
#include "core/records.h"

namespace pv {

// filetype GIF or Targa. savemode 1 writes the current picture
// to `filename`; 0 reads `filename` into the picture. `quantize` 0 saves a
// true-colour Targa file. Every error ends the run.
void view_save(const char* filename, PictureFormat filetype, int16_t savemode, int16_t quantize,
               int16_t Dithering);

void view_pipecontroller(compress_info_ptr cinfo, decompress_info_ptr dinfo);

}  // namespace pv
