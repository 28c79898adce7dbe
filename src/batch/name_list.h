#pragma once
// The name list: files chosen in the batch dialog, waiting to be converted
// or shown. Both the batch conversion and the slide show take names from its
// front; the slide show may put them back at the end.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace pv {

struct slist {
  std::string name;
  std::unique_ptr<slist> next;
};

struct BatchWork {
  BatchWork() = default;
  ~BatchWork();
  BatchWork(const BatchWork&) = delete;
  BatchWork& operator=(const BatchWork&) = delete;

  std::unique_ptr<slist> piclist;  // first entry, null when the list is empty
  slist* picend = nullptr;         // last entry
  // How often each name stands in the list, so a duplicate is found at once.
  std::unordered_map<std::string, int> entries;

  int16_t SlideShow = 0;           // a slide show is running; the dialog's display mode
  int16_t BatchCompress = 0;       // cleared by a click: the rest of a batch is dropped
  int16_t batch_redundant_ok = 0;  // 1: a name may stand in the list more than once
  std::string current_file;        // the file being converted, for the caption
  int system_error = 0;            // errno of the call that ended the last conversion, 0 if none
};

BatchWork& batch();
// Empties the list and clears the flags, as at program start.
void reset_batch();

// Appends `name`; false (nothing added) for a name already in the list
// while batch_redundant_ok is 0.
bool compress_add_name(const std::string& name);
// The first name; the list must not be empty.
std::string get_name();
// Takes the first name off the list; the list must not be empty.
std::string pop_name();

// A left click in the main window, also during a run: stops a slide show
// (emptying the list) and a batch conversion.
void stop_on_left_click();

}  // namespace pv
