#pragma once
// The scenarios on the Qt backend. It takes the headless backend's measures
// and depth, so every scenario expects the same numbers; script steps run
// when the program waits for input, as on the headless backend; message
// boxes are real ones, answered by clicking their buttons. Whenever the
// program waits, and after dispatch_pending, the widgets on the screen are
// checked against the layer's state.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/qt/qt_backend.h"

namespace pv::win::testing {

class QtTestBackend final : public QtBackend {
 public:
  explicit QtTestBackend(DisplayDepth depth = DisplayDepth::TrueColor);

  void wait(std::optional<uint64_t> deadline) override;
  int message_box(const MessageBoxRequest& request) override;
  // The menu bar wraps as the headless one does, so that the layer counts
  // the same menu lines.
  std::optional<int> menu_bar_width(const Menu&) const override { return std::nullopt; }

  void then(std::function<void()> step) { steps_.push_back(std::move(step)); }
  size_t pending_steps() const { return steps_.size(); }
  void answer_message_box(int answer) { answers_.push_back(answer); }
  const std::vector<MessageBoxRecord>& message_boxes() const { return message_boxes_; }
  // Dispatches every message that is ready now, without waiting, then
  // checks the screen. Returns false once the quit message has been taken.
  bool dispatch_pending();

  // Every window's widgets show what the layer holds for it.
  void check_screen() const;

 private:
  std::deque<std::function<void()>> steps_;
  std::deque<int> answers_;
  std::vector<MessageBoxRecord> message_boxes_;
};

using TestBackend = QtTestBackend;

// Arguments for the one QApplication of a test program.
int& test_argc();
char** test_argv();

}  // namespace pv::win::testing
