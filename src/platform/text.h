#pragma once
// Text helpers shared by the layer's windows, controls and listings.

#include <string>
#include <string_view>

namespace pv::win {

std::string lower_case(std::string_view text);

// Orders texts as a sorted list box does: letters compared regardless of
// case, folded to upper case.
bool sorts_before(std::string_view left, std::string_view right);

// File-name pattern with * and ?, compared regardless of case. A pattern
// ending in ".*" also matches names that have no dot at all.
bool matches_pattern(std::string_view pattern, std::string_view name);

// Copies at most `size` - 1 characters and a terminator into `buffer`;
// returns the number of characters copied.
int copy_text(std::string_view text, char* buffer, int size);

}  // namespace pv::win
