#pragma once
// Files a run must not leave behind when the program is ended by SIGINT,
// SIGTERM or SIGHUP: its temporary files and a partly written output. The
// list is read from the signal handler, so it is kept signal-safe.

#include <signal.h>

namespace pv {

// Adds `path` to the files removed on those signals; returns its slot, or -1
// when the list is full (the file is then only removed by the normal path).
int remove_on_signal(const char* path);
// Takes the file of `slot` off the list again; -1 does nothing.
void keep_on_signal(int slot);

// Holds SIGINT, SIGTERM and SIGHUP back for one scope: a file created and
// listed within it is never left behind by a signal arriving in between.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Installs the handlers: each removes the listed files, then ends the
// program as the signal's default action would, with its usual status.
void install_signal_cleanup();

// Ignores SIGXFSZ, so a write past the file-size limit (ulimit -f) fails
// with EFBIG and takes the ordinary failed-write path instead of ending the
// program with a truncated file left behind.
void fail_writes_past_size_limit();

}  // namespace pv
