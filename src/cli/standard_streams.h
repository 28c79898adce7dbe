#pragma once
// "-" as picvane-convert's INPUT or OUTPUT. Every reader opens its file by
// name (and the metadata is read apart from the picture), so standard input
// is first copied into a temporary file in the temporary directory; the
// output is written to one there and copied to standard output once it is
// complete, so a failed conversion writes nothing to the stream. Both files
// are removed on every path, SIGINT, SIGTERM and SIGHUP included (with
// install_signal_cleanup() in force); a read of a pipe that never ends is
// interrupted by those signals like anything else.

#include <string>

namespace pv::cli {

// The name that stands for a standard stream, and how messages name them.
inline constexpr const char* kStreamName = "-";
inline constexpr const char* kStandardInputName = "standard input";
inline constexpr const char* kStandardOutputName = "standard output";

// A file of our own in a directory, removed when this ends.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates a new file in `directory`, named after `stem`, and returns its
  // descriptor (the caller's to close), or -1 with errno set.
  int create(const std::string& directory, const char* stem);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int signal_slot_ = -1;
};

// Standard input copied into a temporary file in `directory`: empty, or
// the message saying what failed.
std::string spool_standard_input(const std::string& directory, TemporaryFile& spool);

// Copies the whole file at `path` to standard output: 0, or the errno of
// what failed (EPIPE when the reader has gone).
int copy_to_standard_output(const std::string& path);

// Makes a write to a pipe whose reader has gone fail with EPIPE instead of
// ending the program by SIGPIPE.
void fail_writes_to_closed_pipes();

// Flushes standard output; false once anything printed there has failed
// to arrive (a reader that has gone, a full disk).
bool flush_standard_output();

// `status`, or 1 with a message naming the first failure when what was
// printed on standard output did not all arrive.
int finish_standard_output(int status);

}  // namespace pv::cli
