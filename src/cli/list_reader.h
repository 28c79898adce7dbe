#pragma once
// Reads the names of a list (a file or a pipe) one at a time, as a batch
// needs them, in a buffer of a fixed size. Names end with a separator byte
// (a newline, or NUL for find -print0) and may hold any other byte; empty
// names are skipped, and the last name needs no separator. A name longer
// than a path may be (PATH_MAX - 1 bytes) ends the list with the error
// ENAMETOOLONG.

#include <string>
#include <vector>

namespace pv::cli {

enum class ListRead { Name, Later, End };

class ListReader {
 public:
  // Reads `fd`, which stays the caller's. While a read would wait, and
  // after each further buffer read without a name, `give_way` is asked:
  // when it answers true, next() returns Later, keeping what it has read of
  // a name.
  ListReader(int fd, char separator, bool (*give_way)());

  // The next name in `name`, Later, or End at the end of the list.
  ListRead next(std::string& name);
  // The errno of a read that failed, 0 when the list ended normally.
  int error() const { return error_; }

 private:
  enum class Fill { More, End, GaveWay };
  Fill fill();

  int fd_;
  char separator_;
  bool (*give_way_)();
  std::vector<char> buffer_;
  size_t start_ = 0;  // unread bytes are [start_, end_)
  size_t end_ = 0;
  bool ended_ = false;
  int error_ = 0;
};

}  // namespace pv::cli
