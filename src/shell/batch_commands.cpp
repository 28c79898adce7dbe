// The main window's Batch Conversion and Slideshow commands and the
// slide-show timer.

#include "batch/batch_convert.h"
#include "batch/name_list.h"
#include "batch/slide_show.h"
#include "core/host.h"
#include "core/options.h"
#include "platform/win_api.h"
#include "shell/batch_dialog.h"
#include "shell/picvane_window.h"

namespace pv::shell {

using namespace pv::win;

void PicvaneWindow::batch_conversion_command() {
  begin_batch_conversion();
  run_batch_dialog(state().instance, hwnd(), dialogs());
  // Cancel leaves the list empty: the caption is only kept and put back.
  BusyCursor busy;
  guarded_run(dialogs().FileName, [] { compress_files(); });
}

void PicvaneWindow::slide_show_command() {
  begin_slide_show();
  run_batch_dialog(state().instance, hwnd(), dialogs());
  // Also after Cancel: the first tick then finds the list empty and ends the show.
  SetTimer(hwnd(), kSlideShowTimer, kFirstSlideDelay);
}

void PicvaneWindow::slide_show_tick() {
  KillTimer(hwnd(), kSlideShowTimer);
  const std::optional<Slide> slide = next_slide();
  if (!slide) return;
  dialogs().FileName = slide->name;
  options().FileFormat = slide->format;
  if (batch().SlideShow == 0) return;
  if (const auto format = format_of_letter(slide->format)) {
    load(app::LoadRequest{slide->name, *format, false}, LoadFailure::EndsProgram);
  }
  state().readname = dialogs().FileName;
  // A click during the load has ended the show.
  if (batch().SlideShow != 0 && !fatal_error_shown()) {
    SetTimer(hwnd(), kSlideShowTimer, kNextSlideDelay);
  }
}

}  // namespace pv::shell
