// Modal dialogs built from their templates, the calls on their items, and
// message boxes.

#include "platform/session.h"
#include "platform/system.h"
#include "platform/win_api.h"

namespace pv::win {
namespace detail {
namespace {

// Static, and any kind not listed, falls through to "static".
const char* class_of(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button:
      return "button";
    case ControlKind::Edit:
      return "edit";
    case ControlKind::ListBox:
      return "listbox";
    case ControlKind::ScrollBar:
      return "scrollbar";
    case ControlKind::Static:
      break;
  }
  return "static";
}

LRESULT default_dialog_procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Closing the frame is the Cancel button.
  if (message == WM_CLOSE) {
    // Posted, not sent, so the close returns before the command arrives. The low word of lParam
    // carries the Cancel item's handle value, which is the empty handle's value if the dialog has
    // no such item.
    PostMessage(dialog, WM_COMMAND, IDCANCEL,
                make_long(GetDlgItem(dialog, IDCANCEL).value, BN_CLICKED));
    return 0;
  }
  return DefWindowProc(dialog, message, wParam, lParam);
}

HWND create_dialog(System& system, const DialogTemplate& dialog_template, HWND owner,
                   const DialogProc& procedure) {
  const DisplayMetrics& metrics = system.metrics();
  // Dialog units: four across make one average character width, and eight down make one character
  // height. With char_width 8, 100 units give 200 pixels; with char_height 16, 50 units give 100.
  auto across = [&](int units) { return units * metrics.char_width / 4; };
  auto down = [&](int units) { return units * metrics.char_height / 8; };
  // A template style of 0 takes the default popup with caption and modal frame. WS_VISIBLE is
  // stripped so the dialog stays hidden until DialogBox shows it after WM_INITDIALOG.
  const DWORD style =
      (dialog_template.style != 0 ? dialog_template.style : WS_POPUP | WS_CAPTION | DS_MODALFRAME) &
      ~WS_VISIBLE;
  int frame_x = 0;
  int frame_y = 0;
  if ((style & DS_MODALFRAME) != 0) {
    frame_x = metrics.dialog_frame_width;
    frame_y = metrics.dialog_frame_height;
  }
  const int caption = (style & WS_CAPTION) != 0 ? metrics.caption_height : 0;
  const Window* owner_window = system.window(owner);
  // The template position is relative to the owner's client origin, or to (0,0) when there is no
  // known owner.
  const POINT base = owner_window == nullptr ? POINT{} : client_origin(system, *owner_window);
  const int left = base.x + across(dialog_template.x);
  const int top = base.y + down(dialog_template.y);
  // The frame is added on both sides and the caption is added on top. With char_width 8, a
  // 100-unit width and frame_x 3 give 200 + 6 = 206 pixels.
  const RECT rect{left, top, left + across(dialog_template.width) + 2 * frame_x,
                  top + down(dialog_template.height) + 2 * frame_y + caption};

  // The procedure takes over once the window exists: it sees WM_INITDIALOG
  // first, not the window's creation.
  const HWND dialog = create_window(system, "#dialog", dialog_template.caption.c_str(), style, rect,
                                    HWND{}, owner, 0, nullptr, DefWindowProc);
  // If creation failed, no window is found here and the empty handle goes back to DialogBox.
  Window* window = system.window(dialog);
  if (window == nullptr) {
    return HWND{};
  }
  // This points into the template passed in, so that template must outlive the window.
  window->dialog_template = &dialog_template;
  // The user procedure is copied into the closure. Its result for WM_INITDIALOG is passed back
  // unchanged, because DialogBox reads it to decide on focus. Any other message it leaves at 0
  // goes to the default handling.
  window->proc = [procedure](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    const BOOL handled = procedure(hwnd, message, wParam, lParam);
    if (message == WM_INITDIALOG || handled != 0) {
      return handled;
    }
    return default_dialog_procedure(hwnd, message, wParam, lParam);
  };
  for (const ControlTemplate& control : dialog_template.controls) {
    // Offsets and sizes are converted one by one, each rounded down on its own. With char_width 6,
    // x 3 and width 3 give a right edge of 4 + 4 = 8, not across(6) = 9.
    const RECT place{across(control.x), down(control.y), across(control.x) + across(control.width),
                     down(control.y) + down(control.height)};
    // Controls are made in template order, with no procedure of their own, and are always child
    // and visible.
    const HWND hwnd = create_window(system, class_of(control.kind), control.text.c_str(),
                                    control.style | WS_CHILD | WS_VISIBLE, place, dialog, HWND{},
                                    control.id, nullptr, {});
    // A control whose creation failed is skipped without ending the dialog.
    if (Window* created = system.window(hwnd)) {
      created->control_template = &control;
    }
  }
  return dialog;
}

}  // namespace

// A window with the tab-stop style always qualifies. Edits, list boxes and every button except a
// group box qualify without it. Statics and scroll bars qualify only with it.
bool takes_focus(const Window& control) {
  return (control.style & WS_TABSTOP) != 0 || control.kind == WindowKind::Edit ||
         control.kind == WindowKind::ListBox ||
         (control.kind == WindowKind::Button && (control.style & BS_TYPEMASK) != BS_GROUPBOX);
}

