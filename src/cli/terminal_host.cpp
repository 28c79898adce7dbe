/*
 * Writes progress captions and messages to stderr for one run. The caption line is overwritten in
 * place with carriage returns and cleared before any message is printed.
 */
#include "cli/terminal_host.h"

#include <unistd.h>

#include <cstdio>

namespace pv::cli {

TerminalHost::TerminalHost(std::string file_name, bool quiet)
    : file_name_(std::move(file_name)), quiet_(quiet), show_progress_(!quiet && isatty(2) == 1) {}

TerminalHost::~TerminalHost() {
  clear_progress_line();
}

void TerminalHost::set_caption(const std::string& text) {
  if (!show_progress_) return;
  std::fprintf(stderr, "\r%s", text.c_str());
  // Blank out the rest of a longer earlier caption.
  for (size_t i = text.size(); i < shown_width_; ++i)
    std::fputc(' ', stderr);
  // The width only grows, so clearing always covers the longest caption shown.
  shown_width_ = std::max(shown_width_, text.size());
  std::fflush(stderr);
}

void TerminalHost::end_of_run() {
  clear_progress_line();
}

void TerminalHost::clear_progress_line() {
  if (shown_width_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(shown_width_), "");
  shown_width_ = 0;
}

void TerminalHost::message_box(const std::string& text, const std::string& /*caption*/,
                               BoxIcon /*icon*/) {
  if (quiet_) {
    // Quiet keeps only the latest message, replacing any earlier one.
    silenced_ = text;
    return;
  }
  report(text);
}

void TerminalHost::show_silenced_message() {
  if (silenced_.empty()) return;
  report(silenced_);
  silenced_.clear();
}

void TerminalHost::report(const std::string& text) {
  clear_progress_line();
  std::string line = text;
  // Trailing newlines are dropped, so each report stays on one line.
  while (!line.empty() && line.back() == '\n')
    line.pop_back();
  std::fprintf(stderr, "picvane-convert: %s: %s\n", file_name_.c_str(), line.c_str());
}

}  // namespace pv::cli
