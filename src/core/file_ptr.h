#pragma once
// A stream the code that opened it closes, also on the fatal path.

#include <cstdio>
#include <memory>

namespace pv {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

using FilePtr = std::unique_ptr<FILE, FileCloser>;

}  // namespace pv
