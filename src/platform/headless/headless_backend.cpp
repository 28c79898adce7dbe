/*
 * Implements the test backend. The constructor turns a colour depth into planes and bits per
 * pixel. wait hands control to the next scripted step or moves the clock. Message boxes take a
 * scripted answer or their default, and each is recorded. dispatch_pending drains the queue
 * without waiting.
 */
#include "platform/headless/headless_backend.h"

#include "platform/win_api.h"

namespace pv::win {

HeadlessBackend::HeadlessBackend(DisplayDepth depth, int screen_width, int screen_height) {
  metrics_.screen_width = screen_width;
  metrics_.screen_height = screen_height;
  switch (depth) {
    case DisplayDepth::Colors16:
      // Sixteen colours are shown as four planes of one bit each.
      metrics_.planes = 4;
      metrics_.bits_per_pixel = 1;
      break;
    case DisplayDepth::Colors256:
      metrics_.planes = 1;
      metrics_.bits_per_pixel = 8;
      break;
    case DisplayDepth::TrueColor:
      metrics_.planes = 1;
      metrics_.bits_per_pixel = 24;
      break;
  }
}

void HeadlessBackend::wait(std::optional<uint64_t> deadline) {
  if (!steps_.empty()) {
    // The step is taken off the queue before it runs. A step that opens a modal dialog waits again
    // from inside, and that wait must get the next step.
    std::function<void()> step = std::move(steps_.front());
    steps_.pop_front();
    step();
    return;
  }
  if (auto_advance_ && deadline) {
    // max keeps the clock from moving back when the deadline has already passed.
    clock_ = std::max(clock_, *deadline);
    return;
  }
  throw HeadlessStall("the program waits for input and no step is scripted");
}

int HeadlessBackend::message_box(const MessageBoxRequest& request) {
  int answer = request.default_answer();
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  // Only the icon and button bits of the type are recorded.
  message_boxes_.push_back(MessageBoxRecord{request.owner, request.text, request.caption,
                                            request.type & MB_ICONMASK, request.type & MB_TYPEMASK,
                                            answer});
  return answer;
}

bool HeadlessBackend::dispatch_pending() {
  MSG msg;
  while (PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE) != 0) {
    if (msg.message == WM_QUIT) {
      // The quit message is consumed here, and messages queued behind it stay queued.
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return true;
}

}  // namespace pv::win
