#pragma once
// The status line of a batch on a terminal: files done of those known so
// far, failed ones, the time taken and an estimate of the time left,
// rewritten in place on standard error. Anything else printed on either
// stream is printed with the line cleared first and drawn again after it.

#include <chrono>
#include <cstdint>
#include <string>

namespace pv::cli {

// "m:ss", or "h:mm:ss" from an hour on.
std::string clock_text(int64_t seconds);

// The line's text; `done` > 0 gives an estimate from the rate so far.
std::string status_text(int64_t done, int64_t known, int64_t failed, double elapsed_seconds);

class BatchProgress {
 public:
  // Shown only when `shown` (standard error a terminal, not quiet).
  explicit BatchProgress(bool shown);
  ~BatchProgress();
  BatchProgress(const BatchProgress&) = delete;
  BatchProgress& operator=(const BatchProgress&) = delete;

  void names_known(int64_t count);
  void file_done(bool failed);
  // Takes the line off the terminal, before other output.
  void clear();

 private:
  // Redraws at most a few times a second, unless `now`.
  void draw(bool now);

  bool shown_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_at_;
  int64_t known_ = 0;
  int64_t done_ = 0;
  int64_t failed_ = 0;
  size_t width_ = 0;  // of the line on the terminal; 0 when none is
};

}  // namespace pv::cli
