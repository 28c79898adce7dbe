#pragma once
// The options file: one byte per field in the order of a program's field
// table, then the temporary directory and a line feed.

#include <span>
#include <string>
#include <variant>

#include "core/options.h"

namespace pv::app {

// A 16-bit flag or number, or a format letter.
using OptionField = std::variant<int16_t Options::*, char Options::*>;

// The full program's eleven fields. Note ShowScrollBars before AutoResize.
std::span<const OptionField> picvane_option_fields();
// The viewer's seven: no save format, Optim, Quality or sshow_looping.
std::span<const OptionField> picvanev_option_fields();

// Reads the fields in table order; a byte past the end of the file reads as
// -1 (a letter as 0xFF). The directory is the rest of its line up to 127
// characters, so one with blanks survives; nothing left keeps TempPath.
// False when the file cannot be opened or is not a regular file (or the
// path is empty: no options file), leaving every option as it was.
bool read_options_file(const std::string& path, std::span<const OptionField> fields,
                       Options& options);

// Writes the low byte of each field, then TempPath and a line feed, under a
// temporary name renamed over `path` (a link there is replaced, not
// followed). False when the file cannot be created or written, or the path
// is empty.
bool write_options_file(const std::string& path, std::span<const OptionField> fields,
                        const Options& options);

}  // namespace pv::app
