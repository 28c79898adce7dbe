#pragma once
// Fatal errors and traces of a coding run. error_exit never returns: it
// releases the run's memory and throws FatalError, which the program catches
// at the run boundary to show "Picvane Fatal Error" and exit with status 1.

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "core/records.h"

namespace pv {

inline constexpr const char* kFatalErrorCaption = "Picvane Fatal Error";
inline constexpr const char* kNoMemoryMessage =
    "There isn't enough available\nmemory to run Picvane.";
// A picture with no pixels: other programs cannot read a file made of it.
inline constexpr const char* kEmptyImage = "Empty image: %d x %d pixels";

// The message as the box shows it: formatted, with the trailing newline.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void jselerror(external_methods_ptr emethods);

// Formats msgtext with all eight message_parm values and appends a newline.
std::string format_message(const external_methods_struct& emethods, const char* msgtext);

// Doubles every '%' so a text formatted elsewhere passes through unchanged.
std::string escape_percent(const std::string& text);

// Stores the parameters, then calls the record's error_exit.
[[noreturn]] void raise_error(external_methods_ptr emethods, const char* msgtext,
                              std::initializer_list<int> parms = {});

// A trace of `level`, shown only when the record's trace_level reaches it.
void raise_trace(external_methods_ptr emethods, int level, const char* msgtext,
                 std::initializer_list<int> parms = {});

}  // namespace pv
