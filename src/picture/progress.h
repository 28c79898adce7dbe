#pragma once
// Progress in the main window's caption while a coding run works.

#include <cstdint>
#include <string>

#include "core/host.h"
#include "core/records.h"

namespace pv {

// "Picvane - NAME: Pass P/T N%" when the run makes more than one pass,
// else "Picvane - NAME: N%".
std::string progress_caption(const std::string& file_name, int completed_passes, int total_passes,
                             int32_t loopcounter, int32_t looplimit);

// The monitor of every decode: rewrites the caption and handles at most one
// message; a click stops the slide show and batch conversion.
void decode_progress_monitor(decompress_info_ptr cinfo, int32_t loopcounter, int32_t looplimit);

// The reader side's monitor of a coupling run. A reader that preloads (a
// bottom-up Targa, an interlaced GIF) reads the whole file inside the first
// row call: its own pass is shown with the reader side's pass counts, once
// for each whole percentage, so a large file does not sit at 0%.
void preload_progress_monitor(compress_info_ptr cinfo, int32_t loopcounter, int32_t looplimit);

// A coupling run's rows reported to the writer side's monitor, only when
// the whole percentage changes.
class RowProgress {
 public:
  explicit RowProgress(decompress_info_ptr dinfo) : dinfo_(dinfo) {}
  void at_row(int32_t row) {
    const int32_t height = dinfo_->image_height;
    const auto percent = static_cast<int32_t>(int64_t{row} * 100 / height);
    if (percent == oldpercent_) return;
    oldpercent_ = percent;
    dinfo_->methods->progress_monitor(dinfo_, row, height);
  }

 private:
  decompress_info_ptr dinfo_;
  int32_t oldpercent_ = -1;
};

// Shows a caption and lets the host look at one message under `rule`.
void report_progress(int completed_passes, int total_passes, int32_t loopcounter, int32_t looplimit,
                     ClickRule rule);

}  // namespace pv
