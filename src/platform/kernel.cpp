// File handles on POSIX descriptors.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win_api.h"

namespace pv::win {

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

HFILE _lclose(HFILE file) {
  return ::close(file) == 0 ? 0 : HFILE_ERROR;
}

}  // namespace pv::win
