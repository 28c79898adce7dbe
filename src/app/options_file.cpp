#include "app/options_file.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <memory>

namespace pv::app {
namespace {

constexpr std::array<OptionField, 11> kPicvaneFields = {
    &Options::Dithering,      &Options::TwoPassQuant, &Options::FileFormat,
    &Options::SaveFileFormat, &Options::Optim,        &Options::Quality,
    &Options::ShowScrollBars, &Options::AutoResize,   &Options::Use_8bitBm,
    &Options::sshow_looping,  &Options::use_tmpfile,
};

constexpr std::array<OptionField, 7> kPicvanevFields = {
    &Options::Dithering,  &Options::TwoPassQuant, &Options::FileFormat,  &Options::ShowScrollBars,
    &Options::AutoResize, &Options::Use_8bitBm,   &Options::use_tmpfile,
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The rest of the line after any leading white space, as a word read with
// "%s" would start.
bool read_directory_line(std::FILE* file, std::string& directory) {
  int c = std::fgetc(file);
  while (c != EOF && std::isspace(c) != 0)
    c = std::fgetc(file);
  if (c == EOF) return false;
  std::string line;
  while (c != EOF && c != '\n') {
    line += static_cast<char>(c);
    c = std::fgetc(file);
  }
  directory = std::move(line);
  return true;
}

}  // namespace

std::span<const OptionField> picvane_option_fields() {
  return kPicvaneFields;
}

std::span<const OptionField> picvanev_option_fields() {
  return kPicvanevFields;
}

bool read_options_file(const std::string& path, std::span<const OptionField> fields,
                       Options& options) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  for (const OptionField& field : fields) {
    const int byte = std::fgetc(file.get());
    const int value = byte == EOF ? -1 : byte;
    if (const auto* flag = std::get_if<int16_t Options::*>(&field)) {
      options.*(*flag) = static_cast<int16_t>(value);
    } else {
      options.*std::get<char Options::*>(field) = static_cast<char>(value);
    }
  }
  read_directory_line(file.get(), options.TempPath);
  return true;
}

bool write_options_file(const std::string& path, std::span<const OptionField> fields,
                        const Options& options) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  for (const OptionField& field : fields) {
    int value = 0;
    if (const auto* flag = std::get_if<int16_t Options::*>(&field)) {
      value = options.*(*flag);
    } else {
      value = options.*std::get<char Options::*>(field);
    }
    std::fputc(value & 0xFF, file.get());
  }
  std::fprintf(file.get(), "%s\n", options.TempPath.c_str());
  const bool written = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
  return std::fclose(file.release()) == 0 && written;
}

}  // namespace pv::app
