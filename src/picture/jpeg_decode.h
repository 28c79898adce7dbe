#pragma once
// JPEG decoding into the current picture.

#include <cstdint>

#include "core/records.h"

namespace pv {

// Decodes the named JPEG file into a new current picture (the caller has
// released the old one). On return the pixel block is locked. Any failure
// ends the run with FatalError.
void make_DIB(const char* szFileName, int16_t TwoPassQuant, int16_t Dithering);

// Runs once the file header is known: picks the output colour space and
// installs the display writer.
void d_ui_method_selection(decompress_info_ptr cinfo);

}  // namespace pv
