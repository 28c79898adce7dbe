#pragma once
// The edits picvane-convert applies between loading and saving, in the
// order given, each as the program's Edit command does it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pv::cli {

enum class EditKind { Rotate, FlipLeftRight, FlipTopBottom, Resize, Hsv, Balance };

struct Edit {
  EditKind kind;
  int32_t values[3] = {0, 0, 0};  // resize: width, height; colours: the three offsets
};

// Whether `arg` is an edit option; whether it takes a value.
bool is_edit_option(std::string_view arg);
bool edit_option_takes_value(std::string_view arg);

// Adds the edit of `arg` (with `value`, null when missing) to `edits`;
// returns an error naming the option, empty when it was accepted.
std::string parse_edit(std::string_view arg, const char* value, std::vector<Edit>& edits);

// Applies the edits to the current picture; false when one failed for want
// of memory (reported through the host), the picture then as it was before it.
bool apply_edits(const std::vector<Edit>& edits);

extern const char* const kEditHelp;

}  // namespace pv::cli
