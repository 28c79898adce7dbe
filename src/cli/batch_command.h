#pragma once
// picvane-convert --batch: converts GIF and Targa files to JPEG files beside
// them as the program's batch conversion does, several at a time.

namespace pv::cli {

// True when the command line asks for a batch conversion.
bool is_batch_command(int argc, const char* const* argv);

// Runs it; the exit status: 0 all converted, 1 some failed, 2 usage. An
// interrupt ends the program by its signal once every worker has cleaned up.
int run_batch(int argc, const char* const* argv);

}  // namespace pv::cli
