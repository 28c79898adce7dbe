#pragma once
// A conversion's target, written under a temporary name in its directory
// and renamed over the target only once complete: a run that fails leaves
// an older file of that name as it was and no partial file behind.

#include <cstdio>
#include <string>

namespace pv {

class TargetFile {
 public:
  // Creates the temporary file; stream() is null when that fails.
  explicit TargetFile(std::string target);
  // Removes the temporary file unless commit() put it in place.
  ~TargetFile();
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  FILE* stream() const { return stream_; }
  // Closes the stream and renames the file over the target; false (the
  // temporary file removed) when either fails.
  bool commit();

 private:
  void discard();

  std::string target_;
  std::string temp_name_;
  FILE* stream_ = nullptr;
};

}  // namespace pv
