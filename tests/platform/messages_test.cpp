// The queue: posted messages before paint, paint before timers, one paint
// for the union of what was invalidated, timers on the virtual clock.

#include "layer_fixture.h"

namespace pv::win::testing {
namespace {

constexpr UINT kPosted = 0x500;

class MessageQueueTest : public LayerTest {
 protected:
  MessageQueueTest() {
    hwnd = create_main();
    // Creation messages are delivered and then dropped from the log, so each test sees only its
    // own messages.
    backend.dispatch_pending();
    received.clear();
  }

  HWND hwnd;
};

TEST_F(MessageQueueTest, InvalidatedRectanglesMakeOnePaintForTheirUnion) {
  RECT seen_update{};
  RECT painted{};
  on_message = [&](HWND h, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_PAINT) {
      return std::nullopt;
    }
    GetUpdateRect(h, &seen_update, 0);
    PAINTSTRUCT paint;
    BeginPaint(h, &paint);
    painted = paint.rcPaint;
    EndPaint(h, &paint);
    return 0;
  };
  const RECT first{10, 10, 20, 20};
  const RECT second{50, 40, 60, 45};
  const RECT beyond{380, 250, 900, 900};
  InvalidateRect(hwnd, &first, 0);
  InvalidateRect(hwnd, &second, 0);
  InvalidateRect(hwnd, &beyond, 0);
  backend.dispatch_pending();

  EXPECT_EQ(messages_of(WM_PAINT).size(), 1u);
  // beyond is clipped to the client area, which ends at 392,272, so the union runs from first's
  // corner 10,10 out to 392,272.
  EXPECT_EQ(seen_update, (RECT{10, 10, 392, 272}));
  EXPECT_EQ(painted, seen_update);
  // Invalidating with erase 0 sends no WM_ERASEBKGND.
  EXPECT_TRUE(messages_of(WM_ERASEBKGND).empty());
}

TEST_F(MessageQueueTest, ValidatingRemovesThePendingPaint) {
  const RECT top{0, 0, 392, 10};
  InvalidateRect(hwnd, nullptr, 0);
  ValidateRect(hwnd, &top);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(hwnd, &update, 0));
  // Validating the top strip of a fully invalid client area leaves the rest, 10 to 272 in height.
  EXPECT_EQ(update, (RECT{0, 10, 392, 272}));
  ValidateRect(hwnd, nullptr);
  MSG msg;
  // Once the whole area is valid, no WM_PAINT remains to be peeked.
  EXPECT_FALSE(PeekMessage(&msg, HWND{}, 0, 0, PM_NOREMOVE));
}

TEST_F(MessageQueueTest, FilteredPeekTakesOnlyTheWindowsOwnMessages) {
  HWND other = create_main();
  backend.dispatch_pending();
  PostMessage(other, kPosted, 1, 0);
  PostMessage(hwnd, kPosted, 2, 0);
  MSG msg;
  // The filter skips the message posted earlier to the other window.
  ASSERT_TRUE(PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, other);
}

TEST_F(MessageQueueTest, SendMessageRunsTheProcedureAtOnce) {
  on_message = [](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == kPosted) {
      return static_cast<LRESULT>(wParam * 2);
    }
    return std::nullopt;
  };
  EXPECT_EQ(SendMessage(hwnd, kPosted, 21, 0), 42);
  MSG msg;
  // The result comes back from the call itself, and nothing is queued.
  EXPECT_FALSE(PeekMessage(&msg, HWND{}, 0, 0, PM_NOREMOVE));
}

TEST_F(MessageQueueTest, MouseInputReachesOnlyEnabledWindowsAndSetsTheClassCursor) {
  SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));
  input::mouse_move(hwnd, POINT{12, 34});
  input::mouse_move_nonclient(hwnd, HTCAPTION);
  input::left_button_down(hwnd, POINT{5, 6});
  // Mouse input over the window replaces the wait cursor with the class cursor, the arrow.
  EXPECT_EQ(GetCursor(), LoadCursor(HINSTANCE{}, IDC_ARROW));
  EnableWindow(hwnd, 0);
  // This press goes to a disabled window and is dropped, so only one WM_LBUTTONDOWN is recorded.
  input::left_button_down(hwnd, POINT{7, 8});
  backend.dispatch_pending();

  ASSERT_EQ(messages_of(WM_MOUSEMOVE).size(), 1u);
  EXPECT_EQ(low_word(messages_of(WM_MOUSEMOVE)[0].lParam), 12);
  EXPECT_EQ(high_word(messages_of(WM_MOUSEMOVE)[0].lParam), 34);
  ASSERT_EQ(messages_of(WM_NCMOUSEMOVE).size(), 1u);
  EXPECT_EQ(messages_of(WM_NCMOUSEMOVE)[0].wParam, HTCAPTION);
  ASSERT_EQ(messages_of(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(low_word(messages_of(WM_LBUTTONDOWN)[0].lParam), 5);
}

TEST_F(MessageQueueTest, CursorDisplayCountAndPreviousCursor) {
  const HCURSOR wait = LoadCursor(HINSTANCE{}, IDC_WAIT);
  const HCURSOR arrow = LoadCursor(HINSTANCE{}, IDC_ARROW);
  EXPECT_EQ(SetCursor(wait), arrow);
  // The display count starts at 0 and each call returns the new count: 1, then 0, then -1.
  EXPECT_EQ(ShowCursor(1), 1);
  EXPECT_EQ(ShowCursor(0), 0);
  EXPECT_EQ(ShowCursor(0), -1);
  EXPECT_EQ(SetCursor(arrow), wait);
}

}  // namespace
}  // namespace pv::win::testing
