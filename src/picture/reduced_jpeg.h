#pragma once
// A JPEG decoded smaller, only to be shown: libjpeg-turbo scales by M/8 in
// its inverse DCT, so a photo fitted to a screen at a quarter of its size
// costs a fraction of the whole decode and of its memory. It keeps its own
// library state and memory and never touches a run, the host or the
// current picture, so it may run on any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/block.h"

namespace pv {

struct ReducedJpeg {
  // Bottom-up rows of blue, green and red, padded_width(width) pixels each:
  // a 24-bit picture's pixel block.
  Block rows;
  int32_t width = 0;
  int32_t height = 0;
  int32_t full_width = 0;  // the picture's own size
  int32_t full_height = 0;
  int eighths = 8;  // the scale, eighths/8
};

// The smallest scale M/8 at which a `width` x `height` picture still covers
// its fit in `box_width` x `box_height`; 8 when it fits as it is.
int reduced_eighths(int32_t width, int32_t height, int box_width, int box_height);

// Decodes `path` at reduced_eighths for the box. Nothing when the picture
// fits the box as it is, when it is not a single-scan colour or grey JPEG
// the current picture would take whole, when the reduced rows would pass
// `max_bytes`, when the library warns or fails, or once `stop` is set.
std::optional<ReducedJpeg> decode_reduced_jpeg(const std::string& path, int box_width,
                                               int box_height, size_t max_bytes,
                                               const std::atomic<bool>& stop);

}  // namespace pv
