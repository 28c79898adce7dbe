/*
 * Runs a desktop program from its command line. Help and version are answered first. If a JPEG
 * will be shown fitted first, its decoding starts ahead while Qt starts up. Qt then removes its
 * own options from argv, and the remaining arguments are parsed again to make, set up and run the
 * main window. parse_arguments is called twice, once on the raw argv and once on the argv as Qt
 * left it.
 */
#include "app/desktop_main.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "core/file_ptr.h"
#include "core/removal_on_signal.h"
#include "core/version.h"
#include "platform/qt/qt_backend.h"

namespace pv::app {

namespace {

constexpr int kExitUsage = 2;

// "JPEG (.jpg .jpeg .jpe .jfif)"
std::string with_extensions(const FormatInfo& info) {
  std::string text = std::string(info.name) + " (";
  // Empty extensions are skipped. A space goes before every extension but the first, since the
  // text still ends with '(' before the first one.
  for (std::string_view extension : info.extensions) {
    if (extension.empty()) continue;
    if (text.back() != '(') text += ' ';
    text += '.';
    text += extension;
  }
  return text + ')';
}

struct Arguments {
  bool fit = false;
  bool upright = false;
  std::vector<std::string> files;
  const char* unknown = nullptr;  // the first unknown option
};

Arguments parse_arguments(int argc, char** argv) {
  Arguments arguments;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // After "--" every argument is a file name, even one that starts with '-'.
    if (!options_end && argument == "--") {
      options_end = true;
    } else if (!options_end && argument == "--fit") {
      arguments.fit = true;
    } else if (!options_end && argument == "--auto-orient") {
      arguments.upright = true;
    } else if (!options_end && argument.size() > 1 && argument[0] == '-') {
      if (arguments.unknown == nullptr) arguments.unknown = argv[i];
    } else {
      arguments.files.emplace_back(argument);
    }
  }
  return arguments;
}

// A JPEG to be shown fitted first is decoded reduced while Qt starts and
// the window is made; Qt's own options are still among the arguments.
PictureAhead decode_first_ahead(int argc, char** argv) {
  PictureAhead ahead;
  const Arguments arguments = parse_arguments(argc, argv);
  // Only --fit with at least one file qualifies, and only the first file's extension is checked,
  // not its contents. Unknown options are not rejected yet, because Qt's are still in argv.
  if (!arguments.fit || arguments.files.empty()) return ahead;
  const std::string& first = arguments.files.front();
  if (format_of_extension(first) != PictureFormat::Jpeg) return ahead;
  // Without a known screen size nothing is started, and the empty PictureAhead is passed on.
  if (const auto screen = win::peek_screen_size())
    ahead.start(first, screen->first, screen->second);
  return ahead;
}

}  // namespace

std::string usage_text(const Program& program) {
  const std::string name = program.name;
  return "usage: " + name + " [--fit] [--auto-orient] [FILE... | FOLDER]\n       " + name +
         " --version\nShows FILE in the " + program.title +
         " window; without FILE the window starts empty.\nFILE: " +
         list_opened_formats(program.opens, with_extensions) +
         ".\nSeveral files are browsed in their order, one file within its folder, a "
         "FOLDER from its first picture.\n"
         "  --fit          shows a picture larger than the screen scaled down to fit it\n"
         "  --auto-orient  turns JPEG photos upright by their camera's EXIF orientation\n"
         "Keys: Space/Backspace next/previous picture (also Right/Left, Page Down/Up\n"
         "and Home/End where the picture does not scroll), + and - zoom, 1 one-to-one,\n"
         "0 fit, F11 or f full screen, Escape leaves it; Ctrl+wheel zooms, a drag moves.\n"
         "Options come from " +
         program.options_file + " in the current directory.\n";
}

int run_desktop_program(int argc, char** argv, const Program& program, WindowFactory make_window) {
  open_closed_standard_descriptors();
  fail_writes_past_size_limit();
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Every argument is scanned before any parsing, so help and version win even after "--" or
    // beside an unknown option.
    if (argument == "--help" || argument == "-h") {
      std::fputs(usage_text(program).c_str(), stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("%s %s\n", program.name, kVersion);
      return 0;
    }
  }
  // This runs before the backend is built, so decoding overlaps Qt's start-up. It parses argv
  // before Qt edits it.
  PictureAhead first = decode_first_ahead(argc, argv);
  // Qt takes its own arguments (-platform, -style, ...) out of argv.
  win::QtBackend backend(argc, argv);
  // Parsed again so that Qt's own options, now removed, are not reported as unknown.
  const Arguments arguments = parse_arguments(argc, argv);
  if (arguments.unknown != nullptr) {
    std::fprintf(stderr, "%s: unknown option %s\n", program.name, arguments.unknown);
    std::fputs(usage_text(program).c_str(), stderr);
    return kExitUsage;
  }
  // Ended by a signal, a run still takes its temporary files with it.
  install_signal_cleanup();
  win::Session session(backend);
  const std::unique_ptr<MainWindow> window = make_window(session);
  // The view mode and orientation are set before the first picture is handed over and the
  // arguments are opened.
  if (arguments.fit) window->start_in(ViewMode::Fit);
  if (arguments.upright) window->turn_photos_upright();
  window->decode_first_ahead(std::move(first));
  window->open_arguments(arguments.files);
  return window->run();
}

}  // namespace pv::app
