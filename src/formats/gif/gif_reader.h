#pragma once
// Reads the first image of a GIF file (87a or 89a) as a row source, top row
// first, whether or not the file stores it interlaced.

#include "core/records.h"

namespace pv {

// What a row holds: the colours of the pixels (red, green and blue rows),
// or the pixels' colour indexes in row 0 for direct display.
enum class GifRows { Colors, Indexes };

void jselrgif(compress_info_ptr cinfo, GifRows rows = GifRows::Colors);

// The 256-entry colour map ([0] red, [1] green, [2] blue) of the file being
// read, valid from input_init until the run ends; null outside a run.
JSAMPARRAY gif_colormap();

}  // namespace pv
