// Global and local memory blocks and file handles on POSIX descriptors.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "platform/system.h"
#include "platform/win_api.h"

namespace pv::win {
namespace {

using detail::System;

constexpr UINT kFileError = std::numeric_limits<UINT>::max();

void* allocate(System& system, size_t bytes, bool zero) {
  if (!system.allocation_allowed()) {
    return nullptr;
  }
  const size_t size = std::max<size_t>(bytes, 1);
  return zero ? std::calloc(size, 1) : std::malloc(size);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
  System* system = detail::current();
  if (system == nullptr) {
    return HGLOBAL{};
  }
  void* memory = allocate(*system, bytes, (flags & GMEM_ZEROINIT) != 0);
  if (memory == nullptr) {
    return HGLOBAL{};
  }
  auto block = std::make_unique<detail::GlobalBlock>();
  block->bytes.reset(static_cast<uint8_t*>(memory));
  block->size = bytes;
  return system->global_blocks.add(std::move(block));
}

void* GlobalLock(HGLOBAL block) {
  System* system = detail::current();
  detail::GlobalBlock* found = system == nullptr ? nullptr : system->global_blocks.find(block);
  if (found == nullptr) {
    return nullptr;
  }
  ++found->locks;
  return found->bytes.get();
}

BOOL GlobalUnlock(HGLOBAL block) {
  System* system = detail::current();
  detail::GlobalBlock* found = system == nullptr ? nullptr : system->global_blocks.find(block);
  if (found == nullptr || found->locks == 0) {
    return 0;
  }
  --found->locks;
  return found->locks > 0 ? 1 : 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  System* system = detail::current();
  return system != nullptr && system->global_blocks.remove(block) ? HGLOBAL{} : block;
}

DWORD GlobalCompact(DWORD) {
  System* system = detail::current();
  if (system != nullptr && system->reported_free_memory) {
    return *system->reported_free_memory;
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) {
    return 0;
  }
  const auto bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
  return static_cast<DWORD>(std::min<uint64_t>(bytes, std::numeric_limits<DWORD>::max()));
}

HLOCAL LocalAlloc(UINT flags, UINT bytes) {
  System* system = detail::current();
  if (system == nullptr) {
    return nullptr;
  }
  void* memory = allocate(*system, bytes, (flags & LMEM_ZEROINIT) != 0);
  if (memory != nullptr) {
    system->local_blocks.insert(memory);
  }
  return memory;
}

HLOCAL LocalFree(HLOCAL block) {
  System* system = detail::current();
  if (system == nullptr || block == nullptr || system->local_blocks.erase(block) == 0) {
    return block;
  }
  std::free(block);
  return nullptr;
}

HFILE _lopen(const char* path, int mode) {
  if (path == nullptr) {
    return HFILE_ERROR;
  }
  const int access = mode == OF_WRITE ? O_WRONLY : mode == OF_READWRITE ? O_RDWR : O_RDONLY;
  // Without waiting: opening a FIFO would block until a writer came.
  const int descriptor = ::open(path, access | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    return HFILE_ERROR;
  }
  // Only a regular file can be opened: not a directory, FIFO or device.
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return HFILE_ERROR;
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

HFILE _lcreat(const char* path, int attribute) {
  if (path == nullptr) {
    return HFILE_ERROR;
  }
  const mode_t permissions = (attribute & 1) != 0 ? 0444 : 0666;
  const int descriptor = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, permissions);
  return descriptor < 0 ? HFILE_ERROR : descriptor;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  const off_t position = ::lseek(file, offset, whence);
  if (position < 0 || position > std::numeric_limits<LONG>::max()) {
    return -1;
  }
  return static_cast<LONG>(position);
}

UINT _lread(HFILE file, void* buffer, UINT count) {
  auto* bytes = static_cast<char*>(buffer);
  UINT done = 0;
  while (done < count) {
    const ssize_t got = ::read(file, bytes + done, count - done);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return kFileError;
    }
    if (got == 0) {
      break;
    }
    done += static_cast<UINT>(got);
  }
  return done;
}

UINT _lwrite(HFILE file, const void* buffer, UINT count) {
  const auto* bytes = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < count) {
    const ssize_t put = ::write(file, bytes + done, count - done);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return kFileError;
    }
    done += static_cast<UINT>(put);
  }
  return done;
}

HFILE _lclose(HFILE file) {
  return ::close(file) == 0 ? 0 : HFILE_ERROR;
}

}  // namespace pv::win
