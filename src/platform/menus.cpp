// Menus built from their templates, item states by command number, and how
// many lines the menu bar takes at a given width.

#include "platform/session.h"
#include "platform/system.h"
#include "platform/win_api.h"

namespace pv::win {
namespace detail {
namespace {

// Copies a template item and, for a popup, each of its children recursively, so the built tree has
// the template's shape. A leading backspace in the text marks the item right-aligned and is
// stripped. Of the template flags, only the grayed, disabled and checked bits become state.
MenuItem build_item(const MenuItemTemplate& item_template) {
  MenuItem item;
  item.text = item_template.text;
  if (!item.text.empty() && item.text.front() == '\b') {
    item.right_aligned = true;
    item.text.erase(0, 1);
  }
  item.id = item_template.id;
  item.state = item_template.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  if ((item_template.flags & MF_SEPARATOR) != 0) {
    item.kind = MenuItemKind::Separator;
  } else if (!item_template.items.empty()) {
    item.kind = MenuItemKind::Popup;
    for (const MenuItemTemplate& child : item_template.items) {
      item.items.push_back(build_item(child));
    }
  }
  return item;
}

// Characters shown, without the mnemonic markers ("&&" shows one "&").
int shown_length(const std::string& text) {
  int length = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A doubled marker skips its second character and counts once, and a single marker counts
    // nothing. Example: "&File" counts 4 and "A&&B" counts 3.
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
      ++i;
    } else if (text[i] == '&') {
      continue;
    }
    ++length;
  }
  return length;
}

// Returns null when there is no current system, the handle names no menu, or no command item in it
// has the id.
MenuItem* item_of(HMENU menu, UINT id) {
  System* system = current();
  Menu* found = system == nullptr ? nullptr : system->menus.find(menu);
  return found == nullptr ? nullptr : find_menu_item(found->items, id);
}

void notify_menu(HMENU menu) {
  System* system = current();
  if (const Menu* found = system->menus.find(menu)) {
    system->backend.menu_changed(*found);
  }
}

}  // namespace

HMENU load_menu(System& system, const MenuTemplate& menu_template) {
  auto menu = std::make_unique<Menu>();
  for (const MenuItemTemplate& item : menu_template.items) {
    menu->items.push_back(build_item(item));
  }
  const HMENU handle = system.menus.add(std::move(menu));
  // The handle exists only once add has run, so it is written back into the stored menu
  // afterwards.
  if (Menu* created = system.menus.find(handle)) {
    created->handle = handle;
  }
  return handle;
}

// Searches depth first in template order and returns the first command with the id. Only command
// items match, but the children of any item are searched.
MenuItem* find_menu_item(std::vector<MenuItem>& items, UINT id) {
  for (MenuItem& item : items) {
    if (item.kind == MenuItemKind::Command && item.id == id) {
      return &item;
    }
    if (MenuItem* inner = find_menu_item(item.items, id)) {
      return inner;
    }
  }
  return nullptr;
}

// Each title takes its characters plus one average character on each side;
// a title that does not fit on the line starts the next one.
int menu_lines(const System& system, const Menu& menu, int bar_width) {
  // When the backend gives the bar's width itself, the bar counts as one line and the estimate
  // below is skipped.
  if (system.backend.menu_bar_width(menu)) {
    return 1;
  }
  const int char_width = system.metrics().char_width;
  int lines = 1;
  int used = 0;
  for (const MenuItem& item : menu.items) {
    const int width = (shown_length(item.text) + 2) * char_width;
    if (used > 0 && used + width > bar_width) {
      ++lines;
      used = 0;
    }
    used += width;
  }
  return lines;
}

}  // namespace detail

HMENU LoadMenu(HINSTANCE, const char* name) {
  detail::System* system = detail::current();
  const MenuTemplate* menu_template =
      system == nullptr || name == nullptr ? nullptr : system->resources.find_menu(name);
  return menu_template == nullptr ? HMENU{} : detail::load_menu(*system, *menu_template);
}

HMENU GetMenu(HWND hwnd) {
  const Window* window = find_window(hwnd);
  return window == nullptr ? HMENU{} : window->menu;
}

int CheckMenuItem(HMENU menu, UINT id, UINT flags) {
  MenuItem* item = detail::item_of(menu, id);
  if (item == nullptr) {
    return -1;
  }
  // Returns the previous checked bit (nonzero when it was checked), or -1 for a missing item. Only
  // the checked bit changes, and the backend is told.
  const int previous = static_cast<int>(item->state & MF_CHECKED);
  item->state = (item->state & ~MF_CHECKED) | (flags & MF_CHECKED);
  detail::notify_menu(menu);
  return previous;
}

int EnableMenuItem(HMENU menu, UINT id, UINT flags) {
  MenuItem* item = detail::item_of(menu, id);
  if (item == nullptr) {
    return -1;
  }
  constexpr UINT kAvailability = MF_GRAYED | MF_DISABLED;
  const int previous = static_cast<int>(item->state & kAvailability);
  // Both availability bits are replaced together, so passing neither bit enables the item.
  item->state = (item->state & ~kAvailability) | (flags & kAvailability);
  detail::notify_menu(menu);
  return previous;
}

// The third argument is ignored: items are found by command id only, and the result is the whole
// state or -1.
int GetMenuState(HMENU menu, UINT id, UINT) {
  const MenuItem* item = detail::item_of(menu, id);
  return item == nullptr ? -1 : static_cast<int>(item->state);
}

}  // namespace pv::win
