#pragma once
// Where a file name's extension is: after the last dot of its last path
// component. Dots in directory names and a component's leading dot (a
// hidden file) never start one.

#include <string>
#include <string_view>

namespace pv {

// The position of the extension's dot, or npos when the name has none.
constexpr size_t extension_dot(std::string_view name) {
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot <= start) return std::string_view::npos;
  return dot;
}

// `name` with `extension` (dot included) in place of its own, or added.
inline std::string with_extension(std::string_view name, std::string_view extension) {
  std::string result(name.substr(0, extension_dot(name)));
  result += extension;
  return result;
}

}  // namespace pv
