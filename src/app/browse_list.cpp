/*
 * Lists a folder's pictures in natural order and keeps a browsing position over that listing or
 * over a fixed set of files. BrowseList stores the current path apart from its index, so step()
 * and peek() find the current file again by name whenever the index is missing or stale.
 * follow_folder_of only records the folder. The folder is read when browsing first needs it and
 * again each time step() passes either end. use_files and use_folder fill the list at once.
 */
#include "app/browse_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace pv::app {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

char folded(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

bool natural_less(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      // Compare the numbers' values: lengths without leading zeros, then digits.
      while (i < a.size() && a[i] == '0')
        ++i;
      while (j < b.size() && b[j] == '0')
        ++j;
      size_t end_a = i;
      size_t end_b = j;
      while (end_a < a.size() && is_digit(a[end_a]))
        ++end_a;
      while (end_b < b.size() && is_digit(b[end_b]))
        ++end_b;
      // A shorter run of digits after the leading zeros is the smaller number. For "img2" against
      // "img10" the runs are 1 and 2 digits long, so img2 comes first.
      if (end_a - i != end_b - j) return end_a - i < end_b - j;
      const int order = a.substr(i, end_a - i).compare(b.substr(j, end_b - j));
      if (order != 0) return order < 0;
      i = end_a;
      j = end_b;
      continue;
    }
    const char x = folded(a[i]);
    const char y = folded(b[j]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    ++i;
    ++j;
  }
  // One name ran out while the other still has characters, and the name used up first sorts first.
  if (i < a.size() || j < b.size()) return j < b.size();
  // The two names are equal under the order, as "a007" and "a7" are, or "A" and "a". The raw bytes
  // then decide, so two distinct names never compare as equal.
  return a < b;
}

std::vector<std::string> list_pictures(const std::string& folder, bool (*opens)(PictureFormat)) {
  std::vector<std::string> names;
  // An empty folder means the current directory. The unique_ptr closes the handle on every return.
  const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    // The leading-dot test also skips "." and "..".
    if (name.empty() || name[0] == '.') continue;
    const auto format = format_of_extension(name);
    if (!format || !opens(*format)) continue;
    const std::string path = joined(folder, name);
    // Entries reported as directories, devices and other known non-regular types are dropped
    // without a stat call.
    if (entry->d_type != DT_REG) {
      // Links and file systems that do not tell the type: ask.
      if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
      struct stat status {};
      if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    }
    names.push_back(path);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return natural_less(a, b); });
  return names;
}

void BrowseList::follow_folder_of(const std::string& shown) {
  files_.clear();
  folder_ = folder_of(shown);
  current_ = shown;
  listed_ = false;
  at_.reset();
}

void BrowseList::use_files(std::vector<std::string> files) {
  files_ = std::move(files);
  folder_.clear();
  listed_ = true;
  at_ = 0;
  current_ = files_.empty() ? std::string() : files_.front();
}

bool BrowseList::use_folder(const std::string& folder) {
  folder_ = folder;
  list_folder();
  at_ = 0;
  current_ = files_.empty() ? std::string() : files_.front();
  return !files_.empty();
}

void BrowseList::list_folder() {
  files_ = list_pictures(folder_, opens_);
  listed_ = true;
  at_.reset();
}

std::optional<std::string> BrowseList::step(int steps) {
  if (current_.empty()) return std::nullopt;
  if (!listed_) list_folder();
  if (files_.empty()) return std::nullopt;
  // at_ is used only while it still points at current_. It is reset after a relist and by
  // follow_folder_of, which forces a search by name.
  if (!at_ || *at_ >= files_.size() || files_[*at_] != current_) {
    const auto found = std::find(files_.begin(), files_.end(), current_);
    if (found != files_.end()) {
      at_ = static_cast<size_t>(found - files_.begin());
    } else {
      // The current file is gone: stand between its neighbours.
      const auto after = std::upper_bound(
          files_.begin(), files_.end(), current_,
          [](const std::string& a, const std::string& b) { return natural_less(a, b); });
      const auto place = static_cast<size_t>(after - files_.begin());
      // place is the index of the first name after the removed file. A forward step starts just
      // before place, so +1 lands on it, and a backward step starts at place, so -1 lands on the
      // entry before it. For files a and c with b gone, place is 1: +1 from 0 gives c, and -1 from
      // 1 gives a.
      if (steps > 0) {
        at_ = place == 0 ? files_.size() - 1 : place - 1;
      } else {
        at_ = place == files_.size() ? 0 : place;
      }
    }
  }
  const auto count = static_cast<long>(files_.size());
  long next = static_cast<long>(*at_) + steps;
  // Only a folder relists on passing an end; a fixed list wraps by the modulo below. After a
  // relist the result is the first or last file, whatever the size of steps.
  if ((next >= count || next < 0) && !folder_.empty()) {
    // The end of the folder: take in what changed meanwhile.
    list_folder();
    if (files_.empty()) return std::nullopt;
    at_ = steps > 0 ? 0 : files_.size() - 1;
    current_ = files_[*at_];
    return current_;
  }
  // The double modulo keeps a negative sum in range. With 5 files, at 0 and steps of -1: (-1 % 5 +
  // 5) % 5 = 4.
  next = ((next % count) + count) % count;
  at_ = static_cast<size_t>(next);
  current_ = files_[*at_];
  return current_;
}

std::optional<std::string> BrowseList::peek(int steps) {
  if (current_.empty()) return std::nullopt;
  if (!listed_) list_folder();
  if (files_.empty()) return std::nullopt;
  // A missing index becomes files_.size(), which fails the range test and forces a search by name.
  size_t here = at_.value_or(files_.size());
  if (here >= files_.size() || files_[here] != current_) {
    const auto found = std::find(files_.begin(), files_.end(), current_);
    // Unlike step(), peek returns nothing when the current file is no longer listed, rather than a
    // neighbour.
    if (found == files_.end()) return std::nullopt;
    here = static_cast<size_t>(found - files_.begin());
    at_ = here;
  }
  const auto count = static_cast<long>(files_.size());
  // There is no relist here, so at a folder's end this can differ from where step() lands after it
  // relists.
  const long next = ((static_cast<long>(here) + steps) % count + count) % count;
  return files_[static_cast<size_t>(next)];
}

std::optional<std::string> BrowseList::first() {
  if (!listed_) list_folder();
  if (files_.empty()) return std::nullopt;
  at_ = 0;
  current_ = files_.front();
  return current_;
}

std::optional<std::string> BrowseList::last() {
  if (!listed_) list_folder();
  if (files_.empty()) return std::nullopt;
  at_ = files_.size() - 1;
  current_ = files_.back();
  return current_;
}

}  // namespace pv::app
