// Window geometry: the client size follows the outer size, frame, caption,
// menu lines and scroll bars, and every change of it arrives as WM_SIZE.

#include <string>

#include "layer_fixture.h"

namespace pv::win::testing {
namespace {

struct Size {
  int width;
  int height;
  friend bool operator==(const Size&, const Size&) = default;
};

// Each WM_SIZE carries the client width in the low word of lParam and the height in the high word,
// so the sizes come back in the order the messages arrived.
std::vector<Size> sizes_of(const std::vector<Received>& messages) {
  std::vector<Size> sizes;
  for (const Received& r : messages) {
    sizes.push_back(Size{low_word(r.lParam), high_word(r.lParam)});
  }
  return sizes;
}

// Default measures: frame 4, caption 20, menu line 18, bars 17, characters 8.
constexpr int kFrame = 4;
// Caption, menu line and bar height combine with the frame to give the expected client sizes
// below; a 400x300 window, for example, has a 392x272 client area.
constexpr int kCaption = 20;
constexpr int kMenuLine = 18;
constexpr int kBar = 17;

using WindowGeometryTest = LayerTest;

// Each step that changes the client area must send one WM_SIZE, and steps that change nothing must
// send none.
TEST_F(WindowGeometryTest, ResizingAndScrollBarsDeliverTheNewClientSizeEachTime) {
  HWND hwnd = create_main(400, 300);
  // Creation already reports 400-8 by 300-8-20, that is 392x272. The list is cleared afterwards so
  // that only the later steps are counted.
  ASSERT_EQ(sizes_of(messages_of(WM_SIZE)),
            (std::vector<Size>{{400 - 2 * kFrame, 300 - 2 * kFrame - kCaption}}));
  received.clear();

  // Inserting after the window above keeps the window's place in the z-order, so only the size
  // changes.
  SetWindowPos(hwnd, GetWindow(hwnd, GW_HWNDPREV), 0, 0, 500, 350, SWP_NOMOVE);
  SetScrollRange(hwnd, SB_HORZ, 0, 100, 0);
  SetScrollRange(hwnd, SB_VERT, 0, 100, 0);
  // Showing a bar that is already visible leaves the client area as it was, so no WM_SIZE is
  // expected here.
  SetScrollRange(hwnd, SB_HORZ, 0, 100, 0);  // already shown: no change
  // A range of 0 to 0 hides the horizontal bar and gives its height back to the client area.
  SetScrollRange(hwnd, SB_HORZ, 0, 0, 0);
  // Passing the size the window already has must not produce a fifth message.
  SetWindowPos(hwnd, HWND{}, 0, 0, 500, 350, SWP_NOMOVE | SWP_NOZORDER);  // same size

  const int width = 500 - 2 * kFrame;
  const int height = 350 - 2 * kFrame - kCaption;
  // Trace for a 500x350 window (client 492x322): the resize gives 492x322; the horizontal bar
  // takes 17 off the height (305); the vertical bar takes 17 off the width (475); hiding the
  // horizontal bar restores the height to 322. The repeated range and the same-size move add
  // nothing.
  EXPECT_EQ(sizes_of(messages_of(WM_SIZE)), (std::vector<Size>{{width, height},
                                                               {width, height - kBar},
                                                               {width - kBar, height - kBar},
                                                               {width - kBar, height}}));
  for (const Received& size : messages_of(WM_SIZE)) {
    EXPECT_EQ(size.wParam, SIZENORMAL);
  }
  RECT client;
  GetClientRect(hwnd, &client);
  // The final client rectangle keeps only the vertical bar, giving 475x322.
  EXPECT_EQ(client, (RECT{0, 0, width - kBar, height}));
}

// The range is already stored when WM_SIZE is sent, so a handler that reads it during the size
// change sees the new maximum.
TEST_F(WindowGeometryTest, SizeMessageArrivesWhileTheBarIsBeingShown) {
  HWND hwnd = create_main(400, 300);
  // Starts at -1 so that a WM_SIZE that never arrives cannot pass as a range of 0 or 100.
  int range_max_seen = -1;
  // The hook records the range at the moment of WM_SIZE. Returning nullopt supplies no result of
  // its own for the message.
  on_message = [&](HWND h, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_SIZE) {
      GetScrollRange(h, SB_HORZ, nullptr, &range_max_seen);
    }
    return std::nullopt;
  };
  received.clear();
  SetScrollRange(hwnd, SB_HORZ, 0, 100, 0);
  ASSERT_EQ(messages_of(WM_SIZE).size(), 1u);
  EXPECT_EQ(range_max_seen, 100);
}

TEST_F(WindowGeometryTest, ScrollPositionStaysInsideTheRange) {
  HWND hwnd = create_main();
  SetScrollRange(hwnd, SB_VERT, 0, 100, 0);
  // SetScrollPos returns the previous position (0) and clamps 150 to the maximum of 100.
  EXPECT_EQ(SetScrollPos(hwnd, SB_VERT, 150, 1), 0);
  EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 100);
  // Values below the range clamp to its minimum.
  SetScrollPos(hwnd, SB_VERT, -5, 1);
  EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 0);
  SetScrollPos(hwnd, SB_VERT, 60, 1);
  // Shrinking the range to 0..0 pulls the stored position of 60 back inside it, to 0.
  SetScrollRange(hwnd, SB_VERT, 0, 0, 0);
  EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 0);
}

