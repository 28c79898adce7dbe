#include "app/picture_ahead.h"

#include <utility>

#include "picture/jpeg_metadata.h"

namespace pv::app {

// Missing files and anything that is not a regular file give nothing, so serves and take fail for
// them. The time is in nanoseconds: 2 s and 5 ns give 2000000005.
std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino, status.st_size,
                      int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec};
}

// The file is stat'ed again on each call. A decode kept at 4 eighths serves any box whose fit
// needs 4 eighths or fewer of the stored size.
bool StandIn::serves(const std::string& file, int box_width, int box_height) const {
  return file == path &&
         reduced_eighths(stored_width, stored_height, box_width, box_height) <= eighths &&
         identity_of(file) == identity;
}

std::optional<StandIn> make_stand_in(ReducedJpeg reduced, const std::string& path,
                                     const FileIdentity& identity,
                                     bool (*orient)(const std::string&, Picture&)) {
  StandIn stand_in;
  Picture& picture = stand_in.picture;
  // The picture's own pixel block is never touched before it goes.
  if (!make_picture_blocks(picture, reduced.width, reduced.height, 24)) return std::nullopt;
  replace_pixels(picture, std::move(reduced.rows), reduced.width, reduced.height);
  picture.image_loaded = 1;
  bool turned = false;
  if (orient != nullptr) {
    // The orientation is read before orient turns the picture. Values 5 to 8 swap the axes, so the
    // full size is given upright.
    const auto orientation = jpeg_orientation(read_jpeg_metadata(path));
    if (!orient(path, picture)) return std::nullopt;
    turned = orientation && *orientation >= 5;
  }
  stand_in.width = turned ? reduced.full_height : reduced.full_width;
  stand_in.height = turned ? reduced.full_width : reduced.full_height;
  // For example, a decode at 2 eighths gives a reduction of 0.25.
  stand_in.reduction = reduced.eighths / 8.0;
  stand_in.path = path;
  stand_in.identity = identity;
  // The stored size stays unturned, because serves compares it with the box through
  // reduced_eighths as the file stores it.
  stand_in.stored_width = reduced.full_width;
  stand_in.stored_height = reduced.full_height;
  stand_in.eighths = reduced.eighths;
  return stand_in;
}

PictureAhead& PictureAhead::operator=(PictureAhead&& other) noexcept {
  // Joins this object's own thread first. Assigning over a joinable std::thread would end the
  // program.
  stop();
  job_ = std::move(other.job_);
  thread_ = std::move(other.thread_);
  path_ = std::move(other.path_);
  identity_ = std::move(other.identity_);
  return *this;
}

void PictureAhead::start(const std::string& path, int box_width, int box_height) {
  const auto identity = identity_of(path);
  // If the same file is unchanged, nothing is done. If the file cannot be stat'ed, the old decode
  // is still stopped and nothing new starts.
  if (identity && path == path_ && identity == identity_) return;
  stop();
  if (!identity) return;
  path_ = path;
  identity_ = identity;
  job_ = std::make_unique<Job>();
  // The thread gets a raw Job pointer and its own copy of the path. stop always joins before job_
  // is reset, so the pointer never outlives the Job.
  thread_ = std::thread([job = job_.get(), path, box_width, box_height] {
    job->result = decode_reduced_jpeg(path, box_width, box_height, kMostBytesKept, job->stop);
    // The release store pairs with the acquire load in done(), so a caller that sees true also
    // sees the result.
    job->done.store(true, std::memory_order_release);
  });
}

std::optional<std::pair<ReducedJpeg, FileIdentity>> PictureAhead::take(const std::string& path,
                                                                       int box_width,
                                                                       int box_height) {
  // A request for any other file also ends the decode in progress.
  if (path != path_) {
    stop();
    return std::nullopt;
  }
  if (thread_.joinable()) thread_.join();
  std::optional<std::pair<ReducedJpeg, FileIdentity>> taken;
  std::optional<ReducedJpeg>& result = job_->result;
  // A result is taken only if the decode succeeded, the file is unchanged since start, and the
  // kept eighths cover what the box needs.
  if (result && identity_of(path) == identity_ &&
      reduced_eighths(result->full_width, result->full_height, box_width, box_height) <=
          result->eighths) {
    taken.emplace(std::move(*result), *identity_);
  }
  // Clears the job even after a successful take, so the same decode is never handed out twice.
  stop();
  return taken;
}

void PictureAhead::stop() {
  // The decode was given this flag, so raising it before the join lets a running decode end early.
  if (job_) job_->stop = true;
  if (thread_.joinable()) thread_.join();
  job_.reset();
  path_.clear();
  identity_.reset();
}

}  // namespace pv::app
