// The built-in controls. Each keeps its own state, answers its messages and
// tells its dialog about the user's gestures with WM_COMMAND (or WM_HSCROLL
// and WM_VSCROLL for a scroll bar), sent at once as the system's controls do.

#include <algorithm>
#include <cstring>

#include "platform/session.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win_api.h"

namespace pv::win::detail {
namespace {

// WM_COMMAND carries the control's id in wParam. lParam packs the control's handle value together
// with the notification code.
void notify_parent(const Window& control, WORD code) {
  SendMessage(control.parent, WM_COMMAND, static_cast<WPARAM>(control.id),
              make_long(control.handle.value, code));
}

LRESULT button_procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  System* system = current();
  Window* button = system == nullptr ? nullptr : system->window(hwnd);
  // A handle with no window, or a call made when there is no current system, is answered with 0.
  if (button == nullptr) {
    return 0;
  }
  // Only checkbox, auto-checkbox and radio styles keep a check state. Other buttons ignore
  // BM_SETCHECK and always read as unchecked.
  const DWORD type = button->style & BS_TYPEMASK;
  const bool checkable = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON;
  switch (message) {
    case BM_SETCHECK:
      if (checkable) {
        // The value is stored as given, so 2 is kept and returned unchanged.
        button->control.check = wParam;
        system->notify(*button, WindowChange::ControlState);
      }
      return 0;
    case BM_GETCHECK:
      return checkable ? static_cast<LRESULT>(button->control.check) : 0;
    // A simulated click. Disabled buttons and group boxes ignore it. An auto checkbox flips before
    // BN_CLICKED is sent, so the parent's handler reads the new state. Plain checkboxes and radio
    // buttons stay as they are until the dialog sets them.
    case kClickMessage:
      if (!button->enabled || type == BS_GROUPBOX) {
        return 0;
      }
      if (type == BS_AUTOCHECKBOX) {
        button->control.check = button->control.check != 0 ? 0 : 1;
        system->notify(*button, WindowChange::ControlState);
      }
      notify_parent(*button, BN_CLICKED);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT edit_procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  System* system = current();
  Window* edit = system == nullptr ? nullptr : system->window(hwnd);
  if (edit == nullptr) {
    return 0;
  }
  ControlState& state = edit->control;
  const int length = static_cast<int>(edit->text.size());
  switch (message) {
    case EM_SETSEL: {
      // An end past the text (0x7FFF, 0xFFFF) selects up to its end.
      int start = std::min<int>(low_word(lParam), length);
      int end = std::min<int>(high_word(lParam), length);
      // The two ends are put in order, so a backwards range selects the same text.
      state.selection_start = std::min(start, end);
      state.selection_end = std::max(start, end);
      system->notify(*edit, WindowChange::ControlState);
      return 1;
    }
    case EM_GETSEL:
      return make_long(static_cast<WORD>(state.selection_start),
                       static_cast<WORD>(state.selection_end));
    case WM_CHAR: {
      if (!edit->enabled) {
        return 0;
      }
      const auto start = static_cast<size_t>(state.selection_start);
      const auto end = static_cast<size_t>(state.selection_end);
      const char typed = static_cast<char>(wParam);
      // Backspace with an empty selection deletes the character before the caret; at position 0
      // nothing changes and no EN_CHANGE is sent. For example, with "abc" and the caret at 2, from
      // is 1, the text becomes "ac" and the caret moves to 1.
      if (typed == '\b') {
        if (start == end && start == 0) {
          return 0;
        }
        const size_t from = start == end ? start - 1 : start;
        edit->text.erase(from, end - from);
        state.selection_start = state.selection_end = static_cast<int>(from);
      } else {
        // Any other character, control characters included, replaces the selection. For example,
        // "abc" with 1..3 selected and 'x' typed gives "ax" with the caret at 2.
        edit->text.replace(start, end - start, 1, typed);
        state.selection_start = state.selection_end = static_cast<int>(start + 1);
      }
      // The backend hears first. The parent then gets EN_CHANGE with the text already updated.
      system->notify(*edit, WindowChange::Typed);
      notify_parent(*edit, EN_CHANGE);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void list_click(System& system, Window& list, int index, bool double_click) {
  ControlState& state = list.control;
  if (!list.enabled || index < 0 || index >= static_cast<int>(state.entries.size())) {
    return;
  }
  const auto at = static_cast<size_t>(index);
  // A multiple-selection list toggles the clicked entry. Otherwise the clicked entry becomes the
  // only one selected.
  if ((list.style & LBS_MULTIPLESEL) != 0) {
    state.entries[at].selected = !state.entries[at].selected;
  } else {
    for (ListEntry& entry : state.entries) {
      entry.selected = false;
    }
    state.entries[at].selected = true;
  }
  state.caret = index;
  system.notify(list, WindowChange::ControlState);
  if ((list.style & LBS_NOTIFY) == 0) {
    return;
  }
  // The handle is kept because the parent's LBN_SELCHANGE handler may destroy the list. It is
  // looked up again so that LBN_DBLCLK is never sent for a list that is gone.
  const HWND hwnd = list.handle;
  notify_parent(list, LBN_SELCHANGE);
  const Window* still_there = system.window(hwnd);
  if (double_click && still_there != nullptr) {
    notify_parent(*still_there, LBN_DBLCLK);
  }
}

LRESULT list_procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  System* system = current();
  Window* list = system == nullptr ? nullptr : system->window(hwnd);
  if (list == nullptr) {
    return 0;
  }
  ControlState& state = list->control;
  std::vector<ListEntry>& entries = state.entries;
  const bool multiple = (list->style & LBS_MULTIPLESEL) != 0;
  const auto count = static_cast<int>(entries.size());
  // wParam is read as an index and lParam as a string pointer for every message, whether or not
  // the case uses them.
  const auto index = static_cast<int>(wParam);
  const bool valid = index >= 0 && index < count;
  const char* text = reinterpret_cast<const char*>(lParam);
  // While redraw is off, changes are only marked; WM_SETREDRAW reports them once it turns redraw
  // back on.
  auto changed = [&] {
    if (!state.redraw) {
      state.changed_unshown = true;
      return;
    }
    system->notify(*list, WindowChange::ControlState);
  };
  // A null string inserts an empty entry. A caret at or after the insert point moves down by one
  // so it stays on the same entry. entries_revision counts every change to the contents.
  auto insert_at = [&](int at) {
    entries.insert(entries.begin() + at, ListEntry{text == nullptr ? "" : text, false});
    ++state.entries_revision;
    if (state.caret >= at) {
      ++state.caret;
    }
    changed();
    return static_cast<LRESULT>(at);
  };

  switch (message) {
    case LB_ADDSTRING: {
      if ((list->style & LBS_SORT) == 0) {
        return insert_at(count);
      }
      const std::string_view added = text == nullptr ? "" : text;
      // upper_bound places a new string after any equal ones, so equal strings keep the order they
      // were added in.
      auto after = std::upper_bound(entries.begin(), entries.end(), added,
                                    [](std::string_view value, const ListEntry& entry) {
                                      return sorts_before(value, entry.text);
                                    });
      return insert_at(static_cast<int>(after - entries.begin()));
    }
    case LB_INSERTSTRING: {
      // An index of -1 appends. Any other index outside 0..count fails with LB_ERR.
      const int at = index == -1 ? count : index;
      return at < 0 || at > count ? LB_ERR : insert_at(at);
    }
    case LB_DELETESTRING:
      if (!valid) {
        return LB_ERR;
      }
      entries.erase(entries.begin() + index);
      ++state.entries_revision;
      // Deleting the caret's entry leaves no caret, and a caret below the deleted entry moves up
      // by one. The return value is the number of entries left.
      if (state.caret == index) {
        state.caret = -1;
      } else if (state.caret > index) {
        --state.caret;
      }
      changed();
      return static_cast<LRESULT>(entries.size());
    case LB_RESETCONTENT:
      entries.clear();
      ++state.entries_revision;
      state.caret = -1;
      changed();
      return 0;
    case LB_GETCOUNT:
      return count;
    case LB_GETTEXT:
      if (!valid || lParam == 0) {
        return LB_ERR;
      }
      // The terminating null is copied too, so the caller's buffer must hold the length plus one
      // byte.
      std::memcpy(reinterpret_cast<char*>(lParam), entries[static_cast<size_t>(index)].text.c_str(),
                  entries[static_cast<size_t>(index)].text.size() + 1);
      return static_cast<LRESULT>(entries[static_cast<size_t>(index)].text.size());
    case LB_GETTEXTLEN:
      return valid ? static_cast<LRESULT>(entries[static_cast<size_t>(index)].text.size()) : LB_ERR;
    case LB_GETCURSEL:
      // In a multiple-selection list, the entry last clicked or set.
      if (state.caret < 0 || (!multiple && !entries[static_cast<size_t>(state.caret)].selected)) {
        return LB_ERR;
      }
      return state.caret;
    case LB_SETCURSEL:
      // This works for single selection only. An invalid index, -1 included, clears every entry
      // and the caret, then returns LB_ERR.
      if (multiple) {
        return LB_ERR;
      }
      for (ListEntry& entry : entries) {
        entry.selected = false;
      }
      state.caret = valid ? index : -1;
      if (valid) {
        entries[static_cast<size_t>(index)].selected = true;
      }
      changed();
      return valid ? index : LB_ERR;
    case LB_GETSEL:
      return valid ? (entries[static_cast<size_t>(index)].selected ? 1 : 0) : LB_ERR;
    case LB_SETSEL: {
      const auto target = static_cast<int>(lParam);
      // lParam picks the entry, and wParam says whether to select it. A target of -1 sets or
      // clears every entry and leaves the caret where it is.
      if (!multiple || target < -1 || target >= count) {
        return LB_ERR;
      }
      for (int i = 0; i < count; ++i) {
        if (target == -1 || i == target) {
          entries[static_cast<size_t>(i)].selected = wParam != 0;
        }
      }
      if (target != -1) {
        state.caret = target;
      }
      changed();
      return 0;
    }
    case LB_GETSELCOUNT:
      if (!multiple) {
        return LB_ERR;
      }
      return std::count_if(entries.begin(), entries.end(),
                           [](const ListEntry& entry) { return entry.selected; });
    case LB_GETSELITEMS: {
      if (!multiple || lParam == 0) {
        return LB_ERR;
      }
      int* out = reinterpret_cast<int*>(lParam);
      int written = 0;
      // wParam is the capacity of the caller's array. At most that many indexes are written, in
      // ascending order, and the count written is returned.
      for (int i = 0; i < count && written < index; ++i) {
        if (entries[static_cast<size_t>(i)].selected) {
          out[written++] = i;
        }
      }
      return written;
    }
    case WM_SETREDRAW:
      state.redraw = wParam != 0;
      if (state.redraw && state.changed_unshown) {
        state.changed_unshown = false;
        changed();
      }
      return 0;
    case kListClickMessage:
      list_click(*system, *list, index, false);
      return 0;
    case kListDoubleClickMessage:
      list_click(*system, *list, index, true);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT scroll_bar_procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const Window* bar = find_window(hwnd);
  if (bar == nullptr) {
    return 0;
  }
  if (message != kScrollMessage) {
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (bar->enabled) {
    // The bar does not move itself; the dialog sets the position it wants.
    const UINT scroll = (bar->style & SBS_VERT) != 0 ? WM_VSCROLL : WM_HSCROLL;
    // The parent gets the scroll code in wParam unchanged. lParam carries the low word of this
    // message's lParam, packed with the bar's handle value.
    SendMessage(bar->parent, scroll, wParam,
                make_long(static_cast<WORD>(lParam), bar->handle.value));
  }
  return 0;
}

}  // namespace

WindowProc control_procedure(WindowKind kind) {
  switch (kind) {
    case WindowKind::Button:
      return button_procedure;
    case WindowKind::Edit:
      return edit_procedure;
    case WindowKind::ListBox:
      return list_procedure;
    case WindowKind::ScrollBar:
      return scroll_bar_procedure;
    // Window kinds without a procedure of their own fall back to DefWindowProc.
    default:
      return DefWindowProc;
  }
}

}  // namespace pv::win::detail
