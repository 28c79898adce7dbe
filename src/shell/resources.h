#pragma once
// picvane's dialogs as data.

#include "platform/resources.h"
#include "platform/win_types.h"

namespace pv::shell {

win::DialogTemplate save_dialog_template();

// The program's own dialogs and the Open dialog; the main window adds the
// rest.
void add_dialogs(win::ResourceTable& resources);

}  // namespace pv::shell
