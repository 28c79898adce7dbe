#pragma once
// The lines of the batch's report: one JSON object per file. File names and
// messages are bytes; a byte that does not belong to well-formed UTF-8 is
// written as the escape \udc80 to \udcff (U+DC00 plus the byte, the lone
// surrogate that stands for an undecodable byte of a file name), so every
// line is valid JSON and the exact name can be got back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pv::cli {

enum class FileStatus { Converted, Failed, Skipped };

struct FileRecord {
  std::string_view source;
  std::optional<std::string_view> target;  // none for a name the batch does not convert
  FileStatus status = FileStatus::Failed;
  std::string_view message;
  int64_t bytes = 0;  // written to the target
  int64_t milliseconds = 0;
};

// `text` as a JSON string, quotes included.
std::string json_string(std::string_view text);

// {"source":…,"target":…,"status":…,"message":…,"bytes":…,"milliseconds":…}
// and a newline.
std::string report_line(const FileRecord& record);

}  // namespace pv::cli
