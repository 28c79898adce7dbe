/*
 * Parses picvane-convert's arguments and builds its help text. parse_command_line first picks the
 * mode by looking for --batch before any "--". It then walks the arguments through Arguments,
 * offering each option first to shared_option and then to the mode's own group, batch_option or
 * convert_option; each group answers with an Outcome. Arguments that are not options become a
 * batch's FILEs, or a conversion's INPUT and OUTPUT, whose formats fall back to their extensions.
 * apply_coding_options later copies the shared coding settings into the program-wide options.
 */
#include "cli/convert_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "cli/standard_streams.h"
#include "cli/worker_pool.h"
#include "core/options.h"
#include "core/picture_format.h"

namespace pv::cli {

const char* const kUsage =
    "usage: picvane-convert [options] INPUT OUTPUT\n"
    "       picvane-convert --batch [-j N] [options] FILE...\n"
    "       picvane-convert --batch [-j N] [options] --files-from LIST [-0] [FILE...]\n";

namespace {

constexpr size_t kHelpWidth = 80;
// Twenty-four columns, where every description in the help text starts; format_option_help pads
// and wraps to it.
constexpr std::string_view kHelpIndent = "                        ";

// The help of a format option: `option` in the first column, then `lead`,
// the letter and name of each format `usable` takes and `tail`, each letter
// kept with its name, on lines of at most kHelpWidth characters.
std::string format_option_help(std::string_view option, std::string_view lead,
                               bool (*usable)(PictureFormat), std::string_view tail) {
  // Each format's letter and name stay together in one piece, so wrapping never separates them.
  std::vector<std::string> pieces{std::string(lead)};
  for (const FormatInfo& info : kPictureFormats) {
    if (!usable(info.format)) continue;
    // A comma goes after the previous format piece only once another format follows, never after
    // the lead text.
    if (pieces.size() > 1) pieces.back() += ',';
    pieces.push_back(letter_of(info.format) + (" " + std::string(info.name)));
  }
  if (!tail.empty()) pieces.emplace_back(tail);
  std::string text = "  " + std::string(option);
  // Pads the two-space indent and the option out to the description column, so the first piece
  // starts where the fixed help lines start.
  text.resize(kHelpIndent.size(), ' ');
  size_t line_start = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The test adds one space plus the next piece to the current line's length. For example, a
    // line at 75 characters with a 5-character piece would reach 81, so the piece moves to a new
    // indented line.
    if (i > 0 && text.size() - line_start + 1 + pieces[i].size() > kHelpWidth) {
      text += '\n';
      line_start = text.size();
      text += kHelpIndent;
    } else if (i > 0) {
      text += ' ';
    }
    text += pieces[i];
  }
  return text + '\n';
}

}  // namespace

