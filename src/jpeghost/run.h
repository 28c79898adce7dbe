#pragma once
// The records of one coding run, linked to their tables and given their
// services. Leaving the scope, by return or by a fatal error, releases every
// block, array and temporary file of the run.

#include "core/records.h"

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

// A run that couples a reader to a writer: both records share one memory
// manager, set up on the reader side first.
class CouplingRun {
 public:
  CouplingRun();
  ~CouplingRun();
  CouplingRun(const CouplingRun&) = delete;
  CouplingRun& operator=(const CouplingRun&) = delete;

  compress_info_struct cinfo{};
  compress_methods_struct c_methods{};
  external_methods_struct c_emethods{};
  decompress_info_struct dinfo{};
  decompress_methods_struct d_methods{};
  external_methods_struct d_emethods{};
};

}  // namespace pv
