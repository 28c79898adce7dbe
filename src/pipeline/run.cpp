/*
 * Ties each run's info record to its own method table and external services. The destructor hands
 * back everything allocated through those services.
 */
#include "pipeline/run.h"

#include "jpeghost/errors.h"
#include "jpeghost/memory.h"

namespace pv {

DecompressRun::DecompressRun() {
  cinfo.methods = &dc_methods;
  cinfo.emethods = &e_methods;
  jselerror(&e_methods);
  jselmemmgr(&e_methods);
}

DecompressRun::~DecompressRun() {
  e_methods.free_all(&e_methods);
}

CompressRun::CompressRun() {
  cinfo.methods = &c_methods;
  cinfo.emethods = &e_methods;
  jselerror(&e_methods);
  jselmemmgr(&e_methods);
}

CompressRun::~CompressRun() {
  e_methods.free_all(&e_methods);
}

}  // namespace pv