// The format lists come from kPictureFormats through can_open and can_save, so the help follows
// the format table; the other lines are fixed text.
std::string help_text() {
  return "Converts a picture the way Picvane opens and saves it. INPUT - reads\n"
         "standard input, OUTPUT - writes standard output (formats from -i and -f).\n"
         "\n" +
         format_option_help("-i LETTER", "input format:", can_open, "") + std::string(kHelpIndent) +
         "(default: from INPUT's extension)\n" +
         format_option_help("-f LETTER", "output format:", can_save,
                            "(default: from OUTPUT's extension)") +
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
         "  --keep-metadata       a JPEG written from a JPEG keeps its EXIF, XMP, ICC\n"
         "                        profile and comments, in their order\n"
         "  --auto-orient         turn a JPEG upright as its EXIF orientation says,\n"
         "                        before the edits (with --keep-metadata the kept EXIF\n"
         "                        then says upright)\n"
         "  --batch               convert each GIF and Targa FILE to a JPEG beside it,\n"
         "                        named with \"jpg\" for its last three characters, as\n"
         "                        the batch conversion does (takes --quality,\n"
         "                        --no-optimize, --temp-file, --temp-dir, --quiet,\n"
         "                        and --keep-metadata and --auto-orient, which change\n"
         "                        nothing for GIF and Targa sources);\n"
         "                        prints each file written, exit status 1 if any failed\n"
         "  -j N                  with --batch: N files at a time (default: one per core)\n"
         "  --files-from LIST     with --batch: the names in the file LIST too, one a line,\n"
         "                        after any FILE (- reads standard input)\n"
         "  -0, --null            names in LIST end with a NUL byte, not a newline (as\n"
         "                        find -print0 writes them); empty names are skipped\n"
         "  --report FILE         with --batch: one JSON object a line and file, in list\n"
         "                        order: source, target, status (converted, failed or\n"
         "                        skipped), message, bytes written, milliseconds; a byte\n"
         "                        of a name that is not UTF-8 is written as \\udc80 to\n"
         "                        \\udcff (what Python's os.fsencode turns back);\n"
         "                        FILE must be new, empty or an earlier report, and\n"
         "                        neither the list nor a file of the run\n"
         "  --skip-up-to-date     with --batch: leave a FILE whose JPEG is a regular file,\n"
         "                        not empty, newer than it (status skipped)\n"
         "  --help                show this text\n"
         "  --version             show the version\n";
}

namespace {

constexpr std::string_view kBatch = "--batch";
constexpr std::string_view kOnlyFiles = "--";

// False when format_of_letter knows no such letter, as well as when the format cannot be opened.
bool opens(char letter) {
  const auto format = format_of_letter(letter);
  return format && can_open(*format);
}

bool saves(char letter) {
  const auto format = format_of_letter(letter);
  return format && can_save(*format);
}

// The arguments in turn; an option takes its value from the next one.
class Arguments {
 public:
  // next_ starts at 1 to step over argv[0], the program's name.
  Arguments(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}
  bool more() const { return next_ < argc_; }
  const char* take() { return argv_[next_++]; }
  // The option's value, null when the arguments have ended.
  const char* value() { return more() ? take() : nullptr; }

 private:
  int argc_;
  const char* const* argv_;
  int next_ = 1;
};

// strtol must consume the whole text. Empty text, trailing characters ("12x"), overflow reported
// through errno, or a value outside low to high all give nullopt, which each caller turns into its
// own usage error.
std::optional<long> number(const char* text, long low, long high) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  // errno is cleared first because strtol sets it only on failure, so an old value could otherwise
  // be taken for overflow.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || value < low || value > high) return std::nullopt;
  return value;
}

// Each group answers for one argument: nothing when it is not one of its
// options, an empty text when it took it, otherwise the usage error.
using Outcome = std::optional<std::string>;
// An engaged but empty optional means "taken"; std::nullopt means "not this group's option". The
// two must stay distinct.
const Outcome kTaken = std::string();

// Options that mean the same in both modes. nullopt passes the argument on to the mode's own
// group.
Outcome shared_option(std::string_view arg, Arguments& args, CommandLine& c) {
  CodingOptions& coding = c.coding;
  if (arg == "--help" || arg == "-h") {
    c.help = true;
  } else if (arg == "--version") {
    c.version = true;
  } else if (arg == "--quality") {
    // A missing value reaches number as null and comes back as nullopt, so it gets the same
    // message as a bad number.
    const auto q = number(args.value(), 0, 100);
    if (!q) return "--quality takes a number from 0 to 100";
    coding.quality = static_cast<int16_t>(*q);
  } else if (arg == "--no-optimize") {
    coding.optimize = false;
  } else if (arg == "--temp-file") {
    coding.temp_file = true;
  } else if (arg == "--temp-dir") {
    const char* v = args.value();
    if (v == nullptr || *v == '\0') return "--temp-dir needs a directory";
    coding.temp_dir = v;
  } else if (arg == "--quiet" || arg == "-q") {
    coding.quiet = true;
  } else if (arg == "--keep-metadata") {
    coding.keep_metadata = true;
  } else if (arg == "--auto-orient") {
    coding.auto_orient = true;
  } else {
    return std::nullopt;
  }
  return kTaken;
}

