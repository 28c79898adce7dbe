/*
 * Carries out the Edit menu's commands on the current picture. Each returns early when no picture
 * is loaded, and after a change calls picture_edited. The flips only repaint the window; rotate
 * refits it and keeps the background, while resize refits it and erases the background. The colour
 * commands record the chosen mode on the PicvaneWindow and run its dialog with the memory that
 * window keeps.
 */
#include "shell/edit_commands.h"

#include "app/view.h"
#include "core/options.h"
#include "edit/color.h"
#include "edit/rotate.h"
#include "picture/picture.h"
#include "platform/win_api.h"
#include "shell/color_dialog.h"
#include "shell/picvane_window.h"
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

void flip(app::MainWindow& window, FlipDirection direction) {
  if (!picture_held()) return;
  Flip(current_picture(), direction);
  window.picture_edited();
  InvalidateRect(window.hwnd(), nullptr, 0);
}

// The colour dialogs are picvane's own: its window keeps their memory.
void color_command(app::MainWindow& app_window, ColorMode mode) {
  // The downcast holds only because main.cpp makes every window as a PicvaneWindow.
  auto& window = static_cast<PicvaneWindow&>(app_window);
  const auto HSV_selected = static_cast<int16_t>(mode);
  // The mode is recorded even when no picture is held.
  window.hsv_selected() = HSV_selected;
  if (!picture_held()) return;
  if (run_color_dialog(window.state().instance, window.hwnd(), HSV_selected,
                       window.color_memory()) != 0) {
    window.picture_edited();
  }
}

}  // namespace

void rotate_command(app::MainWindow& window) {
  // A zero result from Rotate leaves the window untouched.
  if (!picture_held() || Rotate(current_picture()) == 0) return;
  window.picture_edited();
  window.refit(app::MainWindow::Background::Keep);
}

void flip_horizontal_command(app::MainWindow& window) {
  flip(window, FlipDirection::LeftRight);
}

void flip_vertical_command(app::MainWindow& window) {
  flip(window, FlipDirection::TopBottom);
}

void resize_command(app::MainWindow& window) {
  if (!picture_held()) return;
  // A result of 0, as after Cancel, leaves the picture and the window as they were.
  if (run_resize_dialog(window.state().instance, window.hwnd()) == 0) return;
  window.picture_edited();
  window.refit(app::MainWindow::Background::Erase);
}

void hsv_adjustment_command(app::MainWindow& window) {
  color_command(window, ColorMode::Hsv);
}

void color_balance_command(app::MainWindow& window) {
  color_command(window, ColorMode::Balance);
}

}  // namespace pv::shell
