#pragma once
// Quarter turns and mirror images of the current picture.

namespace pv {

struct Picture;

extern const char* const kNotEnoughMemoryToRotate;

// Turns the picture a quarter turn clockwise into a new pixel block and
// updates its sizes, header and index header. Returns 0 when there was no
// memory for the new block; that is reported and the picture is unchanged.
int Rotate(Picture& picture);

enum class FlipDirection { LeftRight, TopBottom };

// Mirrors the picture in place. Padding columns are not touched.
void Flip(Picture& picture, FlipDirection direction);

}  // namespace pv
