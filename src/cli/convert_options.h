#pragma once
// The command line of picvane-convert.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/edit_options.h"

namespace pv::cli {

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
  bool temp_file = false;
  std::string temp_dir;
  int16_t quality = 75;
  bool optimize = true;
  bool quiet = false;
  bool help = false;
  std::vector<Edit> edits;  // in the order given
};

struct ParseResult {
  std::optional<ConvertOptions> options;
  std::string error;  // set when options is empty
};

ParseResult parse_command_line(int argc, const char* const* argv);

// The letter of the format of the path's extension; 0 when unknown.
char format_of_extension(const std::string& path);

extern const char* const kUsage;
extern const char* const kHelp;

}  // namespace pv::cli
