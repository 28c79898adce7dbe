/*
 * Formats the caption that shows a coding run's pass and percentage and hands it to the host,
 * which then looks at one message. The preload monitor thins its calls to one per whole
 * percentage, while the decode monitor reports every call it gets.
 */
#include "picture/progress.h"

#include <cstdio>

namespace pv {

std::string progress_caption(const std::string& file_name, int completed_passes, int total_passes,
                             int32_t loopcounter, int32_t looplimit) {
  // Truncated 32-bit arithmetic, shown as a 16-bit number.
  const int32_t wide = looplimit > 0 ? int32_t(int64_t{loopcounter} * 100 / looplimit) : 0;
  // Example: 50 of 200 gives 25; a counter past the limit gives more than 100, and the cast keeps
  // only the low 16 bits.
  const auto percent = static_cast<int16_t>(wide);
  std::string caption = "Picvane - " + file_name;
  char tail[64];
  if (total_passes > 1) {
    std::snprintf(tail, sizeof tail, ": Pass %d/%d %d%%", completed_passes + 1, total_passes,
                  percent);
  } else {
    std::snprintf(tail, sizeof tail, ": %d%%", percent);
  }
  return caption + tail;
}

void report_progress(int completed_passes, int total_passes, int32_t loopcounter, int32_t looplimit,
                     ClickRule rule) {
  Host& h = host();
  h.set_caption(
      progress_caption(h.file_name(), completed_passes, total_passes, loopcounter, looplimit));
  h.poll(rule);
}

void preload_progress_monitor(compress_info_ptr cinfo, int32_t loopcounter, int32_t looplimit) {
  if (looplimit <= 0) return;
  const auto percent = [looplimit](int32_t counter) { return int64_t{counter} * 100 / looplimit; };
  // Skips a call whose whole percentage equals the previous counter's: with looplimit 1000,
  // counters 10 to 19 all give 1%, so only 10 reports.
  if (loopcounter > 0 && percent(loopcounter) == percent(loopcounter - 1)) return;
  report_progress(cinfo->completed_passes, cinfo->total_passes, loopcounter, looplimit,
                  ClickRule::StopsSlideShowAndBatch);
}

void decode_progress_monitor(decompress_info_ptr cinfo, int32_t loopcounter, int32_t looplimit) {
  report_progress(cinfo->completed_passes, cinfo->total_passes, loopcounter, looplimit,
                  ClickRule::StopsSlideShowAndBatch);
}

}  // namespace pv
