#pragma once
// Work shared out among the cores, for the colour adjustments of large pictures.

#include <cstddef>
#include <functional>

namespace pv {

// Work on `count` items shared out among the cores in runs of at least
// `least` items: part(first, count) for each run, all done on return.
void share_out(size_t count, size_t least, const std::function<void(size_t, size_t)>& part);

}  // namespace pv
