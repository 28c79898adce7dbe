// Menus from templates: states by command number, and choosing an item.

#include "layer_fixture.h"

namespace pv::win::testing {
namespace {

class MenuTest : public LayerTest {
 protected:
  MenuTest() {
    MenuTemplate menu{"PicMenu", {}};
    menu.items.push_back({"&File",
                          0,
                          0,
                          {{"&Open...", 90, 0, {}},
                           {"&Save", 91, MF_GRAYED, {}},
                           {"", 0, MF_SEPARATOR, {}},
                           {"E&xit", 95, 0, {}}}});
    menu.items.push_back({"&Options", 0, 0, {{"&Auto-resize", 84, MF_CHECKED, {}}}});
    // The leading \b marks the item right-aligned and is stripped from its text, as the test below
    // checks.
    menu.items.push_back({"\b&Help", 0, 0, {{"&About", 96, 0, {}}}});
    session.resources().add_menu(menu);

    WNDCLASS with_menu;
    with_menu.lpfnWndProc = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      received.push_back(Received{h, m, w, l});
      return DefWindowProc(h, m, w, l);
    };
    // The class names the menu in lower case, yet the "PicMenu" template is found.
    with_menu.lpszMenuName = "picmenu";
    with_menu.lpszClassName = "with menu";
    RegisterClass(with_menu);
    hwnd = CreateWindow("with menu", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, HWND{},
                        HMENU{}, session.instance(), nullptr);
    menu_handle = GetMenu(hwnd);
  }

  HWND hwnd;
  HMENU menu_handle;
};

TEST_F(MenuTest, ClassMenuIsBuiltFromItsTemplate) {
  const Menu* menu = find_menu(menu_handle);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->items.size(), 3u);
  EXPECT_EQ(menu->items[0].kind, MenuItemKind::Popup);
  EXPECT_EQ(menu->items[0].items[2].kind, MenuItemKind::Separator);
  EXPECT_TRUE(menu->items[2].right_aligned);
  EXPECT_EQ(menu->items[2].text, "&Help");
  EXPECT_FALSE(menu->items[0].right_aligned);
}

TEST_F(MenuTest, StatesChangeByCommandNumberAndReportThePreviousOne) {
  EXPECT_EQ(GetMenuState(menu_handle, 91, MF_BYCOMMAND), static_cast<int>(MF_GRAYED));
  // EnableMenuItem returns the state the item had before the change.
  EXPECT_EQ(EnableMenuItem(menu_handle, 91, MF_ENABLED), static_cast<int>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(menu_handle, 91, MF_BYCOMMAND), static_cast<int>(MF_ENABLED));
  EXPECT_EQ(CheckMenuItem(menu_handle, 84, MF_UNCHECKED), static_cast<int>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(menu_handle, 84, MF_CHECKED), static_cast<int>(MF_UNCHECKED));
  // A command number that is in no item gives -1.
  EXPECT_EQ(CheckMenuItem(menu_handle, 12345, MF_CHECKED), -1);
}

TEST_F(MenuTest, OnlyEnabledItemsOfAnEnabledWindowSendTheirCommand) {
  // Grayed and unknown commands are refused. A disabled window refuses even an enabled item.
  EXPECT_FALSE(input::choose_menu_command(hwnd, 91));
  EXPECT_FALSE(input::choose_menu_command(hwnd, 12345));
  EXPECT_TRUE(input::choose_menu_command(hwnd, 90));
  EnableWindow(hwnd, 0);
  EXPECT_FALSE(input::choose_menu_command(hwnd, 96));
  EnableWindow(hwnd, 1);
  EnableMenuItem(menu_handle, 91, MF_ENABLED);
  EXPECT_TRUE(input::choose_menu_command(hwnd, 91));
  backend.dispatch_pending();

  const std::vector<Received> commands = messages_of(WM_COMMAND);
  // Only the two accepted choices become WM_COMMAND messages, carrying the command in wParam and 0
  // in lParam.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].wParam, 90u);
  EXPECT_EQ(commands[0].lParam, 0);
  EXPECT_EQ(commands[1].wParam, 91u);
}

TEST_F(MenuTest, DestroyingTheWindowReleasesItsMenu) {
  DestroyWindow(hwnd);
  // The menu handle that the window held no longer resolves once the window is gone.
  EXPECT_EQ(find_menu(menu_handle), nullptr);
}

}  // namespace
}  // namespace pv::win::testing
