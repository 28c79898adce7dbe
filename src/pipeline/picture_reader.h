#pragma once
// The current picture as a row source: red, green and blue rows, top row
// first, the true width only (padding columns are never delivered).

#include "core/records.h"

namespace pv {

void jselrdib(compress_info_ptr cinfo);

}  // namespace pv
