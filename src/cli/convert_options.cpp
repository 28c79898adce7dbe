#include "cli/convert_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "cli/worker_pool.h"
#include "core/options.h"
#include "core/picture_format.h"

namespace pv::cli {

const char* const kUsage =
    "usage: picvane-convert [options] INPUT OUTPUT\n"
    "       picvane-convert --batch [-j N] [options] FILE...\n"
    "       picvane-convert --batch [-j N] [options] --files-from LIST [-0] [FILE...]\n";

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

namespace {

constexpr std::string_view kBatch = "--batch";
constexpr std::string_view kOnlyFiles = "--";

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

std::optional<long> number(const char* text, long low, long high) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || value < low || value > high) return std::nullopt;
  return value;
}

// Each group answers for one argument: nothing when it is not one of its
// options, an empty text when it took it, otherwise the usage error.
using Outcome = std::optional<std::string>;
const Outcome kTaken = std::string();

Outcome shared_option(std::string_view arg, Arguments& args, CommandLine& c) {
  CodingOptions& o = c.coding;
  if (arg == "--help" || arg == "-h") {
    c.help = true;
  } else if (arg == "--version") {
    c.version = true;
  } else if (arg == "--quality") {
    const auto q = number(args.value(), 0, 100);
    if (!q) return "--quality takes a number from 0 to 100";
    o.quality = static_cast<int16_t>(*q);
  } else if (arg == "--no-optimize") {
    o.optimize = false;
  } else if (arg == "--temp-file") {
    o.temp_file = true;
  } else if (arg == "--temp-dir") {
    const char* v = args.value();
    if (v == nullptr || *v == '\0') return "--temp-dir needs a directory";
    o.temp_dir = v;
  } else if (arg == "--quiet" || arg == "-q") {
    o.quiet = true;
  } else {
    return std::nullopt;
  }
  return kTaken;
}

Outcome convert_option(std::string_view arg, Arguments& args, ConvertOptions& o) {
  if (arg == "-i" || arg == "-f") {
    const char* v = args.value();
    if (v == nullptr || std::string_view(v).size() != 1) {
      return std::string(arg) + " needs a format letter";
    }
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(v[0])));
    if (arg == "-i") {
      if (!opens(letter)) return "unknown input format: " + std::string(v);
      o.input_format = letter;
    } else {
      if (!saves(letter)) return "unknown output format: " + std::string(v);
      o.output_format = letter;
    }
  } else if (arg == "--display-colors") {
    const char* v = args.value();
    const std::string_view n = v != nullptr ? v : "";
    if (n == "16") {
      o.display_bits = 4;
    } else if (n == "256") {
      o.display_bits = 8;
    } else if (n == "true") {
      o.display_bits = 24;
    } else {
      return "--display-colors takes 16, 256 or true";
    }
  } else if (arg == "--8bit") {
    o.use_8bit = true;
  } else if (arg == "--one-pass") {
    o.one_pass = true;
  } else if (arg == "--no-dither") {
    o.no_dither = true;
  } else if (arg == "--preview") {
    o.preview = true;
  } else if (is_edit_option(arg)) {
    const char* v = edit_option_takes_value(arg) ? args.value() : nullptr;
    return parse_edit(arg, v, o.edits);
  } else {
    return std::nullopt;
  }
  return kTaken;
}

Outcome batch_option(std::string_view arg, Arguments& args, BatchOptions& o) {
  if (arg == kBatch) return kTaken;  // the mode itself
  const bool attached = arg.size() > 2 && arg.substr(0, 2) == "-j";
  if (arg == "-j" || arg == "--jobs" || attached) {
    const auto jobs = number(attached ? arg.data() + 2 : args.value(), 1, kMaxWorkers);
    if (!jobs) return "-j takes a number of jobs from 1 to " + std::to_string(kMaxWorkers);
    o.jobs = static_cast<int>(*jobs);
  } else if (arg == "--files-from") {
    const char* v = args.value();
    if (v == nullptr || *v == '\0') return "--files-from needs a FILE (- for standard input)";
    o.files_from = v;
  } else if (arg == "-0" || arg == "--null") {
    o.null_separated = true;
  } else if (arg == "--report") {
    const char* v = args.value();
    if (v == nullptr || *v == '\0') return "--report needs a FILE";
    o.report = v;
  } else if (arg == "--skip-up-to-date") {
    o.skip_up_to_date = true;
  } else {
    return std::nullopt;
  }
  return kTaken;
}

bool is_batch_command(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == kBatch) return true;
    if (argv[i] == kOnlyFiles) return false;
  }
  return false;
}

// A single conversion's files and formats, once every option is read.
std::string finish_convert(std::vector<std::string>& positional, ConvertOptions& o) {
  if (positional.size() != 2) return "expected INPUT and OUTPUT";
  o.input = std::move(positional[0]);
  o.output = std::move(positional[1]);
  if (o.input_format == 0) o.input_format = format_of_extension(o.input);
  if (o.input_format == 0) o.input_format = 'j';
  if (o.output_format == 0) o.output_format = format_of_extension(o.output);
  if (o.output_format == 0) return "cannot tell the output format of " + o.output + "; use -f";
  return {};
}

}  // namespace

char format_of_extension(const std::string& path) {
  const auto format = pv::format_of_extension(path);
  return format ? letter_of(*format) : 0;
}

ParseResult parse_command_line(int argc, const char* const* argv) {
  CommandLine c;
  c.mode = is_batch_command(argc, argv) ? Mode::Batch : Mode::Convert;
  const bool batch = c.mode == Mode::Batch;
  auto fail = [](std::string message) { return ParseResult{std::nullopt, std::move(message)}; };
  std::vector<std::string> positional;
  bool only_files = false;
  Arguments args(argc, argv);
  while (args.more()) {
    const std::string_view arg = args.take();
    if (only_files || arg.size() < 2 || arg[0] != '-') {
      positional.emplace_back(arg);
      continue;
    }
    if (batch && arg == kOnlyFiles) {
      only_files = true;
      continue;
    }
    Outcome outcome = shared_option(arg, args, c);
    if (!outcome) {
      outcome = batch ? batch_option(arg, args, c.batch) : convert_option(arg, args, c.convert);
    }
    if (!outcome) {
      return fail((batch ? "unknown option for --batch: " : "unknown option: ") + std::string(arg));
    }
    if (!outcome->empty()) return fail(std::move(*outcome));
  }
  if (c.help || c.version) return ParseResult{std::move(c), {}};
  if (batch) {
    if (positional.empty() && c.batch.files_from.empty()) {
      return fail("--batch needs at least one FILE or --files-from");
    }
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
  opt.Optim = coding.optimize ? 1 : 0;
  opt.use_tmpfile = coding.temp_file ? 1 : 0;
  std::error_code ec;
  opt.TempPath =
      coding.temp_dir.empty() ? std::filesystem::current_path(ec).string() : coding.temp_dir;
}

}  // namespace pv::cli
