#pragma once
// The boundary to libjpeg's error manager. A library error longjmps back
// into the one frame that made the call, and only then becomes FatalError,
// so no C++ exception or destructor ever crosses the library's C frames.
// Our own callbacks inside the library (progress, warnings) catch what the
// host throws, leave the library by the same jump, and the exception is
// rethrown once outside.

#include <csetjmp>
#include <cstdio>
#include <exception>

extern "C" {
#include <jpeglib.h>
}

#include "core/records.h"

namespace pv {

struct LibraryErrors {
  jpeg_error_mgr pub;  // first, so the library's pointer is ours
  std::jmp_buf jump;
  external_methods_ptr emethods;
  std::exception_ptr pending;  // thrown inside a callback, rethrown outside
  bool level_zero_shown;       // a level-0 message has been shown this run
};

// Sets the library struct's error manager to `errors`, reporting through
// `emethods`: errors end the run, the first warning and the first level-0
// message are shown, traces above level 0 never.
void install_library_errors(j_common_ptr library, LibraryErrors& errors,
                            external_methods_ptr emethods);

// Rethrows what a callback caught, or formats the library's last error and
// raises it through the run's services.
[[noreturn]] void raise_library_error(j_common_ptr library, LibraryErrors& errors);

// Leaves the library from inside one of our callbacks after `pending` was set.
[[noreturn]] void leave_library(LibraryErrors& errors);

// The only frame a library error jumps back into; it holds no objects.
template <typename Call>
bool call_library(LibraryErrors& errors, Call& call) {
  if (setjmp(errors.jump) != 0) return false;
  call();
  return true;
}

// One library call; its error ends the run.
template <typename Call>
void guarded(j_common_ptr library, LibraryErrors& errors, Call call) {
  if (!call_library(errors, call)) raise_library_error(library, errors);
}

}  // namespace pv
