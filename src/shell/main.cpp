// picvane: the desktop picture viewer and converter on real windows.
// `picvane FILE` opens FILE once the window is up.

#include <cstdio>
#include <cstring>
#include <string>

#include "core/removal_on_signal.h"
#include "platform/qt/qt_backend.h"
#include "platform/session.h"
#include "shell/main_window.h"

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: picvane [FILE]\n"
    "Shows FILE (JPEG .jpg/.jpeg, GIF .gif or Targa .tga) in the Picvane window;\n"
    "without FILE the window starts empty. Options come from picvane.sav in the\n"
    "current directory.\n";

bool asks_for_help(const char* argument) {
  return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  pv::fail_writes_past_size_limit();
  for (int i = 1; i < argc; ++i) {
    if (asks_for_help(argv[i])) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  // Qt takes its own arguments (-platform, -style, ...) out of argv.
  pv::win::QtBackend backend(argc, argv);
  if (argc > 2) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  // Ended by a signal, a run still takes its temporary files with it.
  pv::install_signal_cleanup();
  pv::win::Session session(backend);
  pv::shell::MainWindow window(session);
  if (argc == 2) window.open_file(argv[1]);
  return window.run();
}
