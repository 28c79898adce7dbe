#pragma once
// The display writer: the row sink that builds the current picture from the
// rows of a decoder, the GIF reader or the pipeline.

#include "core/records.h"

namespace pv {

// Installs the writer and decides quantization from the display and options.
void jselwdisp(decompress_info_ptr cinfo);

// Refuses, with "Image too large for this implementation", a picture whose
// record sizes do not fit the picture's 16-bit sizes, and one with no pixels.
void check_picture_size(decompress_info_ptr cinfo);

// Full-colour rows with `components` interleaved samples per pixel (red,
// green, blue, and a fourth that is ignored), as libjpeg delivers them;
// stored like put_demapped_rows stores planar rows.
void put_interleaved_rows(decompress_info_ptr cinfo, int num_rows, JSAMPARRAY rows, int components);

}  // namespace pv
