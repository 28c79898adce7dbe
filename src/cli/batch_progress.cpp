/*
 * Counts a batch's files and keeps one status line for them, rewritten in place on standard error.
 * names_known and file_done update the counters and then call draw, which redraws at most once per
 * kRedrawInterval unless told to draw now. width_ holds the widest text written so far: draw pads
 * a shorter line over it, and clear blanks that many columns. The destructor calls clear, so no
 * status line is left behind when the batch ends.
 */
#include "cli/batch_progress.h"

#include <algorithm>
#include <cstdio>

namespace pv::cli {
namespace {

// Often enough to look alive, rarely enough to cost nothing on a big list.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

// Example: 3725 seconds prints "1:02:05" and 125 seconds prints "2:05"; below an hour the minutes
// are not zero-padded.
std::string clock_text(int64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

std::string status_text(int64_t done, int64_t known, int64_t failed, double elapsed_seconds) {
  std::string text = "picvane-convert: " + std::to_string(done) + " of " + std::to_string(known) +
                     " files, " + std::to_string(failed) + " failed, " +
                     clock_text(static_cast<int64_t>(elapsed_seconds)) + " elapsed";
  // The estimate is the average time per finished file times the files still known to be waiting.
  // For example, 10 of 40 done in 20 s is 2 s each, so 30 left gives "1:00 left". It is left out
  // when nothing is done, since there is no rate yet, and when every known file is done.
  if (done > 0 && known > done) {
    const double left =
        elapsed_seconds / static_cast<double>(done) * static_cast<double>(known - done);
    text += ", about " + clock_text(static_cast<int64_t>(left + 0.5)) + " left";
  }
  return text;
}

BatchProgress::BatchProgress(bool shown)
    : shown_(shown), start_(std::chrono::steady_clock::now()), drawn_at_(start_) {}

BatchProgress::~BatchProgress() {
  clear();
}

void BatchProgress::names_known(int64_t count) {
  known_ += count;
  draw(false);
}

void BatchProgress::file_done(bool failed) {
  ++done_;
  if (failed) ++failed_;
  // After clear, or before the first draw, width_ is 0. The next finished file then brings the
  // line back at once instead of waiting out the interval.
  draw(width_ == 0);
}

void BatchProgress::clear() {
  if (width_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
  std::fflush(stderr);
  width_ = 0;
}

void BatchProgress::draw(bool now) {
  if (!shown_) return;
  const auto time = std::chrono::steady_clock::now();
  if (!now && time - drawn_at_ < kRedrawInterval) return;
  drawn_at_ = time;
  const std::string text =
      status_text(done_, known_, failed_, std::chrono::duration<double>(time - start_).count());
  // Blank out the rest of a longer line before.
  std::fprintf(stderr, "\r%s%*s", text.c_str(),
               static_cast<int>(width_ > text.size() ? width_ - text.size() : 0), "");
  std::fflush(stderr);
  // width_ only grows, so clear always blanks as many columns as the widest text ever shown.
  width_ = std::max(width_, text.size());
}

}  // namespace pv::cli