namespace {

// The control that gets the focus when the dialog procedure leaves it to us.
HWND first_focus(const System& system, const Window& dialog) {
  // Takes the first enabled child in children order that can take focus; visibility is not checked
  // here.
  for (HWND child : dialog.children) {
    const Window* control = system.window(child);
    if (control != nullptr && control->enabled && takes_focus(*control)) {
      return child;
    }
  }
  return HWND{};
}

// False once the window is gone or EndDialog has marked it.
bool running(const System& system, HWND dialog) {
  const Window* window = system.window(dialog);
  return window != nullptr && !window->dialog_ended;
}

// The check comes before each message, so EndDialog called during a dispatch ends the loop when
// that dispatch returns.
void run_modal_loop(System& system, HWND dialog) {
  while (running(system, dialog)) {
    MSG msg;
    const BOOL got = GetMessage(&msg, HWND{}, 0, 0);
    // On an error the loop stops without a result, so DialogBox returns -1 unless EndDialog ran
    // first.
    if (got == -1) {
      return;
    }
    // The quit message is posted again so the outer loop ends too. The dialog then returns -1.
    if (got == 0) {
      // Leave the quit message for the loop outside.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

}  // namespace
}  // namespace detail

using detail::System;

int DialogBox(HINSTANCE, const char* template_name, HWND owner, DialogProc procedure) {
  System* system = detail::current();
  // A null owner is allowed, but a non-null handle that names no window fails.
  if (system == nullptr || template_name == nullptr || !procedure ||
      (owner && system->window(owner) == nullptr)) {
    return -1;
  }
  const DialogTemplate* dialog_template = system->resources.find_dialog(template_name);
  if (dialog_template == nullptr) {
    return -1;
  }
  detail::CallScope scope(*system);
  const HWND dialog = detail::create_dialog(*system, *dialog_template, owner, procedure);
  if (!dialog) {
    return -1;
  }
  // The candidate is offered as wParam of WM_INITDIALOG.
  const HWND focus = detail::first_focus(*system, *system->window(dialog));
  // A nonzero return leaves focus to us; focus_from_dialog also selects all the text of an edit.
  if (SendMessage(dialog, WM_INITDIALOG, focus.value, 0) != 0 && focus) {
    detail::focus_from_dialog(focus);
  }
  // Remembered so the owner is enabled again only if this call disabled it.
  bool owner_disabled = false;
  // The procedure may call EndDialog while handling WM_INITDIALOG. The dialog is then never shown
  // or looped on.
  if (detail::running(*system, dialog)) {
    ShowWindow(dialog, SW_SHOW);
    if (owner && IsWindowEnabled(owner) != 0) {
      EnableWindow(owner, 0);
      owner_disabled = true;
    }
    detail::run_modal_loop(*system, dialog);
  }
  const Window* window = system->window(dialog);
  // The result is read before DestroyWindow, because it lives on the window.
  const int result = window != nullptr && window->dialog_ended ? window->dialog_result : -1;
  if (owner_disabled) {
    EnableWindow(owner, 1);
  }
  DestroyWindow(dialog);
  // With a null owner, activate finds no window and does nothing.
  detail::activate(*system, owner);
  return result;
}

// Only marks the dialog; the modal loop notices on its next check. A window that is not a dialog
// gives 0.
BOOL EndDialog(HWND dialog, int result) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(dialog);
  if (window == nullptr || window->kind != WindowKind::Dialog) {
    return 0;
  }
  window->dialog_ended = true;
  window->dialog_result = result;
  return 1;
}

// Searches only direct children, in children order, and returns the first with a matching id.
HWND GetDlgItem(HWND dialog, int id) {
  System* system = detail::current();
  const Window* window = system == nullptr ? nullptr : system->window(dialog);
  if (window == nullptr) {
    return HWND{};
  }
  for (HWND child : window->children) {
    const Window* control = system->window(child);
    if (control != nullptr && control->id == id) {
      return child;
    }
  }
  return HWND{};
}

// An unknown handle gives 0, the same as a control whose id is 0.
int GetDlgCtrlID(HWND control) {
  const Window* window = find_window(control);
  return window == nullptr ? 0 : window->id;
}

// These forward to GetDlgItem, so a missing id passes on the empty handle.
int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  return GetWindowText(GetDlgItem(dialog, id), buffer, size);
}

void SetDlgItemText(HWND dialog, int id, const char* text) {
  SetWindowText(GetDlgItem(dialog, id), text);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}

void CheckDlgButton(HWND dialog, int id, UINT check) {
  SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0);
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  System* system = detail::current();
  if (system == nullptr) {
    return 0;
  }
  // A null text becomes an empty string and a null caption becomes "Error".
  MessageBoxRequest request{owner, text == nullptr ? "" : text,
                            caption == nullptr ? "Error" : caption, type};
  return system->backend.message_box(request);
}

int MessageBoxRequest::default_answer() const {
  const UINT buttons = type & MB_TYPEMASK;
  // Icon bits are masked off first, so MB_YESNO|MB_ICONQUESTION still gives IDYES. Every other
  // button set gives IDOK.
  return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
}

}  // namespace pv::win
