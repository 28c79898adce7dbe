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

// Whether `bytes` of coded data could hold a picture of `blocks` 8x8
// blocks, checked before the picture is allocated: a file cut short beyond
// use ends as "Premature end of JPEG file", a large picture with too little
// data for its size as "Too little data for a picture of W x H pixels".
enum class DataShortage { None, PrematureEnd, TooLittleData };
DataShortage data_shortage(int64_t bytes, int64_t blocks, bool arithmetic);

}  // namespace pv
