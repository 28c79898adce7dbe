#pragma once
// The slide show's use of the name list, without its window: the main
// window's timer 1 asks for the next slide and loads it as the Open command
// does. A tick: KillTimer(1); next_slide(); none: the show is over (the last
// picture stays); else FileName and FileFormat from the slide, and while
// SlideShow is set, load it, keep the name and arm the timer for
// kNextSlideDelay if SlideShow is still set.

#include <cstdint>
#include <optional>
#include <string>

namespace pv {

inline constexpr int kSlideShowTimer = 1;
inline constexpr uint32_t kFirstSlideDelay = 500;  // ms after the dialog closes
inline constexpr uint32_t kNextSlideDelay = 5000;  // ms after a picture has loaded

// The next name, or the empty text when the list is empty. With
// sshow_looping set the name goes back to the end of the list.
std::string sshow_getone();
// Pops and frees every entry of the list.
void sshow_end();

struct Slide {
  std::string name;
  char format;  // the letter of its extension's format; 0 for none
};

// Steps 2 to 4 of a tick: the next slide, or none once the list is empty,
// which also clears SlideShow.
std::optional<Slide> next_slide();

// Batch Conversion, before its dialog: the dialog is for conversion. A running
// show ends and its names leave the list, so the batch converts only what
// the user chooses now.
void begin_batch_conversion();
// Slideshow, before its dialog: the dialog is for display, and the same
// file may be chosen more than once.
void begin_slide_show();

}  // namespace pv
