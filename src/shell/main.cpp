// picvane: the desktop picture viewer and converter on real windows.
// `picvane FILE` opens FILE once the window is up.

#include "app/desktop_main.h"
#include "shell/picvane_window.h"

int main(int argc, char** argv) {
  return pv::app::run_desktop_program(argc, argv, pv::shell::picvane_program(),
                                      pv::app::make_window<pv::shell::PicvaneWindow>);
}
