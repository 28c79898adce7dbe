#pragma once
// Nearest-neighbour resizing of the current picture, and the reading of the
// sizes the user types for it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace pv {

struct Picture;

extern const char* const kInvalidWidthOrHeight;  // shown with the caption "Picvane"
extern const char* const kInsufficientMemoryToResize;

// The characters of a size field that are read.
constexpr size_t kSizeFieldLength = 4;

// A size as typed into a field: its first four characters read as a decimal
// number. Empty when the text gives no size: nothing, no number, zero, or a
// minus sign.
std::optional<uint16_t> read_size_field(std::string_view text);

// Scales the picture to new_width x new_height (each at least 1) by sampling
// the nearest pixels, with sizes, header and index header updated. False
// when there is no memory; that is reported and the picture is unchanged.
bool Resize(Picture& picture, uint16_t new_width, uint16_t new_height);

}  // namespace pv
