/*
 * Checks the clock and status texts of the command-line batch progress line.
 */
#include "cli/batch_progress.h"

#include <gtest/gtest.h>

namespace pv::cli {
namespace {

TEST(BatchProgressTest, ClockTexts) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0:00"},       {59, "0:59"},      {61, "1:01"},         {3599, "59:59"},
      {3600, "1:00:00"}, {3725, "1:02:05"}, {360000, "100:00:00"}};
  // Minutes and seconds always have two digits. Hours appear from 3600 on and are not limited to
  // two digits: 3725 is 1:02:05 and 360000 is 100:00:00.
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(clock_text(seconds), text) << seconds;
}

TEST(BatchProgressTest, StatusTextsEstimateFromTheRateSoFar) {
  struct Case {
    int64_t done, known, failed;
    double elapsed;
    const char* text;
  };
  const Case cases[] = {
      {0, 10, 0, 3.7, "picvane-convert: 0 of 10 files, 0 failed, 0:03 elapsed"},
      {5, 10, 1, 10.0, "picvane-convert: 5 of 10 files, 1 failed, 0:10 elapsed, about 0:10 left"},
      {1, 4000, 0, 2.0,
       "picvane-convert: 1 of 4000 files, 0 failed, 0:02 elapsed, about 2:13:18 left"},
      {3, 3, 3, 61.0, "picvane-convert: 3 of 3 files, 3 failed, 1:01 elapsed"},
  };
  // The estimate is the time per finished file times the files left. For example, 2.0 s for 1 file
  // leaves 3999 × 2 = 7998 s, shown as 2:13:18. No estimate appears with nothing done or
  // everything done, and 3.7 s shows as 0:03.
  for (const Case& c : cases)
    EXPECT_EQ(status_text(c.done, c.known, c.failed, c.elapsed), c.text);
}

}  // namespace
}  // namespace pv::cli
