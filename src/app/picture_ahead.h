#pragma once
// Pictures made ready for the fitted view before they are asked for. A JPEG
// larger than the screen is shown from a reduced decode (StandIn) until a
// command needs the picture itself; browsing keeps the reduced decode of
// the picture just left, and PictureAhead decodes the next one on a thread
// of its own while the window waits for input.
//
// The thread shares nothing with the window's thread: it decodes with its
// own library state into its own buffer (picture/reduced_jpeg.h), and the
// buffer changes hands only once the thread has ended. Everything that
// touches the program's state (the picture blocks, orientation, the host)
// happens on the window's thread when the decode is taken.

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "picture/picture.h"
#include "picture/reduced_jpeg.h"

namespace pv::app {

// A reduced decode kept for browsing may take at most this much; a larger
// one is neither made ahead nor kept. With one picture ahead and one behind,
// browsing holds at most twice this beyond the picture shown.
inline constexpr size_t kMostBytesKept = size_t{32} << 20;

// Which file a decode came from, so a file changed since is decoded again.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const std::string& path);

// A reduced decode as a picture of its own, turned upright.
struct StandIn {
  Picture picture;    // 24-bit, the reduced size
  int32_t width = 0;  // the picture's own size, upright
  int32_t height = 0;
  double reduction = 1.0;  // picture's size over the picture's own
  std::string path;
  FileIdentity identity;
  int32_t stored_width = 0;  // the picture's size as its file stores it
  int32_t stored_height = 0;
  int eighths = 8;

  // Still the decode of `file`, and enough for the fit in the box.
  bool serves(const std::string& file, int box_width, int box_height) const;
  size_t bytes() const { return picture.hpixels.size(); }
};

// Makes `reduced` a stand-in for `path`, turned by `orient` (auto_orient or
// nullptr). Nothing when there is no memory for it.
std::optional<StandIn> make_stand_in(ReducedJpeg reduced, const std::string& path,
                                     const FileIdentity& identity,
                                     bool (*orient)(const std::string&, Picture&));

class PictureAhead {
 public:
  PictureAhead() = default;
  ~PictureAhead() { stop(); }
  PictureAhead(PictureAhead&& other) noexcept = default;
  // Stops this one's decode first.
  PictureAhead& operator=(PictureAhead&& other) noexcept;

  // Starts the reduced decode of `path` for the box, unless it runs or
  // ran already; a decode of another file is stopped first.
  void start(const std::string& path, int box_width, int box_height);
  // The decode of `path`, waiting for the rest of it when it still runs;
  // nothing when it was of another file (stopped then), failed, is too
  // small for the box or the file changed since. The identity is the one it
  // was decoded from.
  std::optional<std::pair<ReducedJpeg, FileIdentity>> take(const std::string& path, int box_width,
                                                           int box_height);
  // Stops a decode that runs and forgets what was made.
  void stop();
  // The file being or made ready, and whether its decode has ended.
  const std::string& path() const { return path_; }
  bool done() const { return job_ && job_->done.load(std::memory_order_acquire); }

 private:
  // What the thread and the window's thread both reach; it stays where it
  // is when the PictureAhead moves.
  struct Job {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::optional<ReducedJpeg> result;  // the thread's until it is joined
  };
  std::unique_ptr<Job> job_;
  std::thread thread_;
  std::string path_;
  std::optional<FileIdentity> identity_;
};

}  // namespace pv::app
