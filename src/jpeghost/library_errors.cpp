/*
 * Connects libjpeg's error manager to the run. Library errors and callback exceptions both leave
 * by longjmp to the setjmp in call_library. raise_library_error then rethrows the stored exception
 * or raises a FatalError with the library's text. Only the first warning and the first level-0
 * message of a run reach raise_trace.
 */
#include "jpeghost/library_errors.h"

#include "jpeghost/errors.h"

namespace pv {
namespace {

void on_error_exit(j_common_ptr library) {
  std::longjmp(reinterpret_cast<LibraryErrors*>(library->err)->jump, 1);
}

// Shown as the library shows them at trace level 0: its warnings (level -1)
// and its level-0 messages, such as tables too coarse for baseline, each the
// first of a run.
bool first_of_its_kind(LibraryErrors& errors, int msg_level) {
  // num_warnings counts every warning; only the one found at zero is shown.
  if (msg_level < 0) return errors.pub.num_warnings++ == 0;
  if (errors.level_zero_shown) return false;
  errors.level_zero_shown = true;
  return true;
}

void on_emit_message(j_common_ptr library, int msg_level) {
  if (msg_level > 0) return;
  auto* errors = reinterpret_cast<LibraryErrors*>(library->err);
  if (!first_of_its_kind(*errors, msg_level)) return;
  char text[JMSG_LENGTH_MAX];
  errors->pub.format_message(library, text);
  try {
    // Library texts may contain '%', so they are escaped before serving as a format string.
    raise_trace(errors->emethods, 0, escape_percent(text).c_str());
  } catch (...) {
    errors->pending = std::current_exception();
  }
  // Any pending exception, including one stored earlier, makes the callback leave by longjmp.
  if (errors->pending) leave_library(*errors);
}

}  // namespace

void install_library_errors(j_common_ptr library, LibraryErrors& errors,
                            external_methods_ptr emethods) {
  library->err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = on_error_exit;
  errors.pub.emit_message = on_emit_message;
  errors.emethods = emethods;
  errors.level_zero_shown = false;
}

void leave_library(LibraryErrors& errors) {
  std::longjmp(errors.jump, 1);
}

void raise_library_error(j_common_ptr library, LibraryErrors& errors) {
  if (errors.pending) {
    std::exception_ptr pending = std::move(errors.pending);
    // Cleared before rethrowing, so a later error is not mistaken for this one.
    errors.pending = nullptr;
    std::rethrow_exception(pending);
  }
  char text[JMSG_LENGTH_MAX];
  errors.pub.format_message(library, text);
  raise_error(errors.emethods, escape_percent(text).c_str());
}

}  // namespace pv
