// Window fitting, scrolling and painting of picvane's main window.

#include "app/view.h"
#include "app/menu.h"

#include <algorithm>
#include <vector>

#include "picture_helpers.h"
#include "shell/picvane_window.h"
#include "shell/resources.h"
#include "support/desktop_fixture.h"

namespace pv::shell::testing {
namespace {

using namespace pv::desktop_testing;
using ShellTest = DesktopTest<PicvaneWindow>;

using namespace pv::win;
using namespace pv::app;

struct Outer {
  int width;
  int height;
};

// Gives the outer size of the window, frame and caption included.
Outer outer_size(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  return {r.right - r.left, r.bottom - r.top};
}

struct FitCase {
  const char* name;
  int32_t width;
  int32_t height;
  Outer expected;  // frame 4, caption 20, menu line 18, bars 17, characters 8, screen 640x460
  bool hscroll;
  bool vscroll;
};

class FitTest : public ShellTest {};

TEST_F(FitTest, MaximizeSizeFollowsTheMenuLineEstimateAndTheScreen) {
  // Sizes follow the fixture's metrics. For 100x80: 100 / 8 is 12 characters, which gives 3 menu
  // lines, so the frame is 108 by 80 + 8 + 20 + 54 = 162. For 1000x100 the width caps at 640,
  // which means one menu line and a horizontal bar: 100 + 8 + 20 + 18 + 17 = 163. For 100x1000 the
  // height caps at 480, and the vertical bar widens the frame to 100 + 8 + 17 = 125.
  const FitCase cases[] = {
      {"below 17 characters: 3 menu lines", 100, 80, {108, 162}, false, false},
      {"17 to 26 characters: 2 menu lines", 160, 100, {168, 164}, false, false},
      {"27 characters and more: 1 menu line", 300, 200, {308, 246}, false, false},
      {"wider than the screen", 1000, 100, {640, 163}, true, false},
      // The system keeps the whole frame on the 640x480 screen.
      {"taller than the screen", 100, 1000, {125, 480}, false, true},
      {"larger than the screen", 1000, 1000, {640, 480}, true, true},
  };
  start();
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    make_picture(c.width, c.height);
    // The last argument is the auto-resize flag. With 0, nothing changes, as a later test shows.
    app::MaximizeSize(hwnd(), window->view(), current_picture(), 1);
    // Delivers the size messages caused by the fit before the frame is measured.
    backend.dispatch_pending();
    const Outer outer = outer_size(hwnd());
    EXPECT_EQ(outer.width, c.expected.width);
    EXPECT_EQ(outer.height, c.expected.height);
    EXPECT_EQ(find_window(hwnd())->hscroll.shown(), c.hscroll);
    EXPECT_EQ(find_window(hwnd())->vscroll.shown(), c.vscroll);
  }
}

TEST_F(FitTest, AWindowLargerThanTheScreenStaysWholeOnIt) {
  start();
  // Moving the window to (300, 200) first shows that the fit moves an oversized window to the
  // origin, not only resizes it.
  SetWindowPos(hwnd(), HWND{}, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  for (const int32_t width : {1000, 5472}) {
    SCOPED_TRACE(width);
    make_picture(width, width * 2 / 3);
    app::MaximizeSize(hwnd(), window->view(), current_picture(), 1);
    backend.dispatch_pending();
    RECT r;
    GetWindowRect(hwnd(), &r);
    EXPECT_EQ(r, (RECT{0, 0, 640, 480}));
    EXPECT_TRUE(find_window(hwnd())->hscroll.shown());
    EXPECT_TRUE(find_window(hwnd())->vscroll.shown());
    // The client area and both bars fill the frame: frame 4, caption 20,
    // one menu line of 18, bars 17.
    EXPECT_EQ(window->view().cxClient, 640 - 8 - 17);
    EXPECT_EQ(window->view().cyClient, 480 - 8 - 20 - 18 - 17);
  }
}

// Under a menu bar that keeps to one line 250 pixels wide.
TEST_F(FitTest, TinyAndNarrowPicturesShowWholeUnderAOneLineMenuBar) {
  // The frame is then 250 + 8 = 258 wide. Pictures up to 123 pixels wide get a client area 250
  // wide, while the client height equals the picture height.
  backend.set_menu_bar_width(250);
  start();
  for (const int32_t size : {1, 11, 19, 64, 120}) {
    SCOPED_TRACE(size);
    make_picture(size + 3, size);
    app::MaximizeSize(hwnd(), window->view(), current_picture(), 1);
    backend.dispatch_pending();
    EXPECT_EQ(outer_size(hwnd()).width, 258);
    EXPECT_EQ(window->view().cxClient, 250);
    EXPECT_EQ(window->view().cyClient, size);
    EXPECT_FALSE(find_window(hwnd())->hscroll.shown());
    EXPECT_FALSE(find_window(hwnd())->vscroll.shown());
    const Surface& surface = find_window(hwnd())->surface;
    EXPECT_EQ(surface.at(0, 0), picture_color(0, 0));
    // The bottom-right pixel of the picture, (size + 2, size - 1), is painted as well as the
    // top-left one.
    EXPECT_EQ(surface.at(size + 2, size - 1), picture_color(size + 2, size - 1));
  }
  // The user cannot make it narrower either.
  input::resize(hwnd(), 100, 200);
  backend.dispatch_pending();
  EXPECT_EQ(outer_size(hwnd()).width, 258);
}

TEST_F(FitTest, MaximizeSizeDoesNothingWithAutoResizeOff) {
  start();
  make_picture(100, 80);
  const Outer before = outer_size(hwnd());
  app::MaximizeSize(hwnd(), window->view(), current_picture(), 0);
  backend.dispatch_pending();
  EXPECT_EQ(outer_size(hwnd()).width, before.width);
  EXPECT_EQ(outer_size(hwnd()).height, before.height);
}

// 200 - 8 = 192 pixels is 24 characters, which gives 2 menu lines, so the client height is 150 - 8
// - 20 - 36 = 86. The 300x200 picture is larger than 192x86, so both bars are added around that
// area: 192 + 8 + 17 = 217 wide and 86 + 8 + 20 + 36 + 17 = 167 high. ReSizing is back at 0 after
// the refit's own size message.
TEST_F(FitTest, UserSizeBelowThePictureGetsBarsAndTheRefitsOwnSizeMessageIsAbsorbed) {
  start();
  make_picture(300, 200);
  app::MaximizeSize(hwnd(), window->view(), current_picture(), 1);
  backend.dispatch_pending();
  input::resize(hwnd(), 200, 150);
  backend.dispatch_pending();
  // Client 192x86 (2 menu lines at 24 characters) plus both bars.
  EXPECT_EQ(outer_size(hwnd()).width, 217);
  EXPECT_EQ(outer_size(hwnd()).height, 167);
  EXPECT_EQ(window->view().cxClient, 192);
  EXPECT_EQ(window->view().cyClient, 86);
  EXPECT_EQ(window->view().hscroll_on, 1);
  EXPECT_EQ(window->view().vscroll_on, 1);
  EXPECT_EQ(window->view().ReSizing, 0);
}

TEST_F(FitTest, UserSizeAboveThePictureTrimsTheWindowToIt) {
  start();
  make_picture(300, 200);
  app::MaximizeSize(hwnd(), window->view(), current_picture(), 1);
  backend.dispatch_pending();
  // A size larger than the picture is cut back to the fitted 308x246.
  input::resize(hwnd(), 500, 400);
  backend.dispatch_pending();
  EXPECT_EQ(outer_size(hwnd()).width, 308);
  EXPECT_EQ(outer_size(hwnd()).height, 246);
  EXPECT_FALSE(find_window(hwnd())->hscroll.shown());
  EXPECT_FALSE(find_window(hwnd())->vscroll.shown());
}

// The width in a PNG file's header, or 0 when it is no PNG file.
uint32_t png_width(const std::vector<uint8_t>& png) {
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The width is the big-endian value at bytes 16 to 19, after the 8-byte signature and the first
  // chunk's length and type. 24 bytes reach through the height as well.
  if (png.size() < 24 || !std::equal(std::begin(signature), std::end(signature), png.begin())) {
    return 0;
  }
  return uint32_t{png[16]} << 24 | uint32_t{png[17]} << 16 | uint32_t{png[18]} << 8 | png[19];
}

TEST_F(FitTest, TheWindowShowsTheIconResourcePicvaneAtEverySize) {
  start();
  const IconTemplate* icon = find_window(hwnd())->icon;
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->name, "picvane");
  std::vector<uint32_t> widths;
  for (const std::vector<uint8_t>& image : icon->images) {
    widths.push_back(png_width(image));
  }
  EXPECT_EQ(widths, (std::vector<uint32_t>{16, 32, 48, 64, 128}));
}

TEST_F(FitTest, CaptionShowsTheRealWidth) {
  start();
  // bmWidth may be padded beyond 641, but the caption shows image_width.
  make_picture(641, 480);
  app::UpdateCaptionBar(hwnd(), "a.jpg", current_picture());
  EXPECT_EQ(caption(), "Picvane - a.jpg 641x480");
}

// A 1000x800 picture in a client area of 400x300 with Auto-resize off and
// both bars shown.
class ScrollTest : public ShellTest {
 protected:
  void SetUp() override {
    start();
    make_picture(1000, 800);
    command(kAutoResize);      // off
    command(kShowScrollbars);  // on: both bars at 0
    // 400 + 8 + 17 = 425 wide and 300 + 8 + 20 + 18 + 17 = 363 high, with one menu line, leaves a
    // client area of exactly 400x300.
    input::resize(hwnd(), 400 + 8 + 17, 300 + 8 + 20 + 18 + 17);
    backend.dispatch_pending();
    ASSERT_EQ(window->view().cxClient, 400);
    ASSERT_EQ(window->view().cyClient, 300);
  }

