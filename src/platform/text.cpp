/*
 * Case-insensitive string helpers for the layer: lower-cased table keys, an ordering folded to
 * upper case for sorted lists, a wildcard matcher for file listings, and bounded copies into C
 * buffers. Each character goes through unsigned char before toupper or tolower, because a negative
 * char value is undefined for those functions.
 */
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace pv::win {
namespace {

char fold_upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool match_from(std::string_view pattern, std::string_view name) {
  // Iterative wildcard match, backtracking to the last star.
  size_t p = 0;
  size_t n = 0;
  // star holds the last '*' in the pattern and star_name the name position it last started from.
  // On a mismatch the star swallows one more name character and matching resumes after it. "a*c"
  // against "abbc" retries at b, b, then matches c.
  size_t star = std::string_view::npos;
  size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || fold_upper(pattern[p]) == fold_upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  // Stars left at the end match an empty rest, so "abc*" matches "abc".
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

}  // namespace

std::string lower_case(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return result;
}

bool sorts_before(std::string_view left, std::string_view right) {
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                      [](char a, char b) {
                                        // Folded characters are compared as unsigned values, so a
                                        // letter in either case (0x41 to 0x5A after folding) sorts
                                        // before '_' (0x5F).
                                        return static_cast<unsigned char>(fold_upper(a)) <
                                               static_cast<unsigned char>(fold_upper(b));
                                      });
}

bool matches_pattern(std::string_view pattern, std::string_view name) {
  if (match_from(pattern, name)) {
    return true;
  }
  // "name.*" also stands for a name without an extension.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return match_from(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

int copy_text(std::string_view text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    return 0;
  }
  // A size of 1 copies nothing and writes only the terminator, returning 0.
  size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

}  // namespace pv::win