Outcome convert_option(std::string_view arg, Arguments& args, ConvertOptions& convert) {
  if (arg == "-i" || arg == "-f") {
    const char* v = args.value();
    if (v == nullptr || std::string_view(v).size() != 1) {
      return std::string(arg) + " needs a format letter";
    }
    // The letter is lower-cased, so "-i G" is the same as "-i g"; the error still quotes the value
    // as typed.
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(v[0])));
    if (arg == "-i") {
      if (!opens(letter)) return "unknown input format: " + std::string(v);
      convert.input_format = letter;
    } else {
      if (!saves(letter)) return "unknown output format: " + std::string(v);
      convert.output_format = letter;
    }
  } else if (arg == "--display-colors") {
    const char* v = args.value();
    // A missing value compares as empty and falls through to the error.
    const std::string_view n = v != nullptr ? v : "";
    if (n == "16") {
      convert.display_bits = 4;
    } else if (n == "256") {
      convert.display_bits = 8;
    } else if (n == "true") {
      convert.display_bits = 24;
    } else {
      return "--display-colors takes 16, 256 or true";
    }
  } else if (arg == "--8bit") {
    convert.use_8bit = true;
  } else if (arg == "--one-pass") {
    convert.one_pass = true;
  } else if (arg == "--no-dither") {
    convert.no_dither = true;
  } else if (arg == "--preview") {
    convert.preview = true;
  } else if (is_edit_option(arg)) {
    // Only edit options that take a value consume the next argument. parse_edit's answer is
    // returned as this group's outcome.
    const char* v = edit_option_takes_value(arg) ? args.value() : nullptr;
    return parse_edit(arg, v, convert.edits);
  } else {
    return std::nullopt;
  }
  return kTaken;
}

Outcome batch_option(std::string_view arg, Arguments& args, BatchOptions& batch_options) {
  // is_batch_command has already chosen the mode; here the argument is only consumed.
  if (arg == kBatch) return kTaken;  // the mode itself
  // "-j8" carries its value in the same argument; "-j" alone and "--jobs" take the next one.
  const bool attached = arg.size() > 2 && arg.substr(0, 2) == "-j";
  if (arg == "-j" || arg == "--jobs" || attached) {
    // arg views a whole argv string, so arg.data() + 2 is the NUL-terminated rest of the argument
    // that strtol needs.
    const auto jobs = number(attached ? arg.data() + 2 : args.value(), 1, kMaxWorkers);
    if (!jobs) return "-j takes a number of jobs from 1 to " + std::to_string(kMaxWorkers);
    batch_options.jobs = static_cast<int>(*jobs);
  } else if (arg == "--files-from") {
    const char* v = args.value();
    if (v == nullptr || *v == '\0') return "--files-from needs a FILE (- for standard input)";
    batch_options.files_from = v;
  } else if (arg == "-0" || arg == "--null") {
    batch_options.null_separated = true;
  } else if (arg == "--report") {
    const char* v = args.value();
    if (v == nullptr || *v == '\0') return "--report needs a FILE";
    batch_options.report = v;
  } else if (arg == "--skip-up-to-date") {
    batch_options.skip_up_to_date = true;
  } else {
    return std::nullopt;
  }
  return kTaken;
}

bool is_batch_command(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    // The string_view comparison checks the contents. Scanning stops at "--", so a file named
    // --batch after it does not switch the mode.
    if (argv[i] == kBatch) return true;
    if (argv[i] == kOnlyFiles) return false;
  }
  return false;
}

