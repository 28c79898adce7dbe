#pragma once
// The Edit menu's commands: rotate, the two flips, resize, and the HSV and
// colour-balance dialogs, with what the main window does after each.

namespace pv::shell {

class MainWindow;

void plug_edit_commands(MainWindow& window);

}  // namespace pv::shell
