// Window classes: the built-in ones of dialogs and controls, and those a
// program registers with its procedure, icon, cursor, background and menu.

#include <algorithm>
#include <string>

#include "platform/system.h"
#include "platform/text.h"
#include "platform/win_api.h"

namespace pv::win {
namespace detail {

// Callers pass the key already lower-cased. Any key not matched here, including "#dialog", maps to
// Dialog, so this answer is meaningful only for keys that is_builtin_class accepts.
WindowKind kind_of_builtin(const std::string& key) {
  if (key == "static") {
    return WindowKind::Static;
  }
  if (key == "button") {
    return WindowKind::Button;
  }
  if (key == "edit") {
    return WindowKind::Edit;
  }
  if (key == "listbox") {
    return WindowKind::ListBox;
  }
  if (key == "scrollbar") {
    return WindowKind::ScrollBar;
  }
  return WindowKind::Dialog;
}

// RegisterClass refuses these names, so a program class can never take the place of a built-in
// one.
bool is_builtin_class(const std::string& key) {
  return key == "static" || key == "button" || key == "edit" || key == "listbox" ||
         key == "scrollbar" || key == "#dialog";
}

// The name is lower-cased before lookup, so "MainWnd" and "mainwnd" find the same class; a missing
// class gives nullptr.
const WindowClass* find_class(const System& system, const std::string& class_name) {
  auto found = system.classes.find(lower_case(class_name));
  return found == system.classes.end() ? nullptr : &found->second;
}

}  // namespace detail

using detail::System;

// Returns 0 when there is no current system, no class name, no procedure, a built-in name, or a
// name already registered in any letter case.
BOOL RegisterClass(const WNDCLASS& window_class) {
  System* system = detail::current();
  if (system == nullptr || window_class.lpszClassName == nullptr || !window_class.lpfnWndProc) {
    return 0;
  }
  const std::string key = lower_case(window_class.lpszClassName);
  if (detail::is_builtin_class(key) || system->classes.contains(key)) {
    return 0;
  }
  // An icon handle is a 1-based index into system->icons, as LoadIcon hands them out: handle 2
  // reads icons[1], while 0 or an index past the end leaves the class without an icon.
  const auto icon = static_cast<size_t>(window_class.hIcon.value);
  system->classes[key] = detail::WindowClass{
      window_class.style,
      window_class.lpfnWndProc,
      icon == 0 || icon > system->icons.size() ? nullptr : system->icons[icon - 1],
      window_class.hCursor,
      window_class.hbrBackground,
      window_class.lpszMenuName == nullptr ? std::string{} : window_class.lpszMenuName};
  return 1;
}

// The instance argument is ignored. This returns 1 only if a class of that name, in any case, was
// erased.
BOOL UnregisterClass(const char* class_name, HINSTANCE) {
  System* system = detail::current();
  if (system == nullptr || class_name == nullptr) return 0;
  return system->classes.erase(lower_case(class_name)) != 0 ? 1 : 0;
}

// Each distinct template gets one slot, so loading the same icon twice gives the same handle; the
// handle is the slot index plus 1, keeping 0 as the null handle.
HICON LoadIcon(HINSTANCE, const char* name) {
  System* system = detail::current();
  const IconTemplate* icon =
      system == nullptr || name == nullptr ? nullptr : system->resources.find_icon(name);
  if (icon == nullptr) {
    return HICON{};
  }
  auto known = std::find(system->icons.begin(), system->icons.end(), icon);
  if (known == system->icons.end()) {
    known = system->icons.insert(known, icon);
  }
  return HICON{static_cast<WORD>(known - system->icons.begin() + 1)};
}

}  // namespace pv::win
