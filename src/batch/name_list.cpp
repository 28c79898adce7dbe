/*
 * Holds the single name list shared by batch conversion and the slide show: a singly linked chain
 * with a tail pointer for appends, plus a count per name so a duplicate is refused without a scan.
 * Every removal goes through pop_name, which keeps the chain, the tail and the counts in step.
 */
#include "batch/name_list.h"

#include <cassert>

#include "batch/slide_show.h"

namespace pv {
namespace {

BatchWork work;

}  // namespace

BatchWork::~BatchWork() {
  // One entry at a time: a long chain must not unwind recursively.
  while (piclist)
    piclist = std::move(piclist->next);
}

BatchWork& batch() {
  return work;
}

void reset_batch() {
  sshow_end();
  work.SlideShow = 0;
  work.BatchCompress = 0;
  work.batch_redundant_ok = 0;
  work.current_file.clear();
}

bool compress_add_name(const std::string& name) {
  // operator[] starts a new name at 0.
  int& count = work.entries[name];
  if (count > 0 && work.batch_redundant_ok == 0) return false;
  ++count;
  auto entry = std::make_unique<slist>(slist{name, nullptr});
  slist* added = entry.get();
  if (work.picend != nullptr) {
    work.picend->next = std::move(entry);
  } else {
    work.piclist = std::move(entry);
  }
  work.picend = added;
  return true;
}

std::string get_name() {
  assert(work.piclist);
  return work.piclist->name;
}

std::string pop_name() {
  assert(work.piclist);
  std::unique_ptr<slist> first = std::move(work.piclist);
  work.piclist = std::move(first->next);
  // An emptied list clears picend so the next append starts at piclist again.
  if (!work.piclist) work.picend = nullptr;
  auto count = work.entries.find(first->name);
  // With two copies of a name in a show, one pop leaves a count of 1; the entry is erased when the
  // last copy leaves.
  if (--count->second == 0) work.entries.erase(count);
  return std::move(first->name);
}

void stop_on_left_click() {
  if (work.SlideShow != 0) {
    work.SlideShow = 0;
    sshow_end();
  }
  work.BatchCompress = 0;
}

}  // namespace pv
