/*
 * Builds the "picvane" icon template by copying the bytes of each image in icon_images::all into
 * it, in order.
 */
#include "app/program_icon.h"

#include "app/icon_images.h"

namespace pv::app {

win::IconTemplate program_icon() {
  win::IconTemplate icon{"picvane", {}};
  for (const std::span<const uint8_t> image : icon_images::all) {
    icon.images.emplace_back(image.begin(), image.end());
  }
  return icon;
}

}  // namespace pv::app
