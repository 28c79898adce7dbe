#pragma once
// The view-and-save pipeline: one reader coupled to one writer, a row at a
// time, through the one-pass quantizer when the writer wants indexes.

#include <cstdint>

#include "core/picture_format.h"
#include "core/records.h"

namespace pv {

// Which way the pipeline runs: the current picture to a file, or a file
// into the picture.
enum class SaveMode : int16_t { Load = 0, Save = 1 };
// What a saved Targa file holds: the quantized picture's indexes, or true
// colour. A GIF file is always quantized.
enum class Quantize : int16_t { TrueColor = 0, Indexes = 1 };

// filetype GIF or Targa. Every error ends the run.
void view_save(const char* filename, PictureFormat filetype, SaveMode savemode, Quantize quantize,
               int16_t Dithering);

void view_pipecontroller(compress_info_ptr cinfo, decompress_info_ptr dinfo);

}  // namespace pv
