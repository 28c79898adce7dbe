#pragma once
// How the core reaches the program around it: the caption, the one message
// the progress monitor may look at, message boxes and the wait cursor.

#include <string>

namespace pv {

enum class BoxIcon { Hand, Exclamation, Information };

// What a left click in the main window does while a run reports progress.
enum class ClickRule {
  StopsSlideShowAndBatch,  // decoding and batch conversion
  StopsNothing,            // a JPEG save, the viewer
};

class Host {
 public:
  virtual ~Host() = default;
  // The current file name that progress texts show.
  virtual std::string file_name() const { return {}; }
  virtual void set_caption(const std::string& /*text*/) {}
  // The caption shown now, so that a long operation can put it back.
  virtual std::string caption() const { return {}; }
  // Takes at most one pending message of the main window and handles it.
  virtual void poll(ClickRule /*rule*/) {}
  // End of a run that reported progress: put back the cursor the hourglass replaced.
  virtual void end_of_run() {}
  virtual void message_box(const std::string& /*text*/, const std::string& /*caption*/,
                           BoxIcon /*icon*/) {}
  virtual void busy(bool /*on*/) {}
};

// The program's host; a quiet one that does nothing until a program sets its own.
Host& host();
void set_host(Host* host);  // null restores the quiet host

// Installs a host for one scope (tests, the command-line program).
class ScopedHost {
 public:
  explicit ScopedHost(Host& h) { set_host(&h); }
  ~ScopedHost() { set_host(nullptr); }
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;
};

// The wait cursor for one scope.
class BusyCursor {
 public:
  BusyCursor() { host().busy(true); }
  ~BusyCursor() { host().busy(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace pv
