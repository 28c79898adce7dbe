/*
 * Routes every block and raw allocation through one gate, injected_failure, which a test arms with
 * fail_allocation_after to make a chosen allocation return null. Blocks release their bytes with
 * std::free through FreeDeleter, so gated memory and memory taken over by adopt_block end the same
 * way.
 */
#include "core/block.h"

#include <cstdlib>

namespace pv {
namespace {

struct FailureInjection {
  int64_t countdown = -1;
  bool sticky = false;
  bool failing = false;
};

FailureInjection injection;

bool injected_failure() {
  if (injection.failing) return true;
  if (injection.countdown < 0) return false;
  // With n = 2, the first two calls pass (2 to 1, 1 to 0), the third fails and leaves countdown at
  // -1; after that, only sticky keeps failing.
  if (injection.countdown-- > 0) return false;
  injection.failing = injection.sticky;
  return true;
}

}  // namespace

void FreeDeleter::operator()(void* p) const noexcept {
  std::free(p);
}

void* allocate_raw(size_t bytes, Fill fill) {
  if (injected_failure()) return nullptr;
  // A zero-byte request still yields a distinct, freeable pointer.
  const size_t n = bytes == 0 ? 1 : bytes;
  return fill == Fill::Zero ? std::calloc(n, 1) : std::malloc(n);
}

void free_raw(void* p) noexcept {
  std::free(p);
}

Block allocate_block(size_t bytes, Fill fill) {
  Block block;
  block.bytes_.reset(static_cast<uint8_t*>(allocate_raw(bytes, fill)));
  // A failed allocation leaves size 0; a zero-byte request gets a one-byte allocation but reports
  // size 0.
  if (block.bytes_) block.size_ = bytes;
  return block;
}

Block adopt_block(uint8_t* bytes, size_t size) {
  Block block;
  block.bytes_.reset(bytes);
  if (block.bytes_) block.size_ = size;
  return block;
}

void fail_allocation_after(int64_t n, bool sticky) {
  injection = FailureInjection{n, sticky, false};
}

}  // namespace pv