// A single conversion's files and formats, once every option is read.
std::string finish_convert(std::vector<std::string>& positional, ConvertOptions& convert) {
  // Exactly two names are needed; one or three give this error.
  if (positional.size() != 2) return "expected INPUT and OUTPUT";
  convert.input = std::move(positional[0]);
  convert.output = std::move(positional[1]);
  // The input falls back from -i to its extension and then to 'j'. For example, "scan.xyz" with no
  // -i is read as JPEG when format_of_extension knows no "xyz".
  if (convert.input_format == 0) convert.input_format = format_of_extension(convert.input);
  if (convert.input_format == 0) convert.input_format = 'j';
  if (convert.output_format == 0) convert.output_format = format_of_extension(convert.output);
  // The output has no default format, so an unknown extension is an error. When OUTPUT is the
  // stream name, the message calls it standard output.
  if (convert.output_format == 0) {
    const std::string name = convert.output == kStreamName ? kStandardOutputName : convert.output;
    return "cannot tell the output format of " + name + "; use -f";
  }
  return {};
}

}  // namespace

char format_of_extension(const std::string& path) {
  const auto format = pv::format_of_extension(path);
  return format ? letter_of(*format) : 0;
}

ParseResult parse_command_line(int argc, const char* const* argv) {
  CommandLine c;
  // The mode is fixed before the walk, so every option is offered to the right group from the
  // first argument on.
  c.mode = is_batch_command(argc, argv) ? Mode::Batch : Mode::Convert;
  const bool batch = c.mode == Mode::Batch;
  auto fail = [](std::string message) { return ParseResult{std::nullopt, std::move(message)}; };
  std::vector<std::string> positional;
  bool only_files = false;
  Arguments args(argc, argv);
  while (args.more()) {
    const std::string_view arg = args.take();
    // A lone "-" is shorter than two characters and is kept as a name, the stream name; so is
    // every argument after "--" in batch mode.
    if (only_files || arg.size() < 2 || arg[0] != '-') {
      positional.emplace_back(arg);
      continue;
    }
    // "--" ends the options only in batch mode; otherwise it goes through the option groups like
    // any other argument.
    if (batch && arg == kOnlyFiles) {
      only_files = true;
      continue;
    }
    Outcome outcome = shared_option(arg, args, c);
    // Batch mode never consults convert_option, so options such as -f or --preview are reported as
    // unknown for --batch.
    if (!outcome) {
      outcome = batch ? batch_option(arg, args, c.batch) : convert_option(arg, args, c.convert);
    }
    if (!outcome) {
      return fail((batch ? "unknown option for --batch: " : "unknown option: ") + std::string(arg));
    }
    // Parsing stops at the first usage error.
    if (!outcome->empty()) return fail(std::move(*outcome));
  }
  // --help and --version skip the checks on file names, so they work without any.
  if (c.help || c.version) return ParseResult{std::move(c), {}};
  if (batch) {
    // The list itself is not read here; a non-empty --files-from is enough.
    if (positional.empty() && c.batch.files_from.empty()) {
      return fail("--batch needs at least one FILE or --files-from");
    }
    // Command-line FILEs keep their order and come before the list's names.
    c.batch.files = std::move(positional);
  } else {
    std::string error = finish_convert(positional, c.convert);
    if (!error.empty()) return fail(std::move(error));
  }
  return ParseResult{std::move(c), {}};
}

void apply_coding_options(const CodingOptions& coding) {
  Options& opt = options();
  opt.Quality = coding.quality;
  // These program-wide settings take 1 or 0 rather than bool.
  opt.Optim = coding.optimize ? 1 : 0;
  opt.use_tmpfile = coding.temp_file ? 1 : 0;
  std::error_code ec;
  // An empty temp_dir means the current directory at the time of this call. If current_path fails,
  // ec is set and the path is empty.
  opt.TempPath =
      coding.temp_dir.empty() ? std::filesystem::current_path(ec).string() : coding.temp_dir;
}

}  // namespace pv::cli
