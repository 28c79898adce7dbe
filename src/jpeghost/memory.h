#pragma once
// The run's memory manager: small and medium blocks, sample arrays, and big
// whole-image arrays that may be kept partly in a temporary file. Everything
// it hands out belongs to the run and goes with one free_all.

#include "core/records.h"

namespace pv {

// Installs the memory services into the record and starts the run's budget.
// A run with two records calls it on both; they share one set of blocks.
void jselmemmgr(external_methods_ptr emethods);

// Module state that points into the run's memory or records is put back by
// `reset` when the run's memory goes, on every path out of the run, so no
// pointer outlives the run.
void reset_at_run_end(void (*reset)());

}  // namespace pv
