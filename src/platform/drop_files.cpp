// Files dropped on a window, and the calls that read them.

#include <algorithm>
#include <cstring>

#include "platform/input.h"
#include "platform/system.h"
#include "platform/win_api.h"

namespace pv::win {

using detail::System;

namespace {

// Passed as the index, this asks DragQueryFile for the number of names.
constexpr UINT kCountQuery = 0xFFFFFFFF;

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  if (window != nullptr) window->accepts_files = accept != 0;
}

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
  System* system = detail::current();
  const detail::DroppedFiles* files = system == nullptr ? nullptr : system->drops.find(drop);
  if (files == nullptr) return 0;
  if (index == kCountQuery) return static_cast<UINT>(files->names.size());
  if (index >= files->names.size()) return 0;
  const std::string& name = files->names[index];
  // With no buffer, gives the name's length without its terminator.
  if (buffer == nullptr) return static_cast<UINT>(name.size());
  if (size == 0) return 0;
  // At most size-1 characters are copied, then terminated. A 9-character name with size 5 gives
  // its first 4 characters and returns 4.
  const size_t copied = std::min<size_t>(name.size(), size - 1);
  std::memcpy(buffer, name.data(), copied);
  buffer[copied] = '\0';
  return static_cast<UINT>(copied);
}

void DragFinish(HDROP drop) {
  // After this the handle finds nothing, so later queries on it return 0.
  if (System* system = detail::current()) system->drops.remove(drop);
}

namespace input {

bool accepts_files(HWND hwnd) {
  System* system = detail::current();
  const Window* window = system == nullptr ? nullptr : system->window(hwnd);
  // A disabled window refuses drops even when it accepts files.
  return window != nullptr && window->enabled && window->accepts_files;
}

void drop_files(HWND hwnd, std::vector<std::string> names) {
  if (!accepts_files(hwnd) || names.empty()) return;
  System* system = detail::current();
  const HDROP drop = system->drops.add(
      std::make_unique<detail::DroppedFiles>(detail::DroppedFiles{std::move(names)}));
  // The file list stays stored under its handle until DragFinish; if no handle came back, nothing
  // is posted.
  if (drop) PostMessage(hwnd, WM_DROPFILES, drop.value, 0);
}

}  // namespace input

}  // namespace pv::win