  // Sends one scroll code; true when it asked for a repaint.
  bool scroll(UINT message, WPARAM code, int thumb = 0) {
    backend.dispatch_pending();
    // The thumb goes in the low word of lParam.
    SendMessage(hwnd(), message, code, make_long(static_cast<WORD>(thumb), 0));
    RECT update;
    // The update region is read before dispatching, because the paint that dispatching delivers
    // would clear it.
    const bool repaint = GetUpdateRect(hwnd(), &update, 0) != 0;
    backend.dispatch_pending();
    return repaint;
  }

  void expect_painted_view() {
    const Surface& surface = find_window(hwnd())->surface;
    const app::View& v = window->view();
    int mismatches = 0;
    // Samples every 7th row and 5th column, each compared with the picture shifted by the current
    // offsets.
    for (int y = 0; y < v.cyClient; y += 7) {
      for (int x = 0; x < v.cxClient; x += 5) {
        if (surface.at(x, y) != picture_color(x + v.win_xoffset, y + v.win_yoffset)) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
};

TEST_F(ScrollTest, EveryScrollCodeMovesThePositionAsSpecified) {
  struct Step {
    const char* name;
    UINT message;
    WPARAM code;
    int thumb;
    int16_t position;
    int16_t offset;
    bool repaint;
  };
  // Positions run from 0 to 100. A line step is 1 and a page step is 20. The offset is the
  // position times (1000 - 400) / 100 = 6 horizontally and (800 - 300) / 100 = 5 vertically; for
  // example, page right from 1 reaches 21, which is an offset of 126.
  const Step steps[] = {
      {"line left at 0 changes nothing", WM_HSCROLL, SB_LINEUP, 0, 0, 0, false},
      {"line right", WM_HSCROLL, SB_LINEDOWN, 0, 1, 6, true},
      {"page right", WM_HSCROLL, SB_PAGEDOWN, 0, 21, 126, true},
      {"dragging the thumb does not move the view", WM_HSCROLL, SB_THUMBTRACK, 70, 21, 126, false},
      {"releasing the thumb does", WM_HSCROLL, SB_THUMBPOSITION, 50, 50, 300, true},
      {"to 95", WM_HSCROLL, SB_THUMBPOSITION, 95, 95, 570, true},
      {"page right at 95 stops at 100", WM_HSCROLL, SB_PAGEDOWN, 0, 100, 600, true},
      {"line right at 100 changes nothing", WM_HSCROLL, SB_LINEDOWN, 0, 100, 600, false},
      {"end of scrolling changes nothing", WM_HSCROLL, SB_ENDSCROLL, 0, 100, 600, false},
      {"to 3", WM_HSCROLL, SB_THUMBPOSITION, 3, 3, 18, true},
      {"page left at 3 stops at 0", WM_HSCROLL, SB_PAGEUP, 0, 0, 0, true},
      {"line down", WM_VSCROLL, SB_LINEDOWN, 0, 1, 5, true},
      {"page down", WM_VSCROLL, SB_PAGEDOWN, 0, 21, 105, true},
      {"line up", WM_VSCROLL, SB_LINEUP, 0, 20, 100, true},
      {"page up", WM_VSCROLL, SB_PAGEUP, 0, 0, 0, true},
      {"vertical drag", WM_VSCROLL, SB_THUMBTRACK, 60, 0, 0, false},
      {"vertical release at 100", WM_VSCROLL, SB_THUMBPOSITION, 100, 100, 500, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(scroll(s.message, s.code, s.thumb), s.repaint);
    const app::View& v = window->view();
    const bool horizontal = s.message == WM_HSCROLL;
    EXPECT_EQ(horizontal ? v.nHscrollPos : v.nVscrollPos, s.position);
    EXPECT_EQ(horizontal ? v.win_xoffset : v.win_yoffset, s.offset);
    EXPECT_EQ(GetScrollPos(hwnd(), horizontal ? SB_HORZ : SB_VERT), s.position);
    expect_painted_view();
  }
}

TEST_F(ScrollTest, KeysAndTheWheelScrollAsTheBarsCodesDo) {
  struct Step {
    const char* name;
    bool wheel;
    int key_or_delta;
    UINT held;
    int16_t h_position;
    int16_t v_position;
  };
  // A page key moves 20 and an arrow key 1. End and Home move only the vertical bar unless Ctrl is
  // held, which moves both. One wheel notch moves 3 lines, and Shift turns the wheel sideways.
  const Step steps[] = {
      {"Page Down", false, VK_NEXT, 0, 0, 20},
      {"Down", false, VK_DOWN, 0, 0, 21},
      {"Up", false, VK_UP, 0, 0, 20},
      {"Right", false, VK_RIGHT, 0, 1, 20},
      {"Left", false, VK_LEFT, 0, 0, 20},
      {"Left at 0 stays", false, VK_LEFT, 0, 0, 20},
      {"Page Up", false, VK_PRIOR, 0, 0, 0},
      {"End", false, VK_END, 0, 0, 100},
      {"Home", false, VK_HOME, 0, 0, 0},
      {"Ctrl+End", false, VK_END, MK_CONTROL, 100, 100},
      {"Ctrl+Home", false, VK_HOME, MK_CONTROL, 0, 0},
      {"a key that does not scroll", false, 'A', 0, 0, 0},
      {"wheel towards the user: 3 lines down", true, -WHEEL_DELTA, 0, 0, 3},
      {"two notches back up", true, 2 * WHEEL_DELTA, 0, 0, 0},
      {"wheel with Shift: sideways", true, -WHEEL_DELTA, MK_SHIFT, 3, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.wheel) {
      input::wheel(hwnd(), s.key_or_delta, s.held);
    } else {
      input::key_down(hwnd(), s.key_or_delta, s.held);
    }
    backend.dispatch_pending();
    const app::View& v = window->view();
    EXPECT_EQ(v.nHscrollPos, s.h_position);
    EXPECT_EQ(v.nVscrollPos, s.v_position);
    EXPECT_EQ(GetScrollPos(hwnd(), SB_HORZ), s.h_position);
    EXPECT_EQ(GetScrollPos(hwnd(), SB_VERT), s.v_position);
    expect_painted_view();
  }
}

TEST_F(ScrollTest, KeysAndTheWheelMoveNothingWithoutABar) {
  // With both bars turned off, none of these keys or wheel turns moves the view.
  command(kShowScrollbars);  // off
  input::key_down(hwnd(), VK_NEXT, 0);
  input::key_down(hwnd(), VK_END, MK_CONTROL);
  input::wheel(hwnd(), -WHEEL_DELTA, 0);
  input::wheel(hwnd(), -WHEEL_DELTA, MK_SHIFT);
  backend.dispatch_pending();
  EXPECT_EQ(window->view().nHscrollPos, 0);
  EXPECT_EQ(window->view().nVscrollPos, 0);
  EXPECT_EQ(window->view().win_yoffset, 0);
}

TEST_F(ScrollTest, APictureSmallerThanTheClientAreaStaysAtTheTopLeftCorner) {
  // The 100x50 picture is smaller than the 400x300 client area, so no thumb position gives it an
  // offset. Pixels outside it paint black.
  make_picture(100, 50);
  scroll(WM_HSCROLL, SB_THUMBPOSITION, 80);
  scroll(WM_VSCROLL, SB_THUMBPOSITION, 80);
  EXPECT_EQ(window->view().win_xoffset, 0);
  EXPECT_EQ(window->view().win_yoffset, 0);
  InvalidateRect(hwnd(), nullptr, 1);
  backend.dispatch_pending();
  const Surface& surface = find_window(hwnd())->surface;
  EXPECT_EQ(surface.at(0, 0), picture_color(0, 0));
  EXPECT_EQ(surface.at(99, 49), picture_color(99, 49));
  EXPECT_EQ(surface.at(200, 100), 0u);  // the black background
}

}  // namespace
}  // namespace pv::shell::testing
