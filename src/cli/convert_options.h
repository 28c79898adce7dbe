#pragma once
// The command line of picvane-convert: one parser for a single conversion
// and for --batch, which share the options of the coding runs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/edit_options.h"

namespace pv::cli {

enum class Mode { Convert, Batch };

// What both modes give the coding runs.
struct CodingOptions {
  int16_t quality = 75;
  bool optimize = true;
  bool temp_file = false;
  std::string temp_dir;  // empty: the current directory
  bool quiet = false;
  bool keep_metadata = false;  // a JPEG from a JPEG keeps EXIF, XMP, ICC and comments
  bool auto_orient = false;    // a JPEG's EXIF orientation applied before the edits
};

struct ConvertOptions {
  std::string input;
  std::string output;
  char input_format = 0;      // 0: from the input's extension
  char output_format = 0;     // 0: from the output's extension
  int16_t display_bits = 24;  // 4, 8 or 24 bits per pixel
  bool use_8bit = false;
  bool one_pass = false;
  bool no_dither = false;
  bool preview = false;
  std::vector<Edit> edits;  // in the order given
};

struct BatchOptions {
  std::vector<std::string> files;  // from the command line, before the list's
  std::string files_from;          // a file of names, "-" standard input; empty: none
  bool null_separated = false;     // the list's names end in NUL, not newline
  std::string report;              // the JSON lines report; empty: none
  bool skip_up_to_date = false;    // leave a target newer than its source
  int jobs = 0;                    // 0: one per core
};

struct CommandLine {
  Mode mode = Mode::Convert;
  bool help = false;
  bool version = false;
  CodingOptions coding;
  ConvertOptions convert;  // Mode::Convert
  BatchOptions batch;      // Mode::Batch
};

struct ParseResult {
  std::optional<CommandLine> command;
  std::string error;  // set when command is empty
};

// Batch mode when "--batch" comes before any "--".
ParseResult parse_command_line(int argc, const char* const* argv);

// Puts the coding options into the program's options.
void apply_coding_options(const CodingOptions& coding);

// The letter of the format of the path's extension; 0 when unknown.
char format_of_extension(const std::string& path);

extern const char* const kUsage;
// The options, their format letters taken from the format table.
std::string help_text();

}  // namespace pv::cli
