#pragma once
// The records of one coding run, linked to their tables and given their
// services. Leaving the scope, by return or by a fatal error, releases every
// block, array and temporary file of the run.

#include "pipeline/records.h"

namespace pv {

class DecompressRun {
 public:
  DecompressRun();
  ~DecompressRun();
  DecompressRun(const DecompressRun&) = delete;
  DecompressRun& operator=(const DecompressRun&) = delete;

  decompress_info_struct cinfo{};
  decompress_methods_struct dc_methods{};
  external_methods_struct e_methods{};
};

class CompressRun {
 public:
  CompressRun();
  ~CompressRun();
  CompressRun(const CompressRun&) = delete;
  CompressRun& operator=(const CompressRun&) = delete;

  compress_info_struct cinfo{};
  compress_methods_struct c_methods{};
  external_methods_struct e_methods{};
};

}  // namespace pv
