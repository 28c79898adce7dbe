// File handles on POSIX descriptors.

#include <fcntl.h>
#include <unistd.h>

#include "core/file_ptr.h"
#include "platform/win_api.h"

namespace pv::win {

HFILE _lopen(const char* path, int mode) {
  if (path == nullptr) {
    return HFILE_ERROR;
  }
  const int access = mode == OF_WRITE ? O_WRONLY : mode == OF_READWRITE ? O_RDWR : O_RDONLY;
  // Only a regular file opens, and never by waiting for a FIFO's writer.
  const int descriptor = open_regular(path, access);
  return descriptor < 0 ? HFILE_ERROR : descriptor;
}

HFILE _lclose(HFILE file) {
  return ::close(file) == 0 ? 0 : HFILE_ERROR;
}

}  // namespace pv::win
