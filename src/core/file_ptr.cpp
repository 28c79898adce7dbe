#include "core/file_ptr.h"

namespace pv {
namespace {

bool close_fails = false;

}  // namespace

bool close_stream(FILE* stream) {
  const bool closed = std::fclose(stream) == 0;
  const bool injected = close_fails;
  close_fails = false;
  return closed && !injected;
}

void fail_next_close() {
  close_fails = true;
}

}  // namespace pv
