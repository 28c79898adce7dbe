#pragma once
// The backend without a screen, for tests: a display whose depth and measures
// the test sets, a clock that moves only when the test moves it, message
// boxes answered from a script and recorded, and script steps that run
// whenever the program waits for input, so a test can drive modal dialogs
// through their controls (platform/input.h) from inside their loops.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace pv::win {

enum class DisplayDepth { Colors16, Colors256, TrueColor };

struct MessageBoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT icon = 0;     // MB_ICON...
  UINT buttons = 0;  // MB_OK, MB_YESNOCANCEL, ...
  int answer = 0;
};

// The program waits for input that nothing will ever give.
class HeadlessStall : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(DisplayDepth depth = DisplayDepth::TrueColor, int screen_width = 640,
                           int screen_height = 480);

  // Change the measures before the windows that use them are made.
  DisplayMetrics& configure() { return metrics_; }

  const DisplayMetrics& metrics() const override { return metrics_; }
  uint64_t now() const override { return clock_; }
  // Runs the next script step. Without one, jumps the clock to the deadline
  // when auto-advance is on, and throws HeadlessStall otherwise.
  void wait(std::optional<uint64_t> deadline) override;
  int message_box(const MessageBoxRequest& request) override;

  // A menu bar that keeps to one line of this width, as a real screen's
  // may; by default the bar wraps.
  void set_menu_bar_width(std::optional<int> width) { menu_bar_width_ = width; }
  std::optional<int> menu_bar_width(const Menu&) const override { return menu_bar_width_; }

  void advance_clock(uint64_t milliseconds) { clock_ += milliseconds; }
  void set_auto_advance(bool on) { auto_advance_ = on; }
  // A step that runs the next time the program waits for input.
  void then(std::function<void()> step) { steps_.push_back(std::move(step)); }
  size_t pending_steps() const { return steps_.size(); }

  // The answer to the next message box; unanswered boxes take their first
  // button (OK or Yes).
  void answer_message_box(int answer) { answers_.push_back(answer); }
  const std::vector<MessageBoxRecord>& message_boxes() const { return message_boxes_; }

  // Dispatches every message that is ready now, without waiting. Returns
  // false once the quit message has been taken.
  bool dispatch_pending();

 private:
  DisplayMetrics metrics_;
  std::optional<int> menu_bar_width_;
  uint64_t clock_ = 0;
  bool auto_advance_ = false;
  std::deque<std::function<void()>> steps_;
  std::deque<int> answers_;
  std::vector<MessageBoxRecord> message_boxes_;
};

}  // namespace pv::win
