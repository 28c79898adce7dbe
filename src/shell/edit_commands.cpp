#include "shell/edit_commands.h"

#include <memory>

#include "app/menu.h"
#include "app/view.h"
#include "core/options.h"
#include "edit/color.h"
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

// After an edit that changed the picture's size.
void refit(MainWindow& window, BOOL erase) {
  Picture& picture = current_picture();
  app::UpdateCaptionBar(window.hwnd(), window.dialogs().FileName, picture);
  app::MaximizeSize(window.hwnd(), window.view(), picture, options().AutoResize);
  InvalidateRect(window.hwnd(), nullptr, erase);
}

void flip(MainWindow& window, FlipDirection direction) {
  if (!picture_held()) return;
  Flip(current_picture(), direction);
  InvalidateRect(window.hwnd(), nullptr, 0);
}

void color_command(MainWindow& window, ColorMode mode, ColorDialogMemory& memory) {
  const auto HSV_selected = static_cast<int16_t>(mode);
  window.hsv_selected() = HSV_selected;
  if (!picture_held()) return;
  run_color_dialog(window.state().instance, window.hwnd(), HSV_selected, memory);
}

}  // namespace

void plug_edit_commands(MainWindow& window) {
  window.plug_command(kRotate, [&window] {
    if (!picture_held() || Rotate(current_picture()) == 0) return;
    refit(window, 0);
  });
  window.plug_command(kFlipHorizontal, [&window] { flip(window, FlipDirection::LeftRight); });
  window.plug_command(kFlipVertical, [&window] { flip(window, FlipDirection::TopBottom); });
  window.plug_command(kResize, [&window] {
    if (!picture_held()) return;
    if (run_resize_dialog(window.state().instance, window.hwnd()) != 0) refit(window, 1);
  });
  auto memory = std::make_shared<ColorDialogMemory>();
  window.plug_command(kHsvAdjustment,
                      [&window, memory] { color_command(window, ColorMode::Hsv, *memory); });
  window.plug_command(kColorBalance,
                      [&window, memory] { color_command(window, ColorMode::Balance, *memory); });
}

}  // namespace pv::shell
