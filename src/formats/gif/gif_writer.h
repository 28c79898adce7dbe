#pragma once
// Writes GIF87a files: one global colour table, one image, LZW-coded with
// codes of at most 12 bits.

#include <cstdint>

#include "core/records.h"

namespace pv {

struct Picture;

// The row-sink path: a colour map, then rows of indexes (or grey rows).
void jselwgif(decompress_info_ptr cinfo);

// Writes an 8-bit picture with its own 256-entry table, unquantized, to the
// open, empty file `hFile2`, and closes it. Errors end the run.
void save2gif(const Picture& picture, int hFile2);

}  // namespace pv
