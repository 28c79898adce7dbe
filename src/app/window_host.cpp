/*
 * Carries a coding run's dealings with the main window: progress texts go to its caption, each
 * progress call takes at most one pending message for that window, and the cursor becomes the
 * hourglass while the pointer is over the client area. poll raises the hourglass and end_of_run
 * takes it down, so a run must end with end_of_run to restore the cursor count and shape; busy
 * keeps its own nested cursor save.
 */
#include "app/window_host.h"

#include <vector>

#include "platform/win_api.h"

namespace pv::app {

using namespace pv::win;

WindowHost::WindowHost(HWND main_window, std::function<std::string()> file_name,
                       std::function<void()> stop_click)
    : main_window_(main_window),
      file_name_(std::move(file_name)),
      stop_click_(std::move(stop_click)) {}

void WindowHost::set_caption(const std::string& text) {
  SetWindowText(main_window_, text.c_str());
}

std::string WindowHost::caption() const {
  // The length plus one leaves room for the terminating NUL that GetWindowText writes.
  std::vector<char> text(static_cast<size_t>(GetWindowTextLength(main_window_)) + 1, '\0');
  GetWindowText(main_window_, text.data(), static_cast<int>(text.size()));
  return text.data();
}

void WindowHost::poll(ClickRule rule) {
  MSG msg;
  // Only one message, and only one meant for the main window, per call; with none pending the run
  // goes on at once.
  if (PeekMessage(&msg, main_window_, 0, 0, PM_REMOVE) == 0) return;
  switch (msg.message) {
    case WM_MOUSEMOVE:
      before_hourglass_ = SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));
      // hourglass_ keeps ShowCursor's count balanced: it is raised once however many moves arrive,
      // and lowered once when the pointer moves to the non-client area or the run ends.
      if (hourglass_ == 0) {
        ShowCursor(1);
        hourglass_ = 1;
      }
      break;
    case WM_NCMOUSEMOVE:
      if (hourglass_ != 0) {
        ShowCursor(0);
        SetCursor(before_hourglass_);
        hourglass_ = 0;
      }
      break;
    case WM_LBUTTONDOWN:
      // A click used to stop something returns here and never reaches DefWindowProc.
      if (rule == ClickRule::StopsSlideShowAndBatch && stop_click_) {
        stop_click_();
        return;
      }
      break;
    default:
      break;
  }
  // The main window's own procedure never sees a message during a run.
  DefWindowProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

void WindowHost::end_of_run() {
  if (hourglass_ == 0) return;
  ShowCursor(0);
  SetCursor(before_hourglass_);
  hourglass_ = 0;
}

void WindowHost::message_box(const std::string& text, const std::string& caption, BoxIcon icon) {
  // An empty caption is the system's default one.
  MessageBox(main_window_, text.c_str(), caption.empty() ? nullptr : caption.c_str(),
             MB_OK | box_icon_flags(icon));
}

void WindowHost::busy(bool on) {
  if (on) {
    // Nested on/off pairs: only the outermost on saves the cursor and only the matching last off
    // restores it; an off at depth 0 is ignored.
    if (busy_depth_++ == 0) before_busy_ = SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));
    return;
  }
  if (busy_depth_ > 0 && --busy_depth_ == 0) SetCursor(before_busy_);
}

UINT box_icon_flags(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Hand:
      return MB_ICONHAND;
    case BoxIcon::Exclamation:
      return MB_ICONEXCLAMATION;
    case BoxIcon::Information:
      return MB_ICONINFORMATION;
  }
  return 0;
}

}  // namespace pv::app
