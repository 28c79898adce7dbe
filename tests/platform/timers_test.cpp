// What runs on the headless backend's virtual clock, and its script: timers
// due, intervals missed, the order of posted, paint and timer messages, and
// a program that waits with nothing scripted.

#include "layer_fixture.h"

namespace pv::win::testing {
namespace {

// A private message number above WM_USER, used to pick the posted message out from the system's
// messages.
constexpr UINT kPosted = 0x500;

class VirtualClockTest : public LayerTest {
 protected:
  // A "Wait" dialog with only a Cancel button is kept ready for the modal-loop test; `received` is
  // cleared after creation so only each test's own messages count.
  VirtualClockTest() {
    session.resources().add_dialog(
        DialogTemplate{"Wait",
                       "Wait",
                       10,
                       10,
                       100,
                       40,
                       0,
                       {{IDCANCEL, ControlKind::Button, "Cancel", 30, 20, 40, 12, 0}}});
    hwnd = create_main();
    backend.dispatch_pending();
    received.clear();
  }

  HWND hwnd;
};

TEST_F(VirtualClockTest, PostedMessagesComeBeforePaintAndPaintBeforeTimers) {
  // The timer falls due at 10, and then a paint and a posted message are queued as well.
  SetTimer(hwnd, 1, 10);
  backend.advance_clock(10);
  InvalidateRect(hwnd, nullptr, 1);
  PostMessage(hwnd, kPosted, 1, 2);
  backend.dispatch_pending();

  std::vector<UINT> order;
  for (const Received& r : received) {
    if (r.message == kPosted || r.message == WM_PAINT || r.message == WM_TIMER) {
      order.push_back(r.message);
    }
  }
  EXPECT_EQ(order, (std::vector<UINT>{kPosted, WM_PAINT, WM_TIMER}));
  // The erase flag of 1 gives exactly one WM_ERASEBKGND with the paint.
  ASSERT_EQ(messages_of(WM_ERASEBKGND).size(), 1u);
}

TEST_F(VirtualClockTest, TimerFiresOnceAfterItsIntervalAndNotBefore) {
  // The timer is killed on its first message, so no later interval can add another.
  on_message = [](HWND h, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_TIMER) {
      KillTimer(h, static_cast<UINT>(wParam));
      return 0;
    }
    return std::nullopt;
  };
  SetTimer(hwnd, 1, 5000);
  backend.advance_clock(4999);
  backend.dispatch_pending();
  EXPECT_TRUE(messages_of(WM_TIMER).empty());

  // At 5000 the single message arrives; the 20000 after that bring nothing.
  backend.advance_clock(1);
  backend.dispatch_pending();
  backend.advance_clock(20000);
  backend.dispatch_pending();
  ASSERT_EQ(messages_of(WM_TIMER).size(), 1u);
  EXPECT_EQ(messages_of(WM_TIMER)[0].wParam, 1u);
}

TEST_F(VirtualClockTest, IntervalsThatPassUnseenMakeOneMessage) {
  SetTimer(hwnd, 2, 1000);
  // Three intervals pass unseen and make one message. The next one then falls due 1000 after the
  // delivery at 3500, at 4500 and not at 4000: 4499 gives nothing and 4500 gives the second.
  backend.advance_clock(3500);
  backend.dispatch_pending();
  EXPECT_EQ(messages_of(WM_TIMER).size(), 1u);
  backend.advance_clock(999);
  backend.dispatch_pending();
  EXPECT_EQ(messages_of(WM_TIMER).size(), 1u);
  backend.advance_clock(1);
  backend.dispatch_pending();
  EXPECT_EQ(messages_of(WM_TIMER).size(), 2u);
}

TEST_F(VirtualClockTest, TimerMessageTakenByAFilteredPeekAndDefaultProcessingIsDropped) {
  SetTimer(hwnd, 1, 5000);
  backend.advance_clock(5000);
  MSG msg;
  // The peek filtered on the window removes the timer message, so it is never dispatched.
  ASSERT_TRUE(PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE));
  ASSERT_EQ(msg.message, WM_TIMER);
  // Default processing of the taken message does not deliver it either.
  DefWindowProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  backend.dispatch_pending();
  EXPECT_TRUE(messages_of(WM_TIMER).empty());

  // The timer keeps running; the next interval, at 10000, reaches the window.
  backend.advance_clock(5000);
  backend.dispatch_pending();
  EXPECT_EQ(messages_of(WM_TIMER).size(), 1u);
}

TEST_F(VirtualClockTest, GetMessageWaitsThroughTheScriptAndStallsWithoutOne) {
  // The scripted step posts the message when GetMessage first waits.
  backend.then([&] { PostMessage(hwnd, kPosted, 9, 0); });
  MSG msg;
  ASSERT_EQ(GetMessage(&msg, HWND{}, 0, 0), 1);
  EXPECT_EQ(msg.wParam, 9u);
  // With the script empty and nothing due, the headless backend throws instead of blocking.
  EXPECT_THROW(GetMessage(&msg, HWND{}, 0, 0), HeadlessStall);
}

TEST_F(VirtualClockTest, AutoAdvanceMovesTheClockToTheNextTimer) {
  // With auto-advance, a wait with nothing ready jumps the virtual clock to the next due timer,
  // 500.
  backend.set_auto_advance(true);
  SetTimer(hwnd, 1, 500);
  MSG msg;
  ASSERT_EQ(GetMessage(&msg, HWND{}, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(backend.now(), 500u);
}

TEST_F(VirtualClockTest, OwnersTimerFiresOnceDuringTheModalLoopAndNotBefore) {
  SetTimer(hwnd, 1, 5000);
  // 99 marks a step that never ran.
  size_t timers_before_due = 99;
  size_t timers_after_due = 99;
  // Each step runs at one wait of the dialog's loop: the first brings the clock to 4999, the
  // second finds no timer yet and adds 1, and the third finds exactly one WM_TIMER, then kills the
  // timer and clicks Cancel.
  backend.then([&] { backend.advance_clock(4999); });
  backend.then([&] {
    timers_before_due = messages_of(WM_TIMER).size();
    backend.advance_clock(1);
  });
  backend.then([&] {
    timers_after_due = messages_of(WM_TIMER).size();
    KillTimer(hwnd, 1);
    input::click(GetDlgItem(GetActiveWindow(), IDCANCEL));
  });
  auto cancel_ends = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
    if (message == WM_COMMAND && wParam == IDCANCEL) {
      EndDialog(dialog, IDCANCEL);
      return 1;
    }
    return 0;
  };
  EXPECT_EQ(DialogBox(session.instance(), "Wait", hwnd, cancel_ends), IDCANCEL);
  EXPECT_EQ(timers_before_due, 0u);
  EXPECT_EQ(timers_after_due, 1u);
}

}  // namespace
}  // namespace pv::win::testing
