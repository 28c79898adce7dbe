#include "cli/convert_options.h"

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/picture_format.h"

namespace pv::cli {

const char* const kUsage =
    "usage: picvane-convert [options] INPUT OUTPUT\n"
    "       picvane-convert --batch [-j N] [options] FILE...\n";

const char* const kHelp =
    "Converts a picture the way Picvane opens and saves it.\n"
    "\n"
    "  -i LETTER             input format: j JPEG, g GIF, t Targa\n"
    "                        (default: from INPUT's extension)\n"
    "  -f LETTER             output format: j JPEG, g GIF, t Targa, b Windows BMP,\n"
    "                        o OS/2 BMP (default: from OUTPUT's extension)\n"
    "  --quality N           JPEG quality, 0 to 100 (default 75)\n"
    "  --no-optimize         JPEG without optimized Huffman tables\n"
    "  --display-colors N    colours of the display: 16, 256 or true (default true)\n"
    "  --8bit                make 8-bit pictures on a true-colour display\n"
    "  --one-pass            one-pass colour quantization\n"
    "  --no-dither           no dithering while quantizing\n"
    "  --preview             decode as the Open dialog's Preview does\n"
    "  --temp-file           keep large work arrays in temporary files\n"
    "  --temp-dir DIR        directory for temporary files (default: current)\n"
    "  --quiet               no progress and no warnings\n"
    "  --batch               convert each GIF and Targa FILE to a JPEG beside it,\n"
    "                        named with \"jpg\" for its last three characters, as\n"
    "                        the batch conversion does (takes --quality,\n"
    "                        --no-optimize, --temp-file, --temp-dir, --quiet);\n"
    "                        prints each file written, exit status 1 if any failed\n"
    "  -j N                  with --batch: N files at a time (default: one per core)\n"
    "  --help                show this text\n";

namespace {

bool opens(char letter) {
  const auto format = format_of_letter(letter);
  return format && can_open(*format);
}

bool saves(char letter) {
  const auto format = format_of_letter(letter);
  return format && can_save(*format);
}

}  // namespace

char format_of_extension(const std::string& path) {
  const auto format = pv::format_of_extension(path);
  return format ? letter_of(*format) : 0;
}

ParseResult parse_command_line(int argc, const char* const* argv) {
  ConvertOptions o;
  std::vector<std::string> positional;
  auto fail = [](std::string message) { return ParseResult{std::nullopt, std::move(message)}; };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "-i" || arg == "-f") {
      const char* v = value();
      if (v == nullptr || std::string_view(v).size() != 1) {
        return fail(std::string(arg) + " needs a format letter");
      }
      const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(v[0])));
      if (arg == "-i") {
        if (!opens(letter)) return fail("unknown input format: " + std::string(v));
        o.input_format = letter;
      } else {
        if (!saves(letter)) return fail("unknown output format: " + std::string(v));
        o.output_format = letter;
      }
    } else if (arg == "--display-colors") {
      const char* v = value();
      const std::string_view n = v != nullptr ? v : "";
      if (n == "16") {
        o.display_bits = 4;
      } else if (n == "256") {
        o.display_bits = 8;
      } else if (n == "true") {
        o.display_bits = 24;
      } else {
        return fail("--display-colors takes 16, 256 or true");
      }
    } else if (arg == "--quality") {
      const char* v = value();
      char* end = nullptr;
      const long q = v != nullptr ? std::strtol(v, &end, 10) : -1;
      if (v == nullptr || *v == '\0' || *end != '\0' || q < 0 || q > 100) {
        return fail("--quality takes a number from 0 to 100");
      }
      o.quality = static_cast<int16_t>(q);
    } else if (arg == "--no-optimize") {
      o.optimize = false;
    } else if (arg == "--8bit") {
      o.use_8bit = true;
    } else if (arg == "--one-pass") {
      o.one_pass = true;
    } else if (arg == "--no-dither") {
      o.no_dither = true;
    } else if (arg == "--preview") {
      o.preview = true;
    } else if (arg == "--temp-file") {
      o.temp_file = true;
    } else if (arg == "--temp-dir") {
      const char* v = value();
      if (v == nullptr || *v == '\0') return fail("--temp-dir needs a directory");
      o.temp_dir = v;
    } else if (arg == "--quiet" || arg == "-q") {
      o.quiet = true;
    } else if (is_edit_option(arg)) {
      const char* v = edit_option_takes_value(arg) ? value() : nullptr;
      const std::string error = parse_edit(arg, v, o.edits);
      if (!error.empty()) return fail(error);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return fail("unknown option: " + std::string(arg));
    } else {
      positional.emplace_back(arg);
    }
  }
  if (o.help) return ParseResult{o, {}};
  if (positional.size() != 2) return fail("expected INPUT and OUTPUT");
  o.input = positional[0];
  o.output = positional[1];
  if (o.input_format == 0) o.input_format = format_of_extension(o.input);
  if (o.input_format == 0) o.input_format = 'j';
  if (o.output_format == 0) o.output_format = format_of_extension(o.output);
  if (o.output_format == 0)
    return fail("cannot tell the output format of " + o.output + "; use -f");
  return ParseResult{o, {}};
}

}  // namespace pv::cli
