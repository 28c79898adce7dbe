#include "app/desktop_main.h"

#include <cstdio>
#include <string_view>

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
  for (std::string_view extension : info.extensions) {
    if (extension.empty()) continue;
    if (text.back() != '(') text += ' ';
    text += '.';
    text += extension;
  }
  return text + ')';
}

}  // namespace

std::string usage_text(const Program& program) {
  const std::string name = program.name;
  return "usage: " + name + " [FILE]\n       " + name + " --version\nShows FILE in the " +
         program.title + " window; without FILE the window starts empty.\nFILE: " +
         list_opened_formats(program.opens, with_extensions) + ".\nOptions come from " +
         program.options_file + " in the current directory.\n";
}

int run_desktop_program(int argc, char** argv, const Program& program, WindowFactory make_window) {
  open_closed_standard_descriptors();
  fail_writes_past_size_limit();
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(usage_text(program).c_str(), stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("%s %s\n", program.name, kVersion);
      return 0;
    }
  }
  // Qt takes its own arguments (-platform, -style, ...) out of argv.
  win::QtBackend backend(argc, argv);
  if (argc > 2) {
    std::fputs(usage_text(program).c_str(), stderr);
    return kExitUsage;
  }
  // Ended by a signal, a run still takes its temporary files with it.
  install_signal_cleanup();
  win::Session session(backend);
  const std::unique_ptr<MainWindow> window = make_window(session);
  if (argc == 2) window->open_file(argv[1]);
  return window->run();
}

}  // namespace pv::app
