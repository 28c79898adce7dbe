#include "cli/batch_report.h"

#include <cstdio>

namespace pv::cli {
namespace {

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
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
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
  line += record.target ? json_string(*record.target) : "null";
  line += ",\"status\":\"";
  line += status_text(record.status);
  line += "\",\"message\":" + json_string(record.message);
  line += ",\"bytes\":" + std::to_string(record.bytes);
  line += ",\"milliseconds\":" + std::to_string(record.milliseconds);
  line += "}\n";
  return line;
}

}  // namespace pv::cli
