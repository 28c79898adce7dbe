/*
 * Runs a coding run; a FatalError ends the host's run, shows its text in a stop box, posts quit
 * code 1 and returns false.
 */
#include "app/guarded_run.h"

#include "jpeghost/errors.h"
#include "platform/win_api.h"

namespace pv::app {

using namespace pv::win;

bool guarded_run(HWND hwnd, WindowHost& host, const std::function<void()>& run) {
  try {
    run();
    return true;
  } catch (const FatalError& error) {
    host.end_of_run();
    MessageBox(hwnd, error.what(), kFatalErrorCaption, MB_OK | MB_ICONHAND);
    PostQuitMessage(1);
    return false;
  }
}

}  // namespace pv::app
