#pragma once
// Turning a photo upright as its camera's EXIF orientation says, with the
// rotate and flip edits.

#include <string>

namespace pv {

struct Picture;

// Turns and mirrors the picture from the way it is stored to the way EXIF
// orientation `orientation` (1 to 8) says it is seen. False when there was
// no memory to turn it: that has been reported and the picture is unchanged.
bool apply_orientation(Picture& picture, int orientation);

// Applies the EXIF orientation of the JPEG file `jpeg_path` to the picture
// loaded from it. A file without a valid orientation leaves the picture as
// it is, without a message. False only as apply_orientation is.
bool auto_orient(const std::string& jpeg_path, Picture& picture);

}  // namespace pv
