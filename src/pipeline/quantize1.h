#pragma once
// The one-pass colour quantizer: a fixed grid colour map, one table look-up
// per component and pixel, optional Floyd-Steinberg dithering in a
// serpentine scan.

#include "core/records.h"

namespace pv {

void jsel1quantize(decompress_info_ptr dinfo);

// The levels per component for `max_colors` colours over `nc` components;
// returns the total (their product). Raises the too-few-colours error.
int select_ncolors(decompress_info_ptr dinfo, int nc, int max_colors, int Ncolors[4]);

}  // namespace pv
