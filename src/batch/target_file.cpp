#include "batch/target_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace pv {
namespace {

constexpr size_t kMaxTempBase = 200;

// The mode fopen(..., "wb") would leave: an existing file keeps its own,
// a new one gets 0666 less the umask.
mode_t mode_for(const std::string& target) {
  struct stat old {};
  if (stat(target.c_str(), &old) == 0) return old.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

TargetFile::TargetFile(std::string target) : target_(std::move(target)) {
  const auto slash = target_.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // Hidden, so a directory listing does not offer a half-written file; short
  // enough for any name the directory takes.
  std::string pattern = directory + "." + base.substr(0, kMaxTempBase) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return;
  temp_name_ = name.data();
  if (fchmod(fd, mode_for(target_)) != 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
    close(fd);
    discard();
  }
}

TargetFile::~TargetFile() {
  discard();
}

bool TargetFile::commit() {
  if (stream_ == nullptr) return false;
  const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written || !closed || std::rename(temp_name_.c_str(), target_.c_str()) != 0) {
    discard();
    return false;
  }
  temp_name_.clear();
  return true;
}

void TargetFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temp_name_.empty()) {
    unlink(temp_name_.c_str());
    temp_name_.clear();
  }
}

}  // namespace pv
