#pragma once
// Every block of picture and run memory comes from here, so tests can make an
// allocation fail and reach the "no memory" paths.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pv {

enum class Fill { Zero, Uninitialised };

struct FreeDeleter {
  void operator()(void* p) const noexcept;
};

// An owned, contiguous block of bytes; empty when allocation failed.
class Block {
 public:
  Block() = default;
  uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  explicit operator bool() const { return bytes_ != nullptr; }
  void reset() {
    bytes_.reset();
    size_ = 0;
  }

 private:
  friend Block allocate_block(size_t bytes, Fill fill);
  friend Block adopt_block(uint8_t* bytes, size_t size);
  std::unique_ptr<uint8_t[], FreeDeleter> bytes_;
  size_t size_ = 0;
};

// Returns an empty Block when there is no memory (or a test says so).
Block allocate_block(size_t bytes, Fill fill);

// Takes over `bytes`, from std::malloc or std::calloc, as a block of `size`
// bytes: memory made where the gate is not used, on another thread.
Block adopt_block(uint8_t* bytes, size_t size);

// Raw allocation through the same gate; null on failure. Free with free_raw.
void* allocate_raw(size_t bytes, Fill fill);
void free_raw(void* p) noexcept;

// Test hook: the n-th allocation from now on (0 = the next one) fails, and
// every one after it too while `sticky` holds. A negative n disables it.
void fail_allocation_after(int64_t n, bool sticky = false);

}  // namespace pv
