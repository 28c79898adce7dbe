#pragma once
// Writes uncompressed, top-down Targa files: colour-mapped, true-colour or
// grey, as the run's output settings ask.

#include "core/records.h"

namespace pv {

void jselwtarga(decompress_info_ptr cinfo);

}  // namespace pv
