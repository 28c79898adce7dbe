#pragma once
// Reads Targa files (colour-mapped, true-colour or grey; plain or run-length
// encoded; stored either way up) as a row source, top row first.

#include "core/records.h"

namespace pv {

// Stores input_init and input_term; input_init picks get_input_row.
void jselrtarga(compress_info_ptr cinfo);

}  // namespace pv
