#pragma once
// The desktop programs' host for coding runs: progress in the main window's
// caption, one pending main-window message per progress call, the hourglass
// over the client area, message boxes owned by the main window.

#include <functional>
#include <string>

#include "core/host.h"
#include "platform/win_types.h"

namespace pv::app {

class WindowHost final : public Host {
 public:
  // `file_name` gives the name the progress texts show; `stop_click` is what
  // a left click does during a run whose rule lets a click stop something.
  // A program with nothing to stop passes none: the click then gets the
  // default processing like any other message.
  WindowHost(win::HWND main_window, std::function<std::string()> file_name,
             std::function<void()> stop_click);

  std::string file_name() const override { return file_name_(); }
  void set_caption(const std::string& text) override;
  std::string caption() const override;
  void poll(ClickRule rule) override;
  void end_of_run() override;
  void message_box(const std::string& text, const std::string& caption, BoxIcon icon) override;
  void busy(bool on) override;

  bool hourglass_up() const { return hourglass_ != 0; }

 private:
  win::HWND main_window_;
  std::function<std::string()> file_name_;
  std::function<void()> stop_click_;
  int16_t hourglass_ = 0;
  win::HCURSOR before_hourglass_;  // the cursor the hourglass replaced
  int busy_depth_ = 0;
  win::HCURSOR before_busy_;
};

win::UINT box_icon_flags(BoxIcon icon);

}  // namespace pv::app
