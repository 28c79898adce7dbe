#include "app/picture_ahead.h"

#include <utility>

#include "picture/jpeg_metadata.h"

namespace pv::app {

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino, status.st_size,
                      int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec};
}

bool StandIn::serves(const std::string& file, int box_w, int box_h) const {
  return file == path && box_w == box_width && box_h == box_height && identity_of(file) == identity;
}

std::optional<StandIn> make_stand_in(ReducedJpeg reduced, const std::string& path,
                                     const FileIdentity& identity, int box_width, int box_height,
                                     bool (*orient)(const std::string&, Picture&)) {
  StandIn stand_in;
  Picture& picture = stand_in.picture;
  // The picture's own pixel block is never touched before it goes.
  if (!make_picture_blocks(picture, reduced.width, reduced.height, 24)) return std::nullopt;
  replace_pixels(picture, std::move(reduced.rows), reduced.width, reduced.height);
  picture.image_loaded = 1;
  bool turned = false;
  if (orient != nullptr) {
    const auto orientation = jpeg_orientation(read_jpeg_metadata(path));
    if (!orient(path, picture)) return std::nullopt;
    turned = orientation && *orientation >= 5;
  }
  stand_in.width = turned ? reduced.full_height : reduced.full_width;
  stand_in.height = turned ? reduced.full_width : reduced.full_height;
  stand_in.reduction = reduced.eighths / 8.0;
  stand_in.path = path;
  stand_in.identity = identity;
  stand_in.box_width = box_width;
  stand_in.box_height = box_height;
  return stand_in;
}

void PictureAhead::start(const std::string& path, int box_width, int box_height) {
  const auto identity = identity_of(path);
  if (path == path_ && box_width == box_width_ && box_height == box_height_ &&
      identity == identity_ && identity) {
    return;
  }
  stop();
  if (!identity) return;
  path_ = path;
  identity_ = identity;
  box_width_ = box_width;
  box_height_ = box_height;
  stop_ = false;
  thread_ = std::thread([this, path, box_width, box_height] {
    result_ = decode_reduced_jpeg(path, box_width, box_height, kMostBytesKept, stop_);
  });
}

std::optional<std::pair<ReducedJpeg, FileIdentity>> PictureAhead::take(const std::string& path,
                                                                       int box_width,
                                                                       int box_height) {
  if (path != path_ || box_width != box_width_ || box_height != box_height_) {
    stop();
    return std::nullopt;
  }
  if (thread_.joinable()) thread_.join();
  std::optional<std::pair<ReducedJpeg, FileIdentity>> taken;
  if (result_ && identity_ && identity_of(path) == identity_) {
    taken.emplace(std::move(*result_), *identity_);
  }
  result_.reset();
  path_.clear();
  identity_.reset();
  return taken;
}

void PictureAhead::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  result_.reset();
  path_.clear();
  identity_.reset();
}

}  // namespace pv::app
