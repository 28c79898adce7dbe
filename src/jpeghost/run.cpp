/*
 * Each run type points its records at its own method tables, then installs the error handler
 * before the memory manager on every external-methods record; each destructor releases the run's
 * memory through free_all.
 */
#include "jpeghost/run.h"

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

CouplingRun::CouplingRun() {
  cinfo.methods = &c_methods;
  cinfo.emethods = &c_emethods;
  dinfo.methods = &d_methods;
  dinfo.emethods = &d_emethods;
  jselerror(&c_emethods);
  // The reader-side record gets its memory manager first, and the destructor calls free_all only
  // through c_emethods.
  jselmemmgr(&c_emethods);
  jselerror(&d_emethods);
  jselmemmgr(&d_emethods);
}

CouplingRun::~CouplingRun() {
  c_emethods.free_all(&c_emethods);
}

}  // namespace pv
