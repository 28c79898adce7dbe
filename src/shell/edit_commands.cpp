#include "shell/edit_commands.h"

#include <memory>

#include "app/menu.h"
#include "app/view.h"
#include "core/options.h"
#include "edit/rotate.h"
#include "picture/picture.h"
#include "platform/win_api.h"
#include "shell/color_dialog.h"
#include "shell/main_window.h"
#include "shell/resize_dialog.h"

namespace pv::shell {

using namespace pv::win;
using namespace pv::app;

namespace {

// The commands are greyed without a picture, but a command message may
// still be sent.
bool picture_held() {
  return current_picture().image_loaded != 0;
}

void flip(MainWindow& window, FlipDirection direction) {
  if (!picture_held()) return;
  Flip(current_picture(), direction);
  window.picture_edited();
  InvalidateRect(window.hwnd(), nullptr, 0);
}

void color_command(MainWindow& window, int16_t HSV_selected, ColorDialogMemory& memory) {
  window.hsv_selected() = HSV_selected;
  if (!picture_held()) return;
  if (run_color_dialog(window.state().instance, window.hwnd(), HSV_selected, memory) != 0) {
    window.picture_edited();
  }
}

}  // namespace

void plug_edit_commands(MainWindow& window) {
  window.plug_command(kRotate, [&window] {
    if (!picture_held() || Rotate(current_picture()) == 0) return;
    window.picture_edited();
    window.refit(false);
  });
  window.plug_command(kFlipHorizontal, [&window] { flip(window, FlipDirection::LeftRight); });
  window.plug_command(kFlipVertical, [&window] { flip(window, FlipDirection::TopBottom); });
  window.plug_command(kResize, [&window] {
    if (!picture_held()) return;
    if (run_resize_dialog(window.state().instance, window.hwnd()) == 0) return;
    window.picture_edited();
    window.refit(true);
  });
  auto memory = std::make_shared<ColorDialogMemory>();
  window.plug_command(kHsvAdjustment, [&window, memory] { color_command(window, 1, *memory); });
  window.plug_command(kColorBalance, [&window, memory] { color_command(window, 0, *memory); });
}

}  // namespace pv::shell
