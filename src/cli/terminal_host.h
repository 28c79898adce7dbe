#pragma once
// The command line's host: progress on stderr when it is a terminal,
// messages on stderr unless quiet, each naming the file it is about.

#include <string>

#include "core/host.h"

namespace pv::cli {

class TerminalHost : public Host {
 public:
  TerminalHost(std::string file_name, bool quiet);
  ~TerminalHost() override;

  std::string file_name() const override { return file_name_; }
  void set_caption(const std::string& text) override;
  void end_of_run() override;
  void message_box(const std::string& text, const std::string& caption, BoxIcon icon) override;

  void set_file_name(std::string name) { file_name_ = std::move(name); }
  // Quiet hides warnings, never the error that ends a run: prints the last
  // message that quiet held back.
  void show_silenced_message();
  // Prints "picvane-convert: FILE: text", quiet or not.
  void report(const std::string& text);

 private:
  void clear_progress_line();

  std::string file_name_;
  bool quiet_;
  std::string silenced_;
  bool show_progress_;
  size_t shown_width_ = 0;
};

}  // namespace pv::cli
