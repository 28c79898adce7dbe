#pragma once
// The picture formats by the letters the options file and the command line
// store; code decides by the enum, the letter stays at those edges.

#include <optional>

namespace pv {

enum class PictureFormat : char {
  Jpeg = 'j',
  WindowsBmp = 'b',
  Os2Bmp = 'o',
  Gif = 'g',
  Targa = 't',
};

constexpr char letter_of(PictureFormat format) {
  return static_cast<char>(format);
}

constexpr std::optional<PictureFormat> format_of_letter(char letter) {
  switch (letter) {
    case 'j':
    case 'b':
    case 'o':
    case 'g':
    case 't':
      return static_cast<PictureFormat>(letter);
    default:
      return std::nullopt;
  }
}

}  // namespace pv
