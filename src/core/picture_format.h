#pragma once
// The picture formats: one table says what each is (its letter, its
// extensions, its names, what can be done with it), and every use derives
// from it. The letter is what the options file and the command line store;
// code decides by the enum, the letter stays at those edges.

#include <array>
#include <optional>
#include <string_view>

#include "core/file_name.h"

namespace pv {

enum class PictureFormat : char {
  Jpeg = 'j',
  WindowsBmp = 'b',
  Os2Bmp = 'o',
  Gif = 'g',
  Targa = 't',
};

struct FormatInfo {
  PictureFormat format;
  std::string_view name;     // in messages: "a JPEG, GIF or Targa file"
  std::string_view button;   // the dialogs' format button
  std::string_view pattern;  // the dialogs' listing pattern; its extension is the default
  // Without the dot, matched in any case. Two formats may share one: a name
  // then means the first of them.
  std::array<std::string_view, 4> extensions;
  bool opens;           // a picture can be read from it
  bool saves;           // a picture can be written in it
  bool batch_converts;  // batch conversion turns it into a JPEG
};

inline constexpr std::array<FormatInfo, 5> kPictureFormats = {{
    {PictureFormat::Jpeg,
     "JPEG",
     "JPEG",
     "*.jpg",
     {"jpg", "jpeg", "jpe", "jfif"},
     true,
     true,
     false},
    {PictureFormat::Gif, "GIF", "GIF", "*.gif", {"gif"}, true, true, true},
    {PictureFormat::Targa, "Targa", "TARGA", "*.tga", {"tga"}, true, true, true},
    {PictureFormat::WindowsBmp, "Windows BMP", "BMP", "*.bmp", {"bmp"}, false, true, false},
    {PictureFormat::Os2Bmp, "OS/2 BMP", "OS/2 BMP", "*.bmp", {"bmp"}, false, true, false},
}};

constexpr const FormatInfo& format_info(PictureFormat format) {
  for (const FormatInfo& info : kPictureFormats) {
    if (info.format == format) return info;
  }
  return kPictureFormats.front();
}

constexpr char letter_of(PictureFormat format) {
  return static_cast<char>(format);
}

constexpr std::optional<PictureFormat> format_of_letter(char letter) {
  for (const FormatInfo& info : kPictureFormats) {
    if (letter_of(info.format) == letter) return info.format;
  }
  return std::nullopt;
}

constexpr bool can_open(PictureFormat format) {
  return format_info(format).opens;
}

constexpr bool can_save(PictureFormat format) {
  return format_info(format).saves;
}

constexpr bool batch_converts(PictureFormat format) {
  return format_info(format).batch_converts;
}

// The dialogs' listing pattern, "*.jpg".
constexpr std::string_view dialog_pattern(PictureFormat format) {
  return format_info(format).pattern;
}

// The dialogs' default extension with its dot, ".jpg".
constexpr std::string_view default_extension(PictureFormat format) {
  return dialog_pattern(format).substr(1);
}

// The format of a name's extension, in any case; none for a name without a known extension.
constexpr std::optional<PictureFormat> format_of_extension(std::string_view name) {
  const size_t dot = extension_dot(name);
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (const FormatInfo& info : kPictureFormats) {
    for (std::string_view known : info.extensions) {
      if (known.empty() || known.size() != extension.size()) continue;
      bool same = true;
      for (size_t i = 0; i < known.size() && same; ++i)
        same = lower(extension[i]) == known[i];
      if (same) return info.format;
    }
  }
  return std::nullopt;
}

}  // namespace pv
