#include "core/file_ptr.h"

namespace pv {
namespace {

bool close_fails = false;

}  // namespace

int64_t bytes_left(FILE* stream) {
  const long here = std::ftell(stream);
  if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(stream);
  std::fseek(stream, here, SEEK_SET);
  return end < here ? -1 : end - here;
}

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
