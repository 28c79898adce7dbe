#include "io/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/removal_on_signal.h"

namespace pv {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask
// Room for the dot and the random suffix in any name the directory takes.
constexpr size_t kMaxTempLeaf = 200;

std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string leaf_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a link names, so the rename replaces it and not the link.
std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return path;
  return buffer;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
  discard();
}

int OutputFile::open() {
  SignalsHeld held;
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  if (fd >= 0 || errno != EEXIST) {
    if (fd >= 0) {
      write_path_ = path_;
      removable_ = true;
      signal_slot_ = remove_on_signal(write_path_.c_str());
    }
    return fd;
  }
  struct stat existing {};
  if (stat(path_.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) {
    // A device or a pipe is written in place and never removed.
    write_path_ = path_;
    return ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  }
  target_ = resolved(path_);
  std::string pattern =
      directory_of(target_) + "/." + leaf_of(target_).substr(0, kMaxTempLeaf) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int temp = mkostemp(name.data(), O_CLOEXEC);
  if (temp < 0) {
    // A writable file in a directory we may not add to is written in place.
    write_path_ = path_;
    return ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  }
  write_path_ = name.data();
  removable_ = true;
  replaces_ = true;
  signal_slot_ = remove_on_signal(write_path_.c_str());
  // The replacement keeps the permissions of the file it replaces.
  fchmod(temp, existing.st_mode & 07777);
  return temp;
}

bool OutputFile::commit() {
  if (replaces_ && rename(write_path_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    discard();
    errno = error;
    return false;
  }
  keep_on_signal(signal_slot_);
  signal_slot_ = -1;
  removable_ = false;
  return true;
}

void OutputFile::discard() {
  if (removable_) unlink(write_path_.c_str());
  removable_ = false;
  keep_on_signal(signal_slot_);
  signal_slot_ = -1;
}

}  // namespace pv
