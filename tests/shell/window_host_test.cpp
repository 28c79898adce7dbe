// The window host of a coding run: the hourglass over the client area and
// which runs a click stops.

#include "app/file_dialogs.h"
#include "app/menu.h"
#include "batch/name_list.h"
#include "core/host.h"
#include "picture_helpers.h"
#include "shell/picvane_window.h"
#include "support/desktop_fixture.h"

namespace pv::shell::testing {
namespace {

using namespace pv::win;
using namespace pv::app;
using namespace pv::desktop_testing;
using WindowHostTest = DesktopTest<PicvaneWindow>;

// Both cursors come from the system set (a null instance), so the tests compare their handles
// directly with what GetCursor returns.
HCURSOR wait_cursor() {
  return LoadCursor(HINSTANCE{}, IDC_WAIT);
}

HCURSOR arrow_cursor() {
  return LoadCursor(HINSTANCE{}, IDC_ARROW);
}

// Sets both run flags and puts one name on the compress list, so a test can see whether a click
// clears the flags and empties the list.
void start_show_and_batch() {
  batch().SlideShow = 1;
  batch().BatchCompress = 1;
  compress_add_name("pic.gif");
}

// Polling shows the hourglass over the client area whatever the click rule is. end_of_run brings
// the arrow back even while the mouse is still inside.
TEST_F(WindowHostTest, TheHourglassFollowsTheMouseInAndOutOfTheClientArea) {
  start();
  input::mouse_move(hwnd(), POINT{5, 5});
  host().poll(ClickRule::StopsNothing);
  EXPECT_EQ(GetCursor(), wait_cursor());

  // Over the frame the cursor it replaced comes back.
  input::mouse_move_nonclient(hwnd(), HTCAPTION);
  host().poll(ClickRule::StopsNothing);
  EXPECT_EQ(GetCursor(), arrow_cursor());

  input::mouse_move(hwnd(), POINT{6, 6});
  host().poll(ClickRule::StopsSlideShowAndBatch);
  EXPECT_EQ(GetCursor(), wait_cursor());
  host().end_of_run();
  EXPECT_EQ(GetCursor(), arrow_cursor());
}

// busy nests: two calls with true need two calls with false before the arrow comes back. The arrow
// is set first so that its return can be seen.
TEST_F(WindowHostTest, BusyShowsTheHourglassUntilTheOutermostEnds) {
  start();
  SetCursor(arrow_cursor());
  host().busy(true);
  host().busy(true);
  EXPECT_EQ(GetCursor(), wait_cursor());
  host().busy(false);
  EXPECT_EQ(GetCursor(), wait_cursor());
  host().busy(false);
  EXPECT_EQ(GetCursor(), arrow_cursor());
}

// The same click at (5, 5) is queued twice. Only the poll made under StopsSlideShowAndBatch clears
// the flags and the list.
TEST_F(WindowHostTest, AClickStopsTheShowAndTheBatchOnlyWhereTheRuleSaysSo) {
  start();
  start_show_and_batch();
  input::left_button_down(hwnd(), POINT{5, 5});
  host().poll(ClickRule::StopsNothing);
  EXPECT_EQ(batch().SlideShow, 1);
  EXPECT_EQ(batch().BatchCompress, 1);
  EXPECT_TRUE(batch().piclist);

  input::left_button_down(hwnd(), POINT{5, 5});
  host().poll(ClickRule::StopsSlideShowAndBatch);
  EXPECT_EQ(batch().SlideShow, 0);
  EXPECT_EQ(batch().BatchCompress, 0);
  EXPECT_FALSE(batch().piclist);
  // Either way the click was taken off the queue.
  MSG msg;
  // PM_NOREMOVE only looks at the queue, so a result of 0 means neither poll left a WM_LBUTTONDOWN
  // behind.
  EXPECT_EQ(PeekMessage(&msg, hwnd(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE), 0);
}

TEST_F(WindowHostTest, AClickDuringAJpegSaveStopsNothing) {
  write_targa(work / "pic.tga", 64, 48);
  start();
  window->open_file("pic.tga");
  backend.dispatch_pending();
  start_show_and_batch();
  // The steps drive the Save dialog: choose JPEG, type the name, press OK, then queue a click. The
  // flags still reading 1 afterwards shows that the save's own polling stops nothing.
  then([&] {
    input::click(item(kIdJpeg));
    input::type_text(item(kIdName), "saved.jpg");
    input::click(item(IDOK));
    // Waits in the queue until the save's progress takes it.
    PostMessage(hwnd(), WM_LBUTTONDOWN, 0, 0);
  });
  command(kSave);
  ASSERT_TRUE(fs::exists(work / "saved.jpg"));
  EXPECT_EQ(batch().SlideShow, 1);
  EXPECT_EQ(batch().BatchCompress, 1);
}

}  // namespace
}  // namespace pv::shell::testing
