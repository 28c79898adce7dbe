#pragma once
// The scenarios on the headless backend, as it is.

#include "platform/headless/headless_backend.h"

namespace pv::win::testing {

using TestBackend = HeadlessBackend;

}  // namespace pv::win::testing
