#include "cli/list_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace pv::cli {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
// The longest name a path may have: more bytes without a separator are not
// a name (a binary file or /dev/zero given as the list).
constexpr size_t kLongestName = PATH_MAX - 1;
static_assert(kLongestName < kBufferSize);
constexpr int kWaitMilliseconds = 200;  // between two questions to give_way

}  // namespace

ListReader::ListReader(int fd, char separator, bool (*give_way)())
    : fd_(fd), separator_(separator), give_way_(give_way), buffer_(kBufferSize) {}

ListRead ListReader::next(std::string& name) {
  // A buffer of separators alone (an endless stream of empty names) gives
  // way as a wait does, even though the list has more at once.
  bool filled = false;
  for (;;) {
    const char* begin = buffer_.data() + start_;
    const size_t unread = end_ - start_;
    const auto* found = static_cast<const char*>(std::memchr(begin, separator_, unread));
    if (found != nullptr) {
      const auto size = static_cast<size_t>(found - begin);
      start_ += size + 1;
      if (size == 0) continue;
      if (size > kLongestName) {
        error_ = ENAMETOOLONG;
        ended_ = true;
        start_ = end_;
        return ListRead::End;
      }
      name.assign(begin, size);
      return ListRead::Name;
    }
    if (ended_) return ListRead::End;
    switch (fill()) {
      case Fill::More:
        if (filled && give_way_()) return ListRead::Later;
        filled = true;
        continue;
      case Fill::GaveWay:
        return ListRead::Later;
      case Fill::End:
        ended_ = true;
        if (end_ == start_) return ListRead::End;
        name.assign(buffer_.data() + start_, end_ - start_);
        start_ = end_;
        return ListRead::Name;
    }
  }
}

// Reads more of the list after what is unread.
ListReader::Fill ListReader::fill() {
  if (end_ - start_ > kLongestName) {
    error_ = ENAMETOOLONG;
    start_ = end_;
    return Fill::End;
  }
  std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
  end_ -= start_;
  start_ = 0;
  for (;;) {
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = poll(&waiting, 1, kWaitMilliseconds);
    if (ready < 0 && errno != EINTR) {
      error_ = errno;
      return Fill::End;
    }
    if (ready <= 0) {
      if (give_way_()) return Fill::GaveWay;
      continue;
    }
    const ssize_t n = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) error_ = errno;
    if (n <= 0) return Fill::End;
    end_ += static_cast<size_t>(n);
    return Fill::More;
  }
}

}  // namespace pv::cli
