#pragma once
// Dialog and menu templates: the program's resources as data, looked up by
// name regardless of case.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_constants.h"
#include "platform/win_types.h"

namespace pv::win {

enum class ControlKind { Static, Button, Edit, ListBox, ScrollBar };

// Position and size are in dialog units: a quarter of the average character
// width across, an eighth of the character height down.
struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::Static;
  std::string text;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  DWORD style = 0;
};

// The style of every program dialog: modal, with a caption and a close box.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

struct DialogTemplate {
  std::string name;
  std::string caption;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  DWORD style = 0;
  std::vector<ControlTemplate> controls;
};

// An item with sub-items is a popup. A text that begins with a backspace
// character puts the item at the right end of the menu bar. `flags` takes
// MF_SEPARATOR and the initial MF_GRAYED, MF_DISABLED and MF_CHECKED states.
struct MenuItemTemplate {
  std::string text;
  UINT id = 0;
  UINT flags = 0;
  std::vector<MenuItemTemplate> items;
};

struct MenuTemplate {
  std::string name;
  std::vector<MenuItemTemplate> items;
};

// An icon: one picture at several sizes, each a PNG file's bytes.
struct IconTemplate {
  std::string name;
  std::vector<std::vector<uint8_t>> images;
};

class ResourceTable {
 public:
  // A template added under a name already present replaces the old one.
  void add_dialog(DialogTemplate dialog);
  void add_menu(MenuTemplate menu);
  void add_icon(IconTemplate icon);
  const DialogTemplate* find_dialog(std::string_view name) const;
  const MenuTemplate* find_menu(std::string_view name) const;
  const IconTemplate* find_icon(std::string_view name) const;

 private:
  // Templates stay at one address: windows keep pointers to them.
  std::map<std::string, std::unique_ptr<const DialogTemplate>> dialogs_;
  std::map<std::string, std::unique_ptr<const MenuTemplate>> menus_;
  std::map<std::string, std::unique_ptr<const IconTemplate>> icons_;
};

}  // namespace pv::win
