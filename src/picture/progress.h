#pragma once
// Progress in the main window's caption while a coding run works.

#include <cstdint>
#include <string>

#include "core/host.h"
#include "pipeline/records.h"

namespace pv {

// "Picvane - NAME: Pass P/T N%" when the run makes more than one pass,
// else "Picvane - NAME: N%".
std::string progress_caption(const std::string& file_name, int completed_passes, int total_passes,
                             int32_t loopcounter, int32_t looplimit);

// The decoding monitor: rewrites the caption and handles at most one message.
void progress_monitor(decompress_info_ptr cinfo, int32_t loopcounter, int32_t looplimit);
// The same operation under the name other engines install.
void win_progress_monitor(decompress_info_ptr cinfo, int32_t loopcounter, int32_t looplimit);

// Shows a caption and lets the host look at one message under `rule`.
void report_progress(int completed_passes, int total_passes, int32_t loopcounter, int32_t looplimit,
                     ClickRule rule);

}  // namespace pv
