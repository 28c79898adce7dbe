#include "edit/orientation.h"

#include "edit/rotate.h"
#include "picture/jpeg_metadata.h"
#include "picture/picture.h"

namespace pv {
namespace {

// Each orientation as at most one quarter turn clockwise followed by
// mirrors, so a failed turn leaves the picture as it was.
struct Steps {
  bool turn;
  bool flip_left_right;
  bool flip_top_bottom;
};

constexpr Steps kSteps[9] = {
    {false, false, false},  // unused
    {false, false, false},  // 1: as stored
    {false, true, false},   // 2: mirrored left and right
    {false, true, true},    // 3: upside down
    {false, false, true},   // 4: mirrored top and bottom
    {true, true, false},    // 5: transposed
    {true, false, false},   // 6: a quarter turn clockwise
    {true, false, true},    // 7: transposed the other way
    {true, true, true},     // 8: a quarter turn anticlockwise
};

}  // namespace

bool apply_orientation(Picture& picture, int orientation) {
  if (orientation < 1 || orientation > 8) return true;
  const Steps& steps = kSteps[orientation];
  if (steps.turn && Rotate(picture) == 0) return false;
  if (steps.flip_left_right) Flip(picture, FlipDirection::LeftRight);
  if (steps.flip_top_bottom) Flip(picture, FlipDirection::TopBottom);
  return true;
}

bool auto_orient(const std::string& jpeg_path, Picture& picture) {
  const auto orientation = jpeg_orientation(read_jpeg_metadata(jpeg_path));
  return !orientation || apply_orientation(picture, *orientation);
}

}  // namespace pv
