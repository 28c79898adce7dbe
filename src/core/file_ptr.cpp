/*
 * Opens only regular files, and never blocks on a FIFO while doing so. It also closes finished
 * outputs and reports whether the close succeeded, with a one-shot test flag that forces a
 * reported failure. open_for_reading builds on open_regular, and its stream owns the descriptor.
 */
#include "core/file_ptr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pv {
namespace {

bool close_fails = false;

}  // namespace

void open_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // Descriptors are checked upward from 0, so every lower one is open by the time this one is
    // reopened.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one.
    open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
}

int open_regular(const char* path, int access) {
  // Opening a FIFO would wait for the other end.
  const int fd = open(path, access | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    // If fstat failed, status stays zeroed, which is not a directory, so EINVAL is reported.
    const bool directory = S_ISDIR(status.st_mode);
    close(fd);
    errno = directory ? EISDIR : EINVAL;
    return -1;
  }
  // Blocking is restored once the file is known to be regular.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

FilePtr open_for_reading(const char* path) {
  const int fd = open_regular(path, O_RDONLY);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "rb");
  // No stream took the descriptor, so it must be closed here.
  if (stream == nullptr) close(fd);
  return FilePtr(stream);
}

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
  // Clearing the flag makes only one close report the injected failure.
  close_fails = false;
  return closed && !injected;
}

void fail_next_close() {
  close_fails = true;
}

}  // namespace pv
