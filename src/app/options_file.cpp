#include "app/options_file.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>

#include "core/file_ptr.h"
#include "io/output_file.h"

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

// What the dialog takes for TempPath, and so all that is read back.
constexpr size_t kMaxTempPath = 127;

// The rest of the line after any leading white space, as a word read with
// "%s" would start, up to the field's own size: a line without an end
// must not be read for ever.
bool read_directory_line(std::FILE* file, std::string& directory) {
  int c = std::fgetc(file);
  while (c != EOF && std::isspace(c) != 0)
    c = std::fgetc(file);
  if (c == EOF) return false;
  std::string line;
  while (c != EOF && c != '\n') {
    line += static_cast<char>(c);
    if (line.size() == kMaxTempPath) break;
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
  if (path.empty()) return false;
  // A FIFO or device of that name is no options file and must not block.
  FilePtr file = open_for_reading(path.c_str());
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
  if (path.empty()) return false;
  // Written beside the old file and renamed over it, so a link of that
  // name is replaced rather than followed and a failed write cuts nothing.
  OutputFile output(path, SpecialTarget::Refuse, LinkTarget::ReplaceLink);
  const int handle = output.open();
  if (handle < 0) return false;
  FILE* stream = fdopen(handle, "wb");
  if (stream == nullptr) {
    close(handle);
    return false;
  }
  for (const OptionField& field : fields) {
    int value = 0;
    if (const auto* flag = std::get_if<int16_t Options::*>(&field)) {
      value = options.*(*flag);
    } else {
      value = options.*std::get<char Options::*>(field);
    }
    std::fputc(value & 0xFF, stream);
  }
  std::fprintf(stream, "%s\n", options.TempPath.c_str());
  const bool written = std::fflush(stream) == 0 && std::ferror(stream) == 0;
  return close_stream(stream) && written && output.commit();
}

}  // namespace pv::app
