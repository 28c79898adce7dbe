#pragma once
// The pictures the browsing keys go through: the files named on the command
// line, in their order, or the files of the shown picture's folder that the
// program opens, in natural order (img2 before img10, case folded), hidden
// files skipped. A folder is listed when the browsing first needs it, never
// before the first picture is shown, and again each time the browsing
// wraps, so files added or removed meanwhile are seen.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/picture_format.h"

namespace pv::app {

// Natural order: runs of digits compare by their value, the rest by
// character with case folded; a tie is broken by the bytes.
bool natural_less(std::string_view a, std::string_view b);

// The regular files of `folder` (links followed) whose extension names a
// format `opens` accepts, hidden ones skipped, in natural order; paths are
// `folder` joined with the name ("" is the current directory).
std::vector<std::string> list_pictures(const std::string& folder, bool (*opens)(PictureFormat));

class BrowseList {
 public:
  explicit BrowseList(bool (*opens)(PictureFormat)) : opens_(opens) {}

  // Browse the folder of `shown`, starting from it.
  void follow_folder_of(const std::string& shown);
  // Browse exactly these, starting from the first.
  void use_files(std::vector<std::string> files);
  // Browse `folder`; false when it holds no picture. first() then names
  // its first picture.
  bool use_folder(const std::string& folder);

  // The picture `steps` away from the current one (+1 next, -1 previous),
  // wrapping at either end, or the first or last; it becomes the current
  // one. Nothing when there is nothing to browse.
  std::optional<std::string> step(int steps);
  // The picture step(steps) would come to, without going there; at either
  // end of a folder the wrap as listed now.
  std::optional<std::string> peek(int steps);
  std::optional<std::string> first();
  std::optional<std::string> last();
  size_t size() const { return files_.size(); }

 private:
  void list_folder();

  bool (*opens_)(PictureFormat);
  std::vector<std::string> files_;
  std::string folder_;        // set while the set is a folder's
  std::string current_;       // the picture browsing started from or came to
  bool listed_ = false;       // the folder has been listed for this set
  std::optional<size_t> at_;  // current_'s place in files_
};

}  // namespace pv::app
