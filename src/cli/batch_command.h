#pragma once
// picvane-convert --batch: converts GIF and Targa files to JPEG files beside
// them as the program's batch conversion does, several at a time.

#include "cli/convert_options.h"

namespace pv::cli {

// Runs it; the exit status: 0 all converted, 1 some failed. An interrupt
// ends the program by its signal once every worker has cleaned up.
int run_batch(const CodingOptions& coding, const BatchOptions& batch);

}  // namespace pv::cli