// One row per window width: the width in 8-pixel average characters and the number of menu lines
// expected at that width.
struct MenuWrapCase {
  const char* name;
  int bar_chars;  // width of the menu bar in average characters
  int lines;
};

// Names the row in test listings instead of its bytes, which hold a pointer.
void PrintTo(const MenuWrapCase& row, std::ostream* out) {
  *out << row.name;
}

// Parameterised fixture that runs the same menu-wrap test once per row.
class MenuWrapTest : public LayerTest, public ::testing::WithParamInterface<MenuWrapCase> {};

// "&File" "&Edit" "&Options" "\b&Help" take 6, 6, 9 and 6 characters.
TEST_P(MenuWrapTest, MenuBarWrapsByWidthAndTakesItsLinesFromTheClientArea) {
  // Four popups, each holding one item, so that only the title widths decide the wrapping.
  MenuTemplate menu{"Main", {}};
  for (const char* title : {"&File", "&Edit", "&Options", "\b&Help"}) {
    menu.items.push_back(MenuItemTemplate{title, 0, 0, {{"&Item", 100, 0, {}}}});
  }
  session.resources().add_menu(menu);
  // Adding both frames makes the client width exactly bar_chars*8. With 27 characters the width is
  // 224, the total of the four titles (6+6+9+6), so all of them fit on one line.
  const int width = GetParam().bar_chars * 8 + 2 * kFrame;
  HWND hwnd = create_main(width, 300, WS_OVERLAPPEDWINDOW, LoadMenu(session.instance(), "MAIN"));
  RECT client;
  GetClientRect(hwnd, &client);
  // Each menu line comes out of the client height. With three lines the height is 300-8-20-54 =
  // 218.
  EXPECT_EQ(client.bottom, 300 - 2 * kFrame - kCaption - GetParam().lines * kMenuLine);
  EXPECT_EQ(client.right, GetParam().bar_chars * 8);
}

// Rows, by width. At 26 characters Help moves to a second line. At 15, File and Edit take 12 and
// Options and Help take 15, which is two lines. At 14, Options and Help no longer fit together, so
// the bar needs three lines.
INSTANTIATE_TEST_SUITE_P(Widths, MenuWrapTest,
                         ::testing::Values(MenuWrapCase{"all_titles_fit", 27, 1},
                                           MenuWrapCase{"help_wraps", 26, 2},
                                           MenuWrapCase{"two_lines_just_fit", 15, 2},
                                           MenuWrapCase{"three_lines", 14, 3}),
                         [](const auto& row) { return std::string(row.param.name); });

// A size set while the window is minimised is applied on restore, and both the iconic and the
// restored state arrive as WM_SIZE.
TEST_F(WindowGeometryTest, MinimisingGivesAnIconicSizeAndRestoringTheSizeSetMeanwhile) {
  HWND hwnd = create_main(400, 300);
  received.clear();
  input::minimise(hwnd);
  EXPECT_TRUE(IsIconic(hwnd));
  // The window is iconic at this point, so this size produces no WM_SIZE until ShowWindow restores
  // the window; only two messages are expected.
  SetWindowPos(hwnd, HWND{}, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  EXPECT_FALSE(IsIconic(hwnd));

  const std::vector<Received> sizes = messages_of(WM_SIZE);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].wParam, SIZEICONIC);
  // The iconic WM_SIZE carries no dimensions, so lParam is 0.
  EXPECT_EQ(sizes[0].lParam, 0);
  EXPECT_EQ(sizes[1].wParam, SIZENORMAL);
  // The restored client area comes from the 300x200 size set while minimised: 292x172, not the
  // 392x272 the window was created with.
  EXPECT_EQ((Size{low_word(sizes[1].lParam), high_word(sizes[1].lParam)}),
            (Size{300 - 2 * kFrame, 200 - 2 * kFrame - kCaption}));
}

