#pragma once
// The Edit menu's commands: rotate, the two flips, resize, and the HSV and
// colour-balance dialogs, with what the main window does after each.

namespace pv::app {
class MainWindow;
}

namespace pv::shell {

void rotate_command(app::MainWindow& window);
void flip_horizontal_command(app::MainWindow& window);
void flip_vertical_command(app::MainWindow& window);
void resize_command(app::MainWindow& window);
void hsv_adjustment_command(app::MainWindow& window);
void color_balance_command(app::MainWindow& window);

}  // namespace pv::shell
