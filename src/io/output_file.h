#pragma once
// Writing an output file so that a failed or interrupted save loses nothing:
// a new file is removed again unless the save completes, and an existing
// file is replaced only by a complete one, written under a temporary name
// beside it and renamed over it. A device, or a writable file in a directory
// that takes no new files, is written in place as before. The file being
// written is removed on SIGINT, SIGTERM and SIGHUP once
// install_signal_cleanup() is in force.

#include <string>

namespace pv {

class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();  // removes what was written unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file to write and returns its descriptor, or -1 with errno
  // set. The caller owns the descriptor.
  int open();
  // The name to write under: the output itself, or the temporary name.
  const std::string& write_path() const { return write_path_; }
  // Puts the complete file in place; false with errno set when that fails,
  // and the partial file is removed.
  bool commit();

 private:
  void discard();

  std::string path_;
  std::string target_;  // what the rename replaces: the output, links resolved
  std::string write_path_;
  bool removable_ = false;  // ours to remove: new, or the temporary file
  bool replaces_ = false;   // written under a temporary name
  int signal_slot_ = -1;
};

}  // namespace pv
