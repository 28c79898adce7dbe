/*
 * Runs part over count items in parallel runs and returns only when all are done: helper threads
 * take runs 1 onward, while the calling thread runs the first run itself before joining them.
 */
#include "edit/share_out.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace pv {

void share_out(size_t count, size_t least, const std::function<void(size_t, size_t)>& part) {
  const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
  // There is at least one run, at most one per core (1 to 16) and one per least items: 10 items
  // with least 3 on 4 cores give 3 runs of 3, and the last run takes the remainder as 6 to 9.
  const size_t parts = std::min(cores, std::max<size_t>(1, count / least));
  std::vector<std::thread> helpers;
  const size_t share = count / parts;
  for (size_t n = 1; n < parts; ++n) {
    const size_t first = n * share;
    helpers.emplace_back(
        [&part, first, count = n + 1 == parts ? count - first : share] { part(first, count); });
  }
  part(0, parts == 1 ? count : share);
  for (std::thread& helper : helpers)
    helper.join();
}

}  // namespace pv
