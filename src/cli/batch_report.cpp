#include "cli/batch_report.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "batch/batch_convert.h"

namespace pv::cli {
namespace {

// Every report_line begins with this text, and holds_a_report compares a file's first bytes with
// it.
constexpr std::string_view kReportStart = "{\"source\":";
constexpr const char* kReportIsInput = "refused as the report: it is a file of the run";
constexpr const char* kNotAReport = "refused as the report: it is neither empty nor a report";
constexpr const char* kReportInUse = "refused as the report: another run is writing it";

// The length of the well-formed UTF-8 sequence `text` starts with, 0 when
// it starts with none: no overlong forms, surrogates or code points above
// U+10FFFF.
size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;  // bounds of the second byte
  unsigned char high = 0xBF;
  // Lead bytes 0xC0 and 0xC1, which could only start overlong two-byte forms, fall to the final
  // else along with the 0x80 to 0xBF continuation bytes and 0xF5 and above.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After 0xE0 the second byte must be at least 0xA0 so no three-byte form is overlong; after
    // 0xED it must be at most 0x9F, which keeps out the surrogates U+D800 to U+DFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After 0xF0 a second byte of at least 0x90 rules out overlong four-byte forms; after 0xF4 a
    // second byte of at most 0x8F keeps the code point at or below U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as malformed, so only its lead byte is
  // escaped and the bytes after it are examined again.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

void append_escape(std::string& out, unsigned code) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", code);
  out += escape;
}

const char* status_text(FileStatus status) {
  switch (status) {
    case FileStatus::Converted:
      return "converted";
    case FileStatus::Skipped:
      return "skipped";
    case FileStatus::Failed:
      break;
  }
  return "failed";
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    const size_t length = utf8_sequence_length(text);
    if (length == 0) {
      append_escape(out, 0xDC00 + c);
      text.remove_prefix(1);
      continue;
    }
    // These tests can only match single-byte sequences, because every multi-byte lead byte is 0xC2
    // or above and falls through to the plain append.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20) {
      append_escape(out, c);
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  out += '"';
  return out;
}

std::string report_line(const FileRecord& record) {
  std::string line = "{\"source\":" + json_string(record.source);
  line += ",\"target\":";
  // A record with no target gets JSON null rather than an empty string, so "no target" can be told
  // apart from an empty name.
  line += record.target ? json_string(*record.target) : "null";
  line += ",\"status\":\"";
  line += status_text(record.status);
  line += "\",\"message\":" + json_string(record.message);
  line += ",\"bytes\":" + std::to_string(record.bytes);
  line += ",\"milliseconds\":" + std::to_string(record.milliseconds);
  line += "}\n";
  return line;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool names_file(const std::string& path, const struct stat& file) {
  struct stat named {};
  // A path that cannot be stat'ed never counts as naming the file.
  return stat(path.c_str(), &named) == 0 && same_file(named, file);
}

// Whether the report is the list, a FILE or a FILE's target, by name or by
// file (a hard link).
bool is_input(const std::string& key, const struct stat& report, int list_fd,
              const std::vector<std::string>& files) {
  struct stat list {};
  // The list is compared through its open descriptor, so a list read from standard input or under
  // another name still matches.
  if (list_fd >= 0 && fstat(list_fd, &list) == 0 && same_file(list, report)) return true;
  for (const std::string& file : files) {
    // Resolved names catch a report named differently from a source through . or .. parts or
    // symlinks. Device and inode catch a hard link to a source or target.
    if (file_key(file) == key || names_file(file, report)) return true;
    const auto target = batch_target_of(file);
    if (!target) continue;
    // A name the batch does not convert has no target, so only the name itself is checked.
    if (file_key(target->jpeg) == key || names_file(target->jpeg, report)) return true;
  }
  return false;
}

// Empty, or starting as every report line does.
bool holds_a_report(int fd) {
  char start[kReportStart.size()];
  ssize_t got = 0;
  // pread reads from offset got without moving the file position. It retries on EINTR and stops at
  // end of file or on an error.
  while (got < static_cast<ssize_t>(sizeof start)) {
    const ssize_t n = pread(fd, start + got, sizeof start - got, got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  // A non-empty file shorter than the prefix fails, because the two lengths differ.
  return got == 0 || std::string_view(start, static_cast<size_t>(got)) == kReportStart;
}

ReportFile refused(std::string error) {
  ReportFile report;
  report.error = std::move(error);
  return report;
}

}  // namespace

std::string file_key(const std::string& path) {
  std::error_code ec;
  const auto key = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  // If either filesystem call fails, the path is returned unchanged as its own key.
  return ec ? path : key.string();
}

ReportFile open_report(const std::string& path, int list_fd,
                       const std::vector<std::string>& files) {
  constexpr int kFlags = O_CLOEXEC | O_NOCTTY;
  struct stat named {};
  // A path that does not exist yet is not special, so it goes to the create branch.
  const bool special = stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode);
  // A FIFO is opened as before, for writing only, so the write waits for
  // its reader; a regular file is read first, to see what it holds.
  bool created = false;
  int fd = -1;
  if (special) {
    fd = open(path.c_str(), O_WRONLY | kFlags);
  } else {
    // O_EXCL reveals whether this run made the file, which decides later whether a refusal may
    // remove it. An existing file is then opened without O_CREAT.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = open(path.c_str(), O_RDWR | kFlags);
  }
  if (fd < 0) return refused(std::string("cannot create: ") + std::strerror(errno));

  struct stat opened {};
  fstat(fd, &opened);
  const char* error = nullptr;
  // The checks look at the file actually opened, not at what the earlier stat saw under the name.
  if (is_input(file_key(path), opened, list_fd, files)) {
    error = kReportIsInput;
  } else if (S_ISREG(opened.st_mode)) {
    // Only a lock held by another descriptor refuses the file. The lock stays with the descriptor,
    // which the stream then owns for the rest of the run.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      error = kReportInUse;
    } else if (!holds_a_report(fd)) {
      error = kNotAReport;
    } else if (ftruncate(fd, 0) != 0) {
      const int reason = errno;
      close(fd);
      return refused(std::string("cannot write: ") + std::strerror(reason));
    }
  }
  if (error != nullptr) {
    // Only a name this run added, and never the one a racing run locked.
    if (created && error == kReportIsInput) unlink(path.c_str());
    close(fd);
    return refused(error);
  }
  ReportFile report;
  // fdopen with "w" does not truncate the file, which was already emptied above. Once the stream
  // exists, closing it closes fd.
  report.stream.reset(fdopen(fd, "w"));
  if (!report.stream) {
    close(fd);
    return refused(std::string("cannot create: ") + std::strerror(errno));
  }
  // The opened file's identity is kept so the batch can refuse a target that turns out to be the
  // report.
  report.device = opened.st_dev;
  report.inode = opened.st_ino;
  return report;
}

}  // namespace pv::cli
