#pragma once
// The programs' icon resource "picvane": the icon that data/icons installs,
// at each of its sizes.

#include "platform/resources.h"

namespace pv::app {

win::IconTemplate program_icon();

}  // namespace pv::app
