// picvanev: the Picvane Viewer on real windows. It only shows pictures.
// `picvanev FILE` opens FILE once the window is up.

#include "app/desktop_main.h"
#include "viewer/viewer_window.h"

int main(int argc, char** argv) {
  return pv::app::run_desktop_program(argc, argv, pv::viewer::picvanev_program(),
                                      pv::app::make_window<pv::viewer::ViewerWindow>);
}
