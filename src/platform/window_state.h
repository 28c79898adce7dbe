#pragma once
// What the layer keeps for each window, control and menu. The layer writes
// it; backends read it to present windows, and tests read it to check them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/win_types.h"

namespace pv::win {

enum class WindowKind { Application, Dialog, Static, Button, Edit, ListBox, ScrollBar };

// A bar is shown while its range is not empty; 0..0 hides it.
struct ScrollBarState {
  int min = 0;
  int max = 0;
  int pos = 0;
  bool shown() const { return max > min; }
};

struct ListEntry {
  std::string text;
  bool selected = false;
};

struct ControlState {
  UINT check = 0;           // buttons
  int selection_start = 0;  // edits
  int selection_end = 0;
  std::vector<ListEntry> entries;  // list boxes
  int caret = -1;                  // the current entry, also in a multiple-selection list
  uint64_t entries_revision = 0;   // counts changes of the entries' texts, so a view
                                   // can tell at once whether it shows them already
  bool redraw = true;              // WM_SETREDRAW
  bool changed_unshown = false;    // changed while redraw was off
  ScrollBarState bar;              // scroll-bar controls
  bool shows_path = false;         // statics that a listing names its directory in
};

// The client area as painted: one 0x00RRGGBB value per pixel, rows top-down.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

struct Window {
  HWND handle;
  WindowKind kind = WindowKind::Application;
  std::string class_name;
  DWORD style = 0;
  UINT class_style = 0;
  HBRUSH background;
  HWND parent;  // controls only
  HWND owner;   // dialogs: the window they belong to
  int id = 0;   // controls: the id in their dialog
  std::string text;
  // Outer rectangle: screen coordinates for top-level windows, the parent's
  // client coordinates for controls.
  RECT rect;
  RECT restored;  // where a minimised window returns to
  bool visible = false;
  bool iconic = false;
  bool full_screen = false;
  RECT windowed;  // where a full-screen window returns to
  bool enabled = true;
  bool accepts_files = false;  // DragAcceptFiles
  int client_width = 0;
  int client_height = 0;
  ScrollBarState hscroll;
  ScrollBarState vscroll;
  HMENU menu;
  std::vector<HWND> children;
  RECT update;  // bounding rectangle of the invalid region; empty when valid
  bool update_erase = false;
  Surface surface;
  ControlState control;
  const IconTemplate* icon = nullptr;  // the class's, for top-level windows
  const DialogTemplate* dialog_template = nullptr;
  const ControlTemplate* control_template = nullptr;

  // The layer's own bookkeeping.
  WindowProc proc;
  bool dialog_ended = false;
  int dialog_result = 0;
  bool alive = true;
  bool destroying = false;
};

enum class MenuItemKind { Command, Popup, Separator };

struct MenuItem {
  MenuItemKind kind = MenuItemKind::Command;
  std::string text;  // without the leading backspace of a right-aligned item
  UINT id = 0;
  UINT state = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED
  bool right_aligned = false;
  std::vector<MenuItem> items;
};

struct Menu {
  HMENU handle;
  std::vector<MenuItem> items;
};

}  // namespace pv::win
