#pragma once
// The lines of the batch's report: one JSON object per file. File names and
// messages are bytes; a byte that does not belong to well-formed UTF-8 is
// written as the escape \udc80 to \udcff (U+DC00 plus the byte, the lone
// surrogate that stands for an undecodable byte of a file name), so every
// line is valid JSON and the exact name can be got back.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_ptr.h"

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

// The report of a run: never a file the run reads or writes, never one that
// holds anything but an earlier report, and never one another run is
// writing (it holds a lock on it). A FIFO or a device is written as it is.
struct ReportFile {
  FilePtr stream;     // null when refused
  std::string error;  // then why
  dev_t device = 0;   // the report's file, to refuse a target that is it
  ino_t inode = 0;
};

// Opens `path` for the report of a batch over the list `list_fd` (-1: none)
// and `files`, or refuses it; an earlier report is emptied only once taken.
ReportFile open_report(const std::string& path, int list_fd, const std::vector<std::string>& files);

// The file `path` names, by its absolute name with links resolved.
std::string file_key(const std::string& path);

}  // namespace pv::cli
