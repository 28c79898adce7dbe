#pragma once
// Makes a GIF file the current picture: the file's colour indexes and its
// colour map go straight into an 8-bit picture, with no quantization.

#include "core/records.h"

namespace pv {

// The caller sets Use_8bitBm for the call, so the picture is colour-mapped.
void view_gif(const char* filename);

void view_pipegif(compress_info_ptr cinfo, decompress_info_ptr dinfo);

}  // namespace pv
