/*
 * Feeds the slide show names from the front of the name list and sets the list's duplicate rule
 * before each batch dialog.
 */
#include "batch/slide_show.h"

#include "batch/name_list.h"
#include "core/options.h"
#include "core/picture_format.h"

namespace pv {

std::string sshow_getone() {
  if (!batch().piclist) return {};
  std::string name = pop_name();
  // The pop has just lowered its count, so the name goes back even while duplicates are refused; a
  // looping show never empties the list and runs until stopped.
  if (options().sshow_looping != 0) compress_add_name(name);
  return name;
}

void sshow_end() {
  while (batch().piclist)
    pop_name();
}

std::optional<Slide> next_slide() {
  std::string name = sshow_getone();
  if (name.empty()) {
    batch().SlideShow = 0;
    return std::nullopt;
  }
  const auto format = format_of_extension(name);
  return Slide{std::move(name), format ? letter_of(*format) : '\0'};
}

void begin_batch_conversion() {
  BatchWork& work = batch();
  if (work.SlideShow != 0) sshow_end();
  work.SlideShow = 0;
  work.batch_redundant_ok = 0;
}

void begin_slide_show() {
  batch().SlideShow = 1;
  batch().batch_redundant_ok = 1;
}

}  // namespace pv
