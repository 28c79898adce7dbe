/*
 * Carries standard input and output through temporary files. Input is copied whole into a file
 * before loading, and output is copied out of a finished file afterwards. TemporaryFile ties each
 * file to the signal cleanup list, so it is removed when the object ends as well as when a handled
 * signal stops the program. Failures on standard output are kept as one errno, recorded by
 * flush_standard_output and turned into the exit status by finish_standard_output.
 */
#include "cli/standard_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/file_ptr.h"
#include "core/removal_on_signal.h"

namespace pv::cli {
namespace {

constexpr size_t kCopyBuffer = size_t{1} << 16;

int standard_output_error = 0;  // the first failed write's errno

// Writes all of `size` bytes, through short writes and interrupted ones.
int write_all(int fd, const char* data, size_t size) {
  // write may take fewer bytes than asked, so the loop advances by what it took until every byte
  // is written.
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace

TemporaryFile::~TemporaryFile() {
  if (path_.empty()) return;
  unlink(path_.c_str());
  keep_on_signal(signal_slot_);
}

int TemporaryFile::create(const std::string& directory, const char* stem) {
  // The leading dot hides the file; mkostemp replaces the six X's with a unique suffix and creates
  // the file exclusively.
  std::string name = directory + "/." + stem + "-XXXXXX";
  // A signal between creating and listing the file would leave it behind.
  SignalsHeld held;
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  path_ = std::move(name);
  signal_slot_ = remove_on_signal(path_.c_str());
  return fd;
}

std::string spool_standard_input(const std::string& directory, TemporaryFile& spool) {
  const int fd = spool.create(directory, "picvane-stdin");
  if (fd < 0) return "cannot create a temporary file in " + directory + ": " + std::strerror(errno);
  std::vector<char> buffer(kCopyBuffer);
  std::string failure;
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure = std::strerror(errno);
      break;
    }
    if (got == 0) break;
    if (const int error = write_all(fd, buffer.data(), static_cast<size_t>(got))) {
      failure = "cannot write to " + spool.path() + ": " + std::strerror(error);
      break;
    }
  }
  // A failed close can lose written data, so it counts as a write failure, but an earlier failure
  // keeps priority.
  if (close(fd) != 0 && failure.empty()) {
    failure = "cannot write to " + spool.path() + ": " + std::strerror(errno);
  }
  return failure;
}

int copy_to_standard_output(const std::string& path) {
  const int fd = open_regular(path.c_str(), O_RDONLY);
  if (fd < 0) return errno;
  std::vector<char> buffer(kCopyBuffer);
  int error = 0;
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      break;
    }
    error = write_all(STDOUT_FILENO, buffer.data(), static_cast<size_t>(got));
    if (error != 0) break;
  }
  close(fd);
  return error;
}

void fail_writes_to_closed_pipes() {
  signal(SIGPIPE, SIG_IGN);
}

bool flush_standard_output() {
  // Only the first errno is kept; ferror also reports stdio failures from earlier writes whose
  // errno was never recorded.
  if (std::fflush(stdout) != 0 && standard_output_error == 0) standard_output_error = errno;
  return standard_output_error == 0 && std::ferror(stdout) == 0;
}

int finish_standard_output(int status) {
  if (flush_standard_output()) return status;
  // EIO is used when stdio reports an error but no errno was kept.
  const int error = standard_output_error != 0 ? standard_output_error : EIO;
  std::fprintf(stderr, "picvane-convert: %s: %s\n", kStandardOutputName, std::strerror(error));
  return 1;
}

}  // namespace pv::cli