TEST_F(WindowGeometryTest, UserResizeOfAWindowWithRedrawStylesInvalidatesAllOfIt) {
  HWND hwnd = create_main(400, 300);
  // Pending paint work from creation is handled first, so any update region left afterwards comes
  // from the resize alone.
  backend.dispatch_pending();
  input::resize(hwnd, 420, 300);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(hwnd, &update, 0));
  // A resize by the user of a window whose class has redraw styles invalidates the whole new
  // client area, 412x272.
  EXPECT_EQ(update, (RECT{0, 0, 412, 300 - 2 * kFrame - kCaption}));
}

TEST_F(WindowGeometryTest, WithoutRedrawStylesOnlyTheUncoveredStripIsInvalid) {
  // A class with no redraw styles, used to compare against the main window's class.
  WNDCLASS plain;
  plain.lpfnWndProc = DefWindowProc;
  plain.hbrBackground = GetStockObject(BLACK_BRUSH);
  plain.lpszClassName = "plain";
  ASSERT_TRUE(RegisterClass(plain));
  HWND hwnd = CreateWindow("Plain", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, HWND{},
                           HMENU{}, session.instance(), nullptr);
  backend.dispatch_pending();
  SetWindowPos(hwnd, HWND{}, 0, 0, 420, 300, SWP_NOMOVE | SWP_NOZORDER);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(hwnd, &update, 0));
  // Only the newly uncovered strip is invalid: the old client width 392 to the new width 412, over
  // the full height of 272.
  EXPECT_EQ(update, (RECT{392, 0, 412, 272}));
}

TEST_F(WindowGeometryTest, SystemMetricsComeFromTheDisplay) {
  backend.configure().screen_width = 800;
  backend.configure().screen_height = 600;
  EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 800);
  // The full-screen height leaves out one caption, so 600 becomes 580.
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 600 - kCaption);
  EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), kFrame);
  EXPECT_EQ(GetSystemMetrics(SM_CYFRAME), kFrame);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), kCaption);
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), kMenuLine);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), kBar);
  EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), kBar);

  HWND hwnd = create_main();
  HDC hdc = GetDC(hwnd);
  TEXTMETRIC metrics;
  ASSERT_TRUE(GetTextMetrics(hdc, &metrics));
  EXPECT_EQ(metrics.tmAveCharWidth, 8);
  // Planes times bits per pixel gives the colour depth of the device, which must come to 24.
  EXPECT_EQ(GetDeviceCaps(hdc, PLANES) * GetDeviceCaps(hdc, BITSPIXEL), 24);
  ReleaseDC(hwnd, hdc);
}

TEST_F(WindowGeometryTest, CaptionTextIsCutToTheBuffer) {
  HWND hwnd = create_main();
  SetWindowText(hwnd, "Picture - a.jpg 641x480");
  char buffer[8];
  // An 8-byte buffer holds 7 characters and the terminator. The call returns the count it copied,
  // while the length query still reports all 23 characters.
  EXPECT_EQ(GetWindowText(hwnd, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "Picture");
  EXPECT_EQ(GetWindowTextLength(hwnd), 23);
}

TEST_F(WindowGeometryTest, CloseDestroysTheWindowAndItsTimers) {
  HWND hwnd = create_main();
  // WM_DESTROY posts a quit with code 3, which makes GetMessage return 0 and ends the loop below
  // with msg.wParam set to 3.
  on_message = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_DESTROY) {
      PostQuitMessage(3);
    }
    return std::nullopt;
  };
  SetTimer(hwnd, 1, 100);
  // Deferred so that the close happens while the GetMessage loop below is running.
  backend.then([&] { input::close(hwnd); });
  MSG msg;
  while (GetMessage(&msg, HWND{}, 0, 0) > 0) {
    DispatchMessage(&msg);
  }
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(IsWindow(hwnd));
  // Destroying the window also removed its timer, so there is nothing left to kill.
  EXPECT_FALSE(KillTimer(hwnd, 1));
  ASSERT_EQ(messages_of(WM_CLOSE).size(), 1u);
  EXPECT_EQ(messages_of(WM_DESTROY).size(), 1u);
}

// The window created last is on top, so second is above first.
TEST_F(WindowGeometryTest, InsertingAfterTheWindowAboveKeepsThePlace) {
  HWND first = create_main();
  HWND second = create_main();
  ASSERT_EQ(GetWindow(first, GW_HWNDPREV), second);
  // Inserting first after the window directly above it leaves the order second, first unchanged.
  SetWindowPos(first, GetWindow(first, GW_HWNDPREV), 0, 0, 300, 200, SWP_NOMOVE);
  EXPECT_EQ(top_level_windows(), (std::vector<HWND>{second, first}));
  // HWND{} is zero, which is HWND_TOP, and without SWP_NOZORDER this raises first above second.
  SetWindowPos(first, HWND{}, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(top_level_windows(), (std::vector<HWND>{first, second}));
}

}  // namespace
}  // namespace pv::win::testing
