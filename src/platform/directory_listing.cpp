// Directory listings in dialogs. Paths use "/", patterns are compared
// regardless of case, and there are no drives to list.

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/session.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win_api.h"

namespace pv::win {
namespace {

namespace fs = std::filesystem;

bool hidden(const std::string& name) {
  return !name.empty() && name.front() == '.';
}

// Matching files first, then "[..]" and the subdirectories, each group in
// list order.
std::vector<std::string> list_directory(const std::string& pattern, bool with_directories) {
  std::vector<std::string> files;
  std::vector<std::string> directories;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(".", error)) {
    const std::string name = entry.path().filename().string();
    if (hidden(name)) {
      continue;
    }
    std::error_code kind_error;
    if (entry.is_directory(kind_error)) {
      directories.push_back("[" + name + "]");
    } else if (entry.is_regular_file(kind_error) && matches_pattern(pattern, name)) {
      files.push_back(name);
    }
  }
  auto by_list_order = [](const std::string& a, const std::string& b) {
    return sorts_before(a, b);
  };
  std::sort(files.begin(), files.end(), by_list_order);
  std::sort(directories.begin(), directories.end(), by_list_order);
  if (!with_directories) {
    return files;
  }
  if (fs::current_path(error) != fs::path("/")) {
    files.push_back("[..]");
  }
  files.insert(files.end(), directories.begin(), directories.end());
  return files;
}

}  // namespace

int DlgDirList(HWND dialog, char* path_spec, int list_id, int static_id, UINT file_type) {
  detail::System* system = detail::current();
  if (system == nullptr || path_spec == nullptr || !IsWindow(dialog)) {
    return 0;
  }
  const std::string given = path_spec;
  const size_t slash = given.rfind('/');
  std::string directory = slash == std::string::npos ? "" : given.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? given : given.substr(slash + 1);
  std::error_code error;
  // A plain name of a directory lists that directory.
  if (!pattern.empty() && pattern.find_first_of("*?") == std::string::npos &&
      fs::is_directory(directory + pattern, error)) {
    directory += pattern + "/";
    pattern = "*";
  }
  if (pattern.empty()) {
    pattern = "*";
  }
  const HWND list = list_id != 0 ? GetDlgItem(dialog, list_id) : HWND{};
  if (list_id != 0 && !list) {
    return 0;
  }
  if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
    return 0;
  }
  if (list) {
    // Shown once when complete, not once for every name of a big folder.
    SendMessage(list, WM_SETREDRAW, 0, 0);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& entry : list_directory(pattern, (file_type & DDL_DIRECTORY) != 0)) {
      SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
    SendMessage(list, WM_SETREDRAW, 1, 0);
  }
  if (static_id != 0) {
    const HWND path = GetDlgItem(dialog, static_id);
    if (Window* shown = system->window(path)) {
      // A directory's own name is at its end: that end is what shows.
      shown->control.shows_path = true;
    }
    SetDlgItemText(dialog, static_id, fs::current_path(error).string().c_str());
  }
  // The pattern is never longer than what it came from, except for the "*"
  // of an empty one.
  if (pattern.size() <= given.size()) {
    std::memcpy(path_spec, pattern.c_str(), pattern.size() + 1);
  }
  return 1;
}

BOOL DlgDirSelect(HWND dialog, char* buffer, int size, int list_id) {
  const HWND list = GetDlgItem(dialog, list_id);
  const LRESULT index = SendMessage(list, LB_GETCURSEL, 0, 0);
  const Window* window = find_window(list);
  if (window == nullptr || index == LB_ERR) {
    copy_text("", buffer, size);
    return 0;
  }
  const std::string& entry = window->control.entries[static_cast<size_t>(index)].text;
  if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']') {
    copy_text(entry.substr(1, entry.size() - 2) + "/", buffer, size);
    return 1;
  }
  copy_text(entry, buffer, size);
  return 0;
}

}  // namespace pv::win
