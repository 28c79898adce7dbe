#pragma once
// Writing an output file so that a failed or interrupted save loses nothing,
// and so that nothing but what this process wrote is ever removed. Every
// regular target, new or existing, is written under a temporary name beside
// it and only the complete file is renamed into place: a new target by a
// rename that never replaces a file another process put there meanwhile, an
// existing one by a rename over it. An existing target the user may not
// write is refused, as cp and a shell redirection refuse it, and so is one in
// a directory that takes no new file (EACCES): written in place, a failed
// save would cut it. A device (or, where the caller allows it, any other
// special file) is written in place. The temporary file is removed on
// SIGINT, SIGTERM and SIGHUP once install_signal_cleanup() is in force.

#include <sys/types.h>

#include <string>

namespace pv {

// Temporary files are named ".LEAF.PID.HOST.SUFFIX" beside the target: the
// writer's process id and a tag of its machine, so what a process killed
// outright (SIGKILL) left can be told from what a live one is writing.

// Removes what the process `writer` left beside the output `path`, once it
// has ended.
void remove_temporaries_of(const std::string& path, pid_t writer);
// Removes, in `directory`, the temporary files of processes of this machine
// that have ended; never one of a live process.
void remove_stale_temporaries(const std::string& directory);

// What an existing target that is not a regular file gets.
enum class SpecialTarget { WriteInPlace, Refuse };
// Whether a symbolic link as the target has the file it names replaced, or
// is itself replaced by the new file (for a file that must stay where it is).
enum class LinkTarget { ReplaceNamedFile, ReplaceLink };

class OutputFile {
 public:
  explicit OutputFile(std::string path, SpecialTarget special = SpecialTarget::WriteInPlace,
                      LinkTarget link = LinkTarget::ReplaceNamedFile);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file to write and returns its descriptor, or -1 with errno
  // set (EACCES for a target the user may not write, EINVAL for a refused
  // special file). The caller owns the descriptor.
  int open();
  // What open() returned; any number, 0 included, is a descriptor.
  int descriptor() const { return descriptor_; }
  // The name to write under: the temporary name, or the output itself when
  // it is written in place.
  const std::string& write_path() const { return write_path_; }
  // Puts the complete file in place; false with errno set when that fails
  // (EEXIST when a new target appeared meanwhile), and the temporary file is
  // removed.
  bool commit();

 private:
  int create();
  int write_beside(const std::string& target, unsigned permissions);
  int open_in_place();
  void discard();

  std::string path_;
  SpecialTarget special_;
  LinkTarget link_;
  std::string target_;  // where the rename puts the file: the output, links resolved
  std::string write_path_;
  bool removable_ = false;  // written under a temporary name we own
  bool replaces_ = false;   // the target existed when the file was opened
  int signal_slot_ = -1;
  int descriptor_ = -1;
};

}  // namespace pv
