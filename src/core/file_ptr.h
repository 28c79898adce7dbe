#pragma once
// A stream the code that opened it closes, also on the fatal path.

#include <cstdint>
#include <cstdio>
#include <memory>

namespace pv {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

using FilePtr = std::unique_ptr<FILE, FileCloser>;

// At a program's start: each of the standard descriptors 0, 1 and 2 that
// is closed is opened on /dev/null, so that no file opened later takes its
// number and receives what is meant for the terminal.
void open_closed_standard_descriptors();

// Opens a regular file with `access` (O_RDONLY, O_WRONLY, O_RDWR) without
// ever blocking, as a descriptor. Anything else is refused as a missing file
// is: -1 with errno EISDIR for a directory, EINVAL for a FIFO or a device.
int open_regular(const char* path, int access);

// open_regular for binary reading, as a stream; null when refused.
FilePtr open_for_reading(const char* path);

// Bytes from the stream's position to its end, or -1 when the stream cannot
// tell (a pipe): what a reader can still get, to refuse a header that claims
// more before allocating for it.
int64_t bytes_left(FILE* stream);

// Closes the stream of a finished output and tells whether all of it reached
// the file: network file systems and quotas may report a failure only here.
bool close_stream(FILE* stream);

// Tests: the next close_stream reports a failure (after closing).
void fail_next_close();

}  // namespace pv
