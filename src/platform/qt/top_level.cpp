/*
 * A top-level widget tied to one layer handle: show_as follows the layer's visible and iconic
 * flags, resize_to records the sizes it asks for so that own_resize can tell them apart from the
 * user's, and closing, activation, minimising and restoring are passed to the layer's input calls.
 */
#include "platform/qt/top_level.h"

#include <algorithm>

#include "platform/input.h"
#include "platform/session.h"

namespace pv::win::qt {

TopLevelWidget::TopLevelWidget(HWND hwnd, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), hwnd_(hwnd) {}

// A hidden window wins over every other state, and each call is made only when Qt's state differs,
// so repeated syncs do not cause repeated show events.
void TopLevelWidget::show_as(const Window& window) {
  if (!window.visible) {
    hide();
  } else if (window.iconic) {
    if (!isMinimized()) {
      showMinimized();
    }
  } else if (isMinimized()) {
    showNormal();
  } else if (!isVisible()) {
    show();
  }
}

void TopLevelWidget::resize_to(QSize size) {
  if (size == this->size()) {
    return;
  }
  // A size equal to the current one is never recorded, since no resize would come back to confirm
  // it.
  requested_sizes_.push_back(size);
  resize(size);
}

void TopLevelWidget::activate() {
  if (isVisible() && !isActiveWindow()) {
    raise();
    activateWindow();
  }
}

bool TopLevelWidget::own_resize(QSize size) {
  // For example, after asking for 800x600 and then 640x480, confirming 640x480 drops both entries,
  // while a size never asked for returns false and counts as the user's.
  auto found = std::find(requested_sizes_.begin(), requested_sizes_.end(), size);
  if (found == requested_sizes_.end()) {
    return false;
  }
  // Sizes asked for before this one will not be confirmed any more.
  requested_sizes_.erase(requested_sizes_.begin(), found + 1);
  return true;
}

// The layer closes the window, or not, when the program has seen WM_CLOSE.
void TopLevelWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  input::close(hwnd_);
}

void TopLevelWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  const Window* window = find_window(hwnd_);
  if (window == nullptr) {
    return;
  }
  // A disabled window becoming active is not reported to the layer.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && window->enabled) {
    input::activate(hwnd_);
  } else if (event->type() == QEvent::WindowStateChange && isMinimized() != window->iconic) {
    if (isMinimized()) {
      input::minimise(hwnd_);
    } else {
      input::restore(hwnd_);
    }
  }
}

}  // namespace pv::win::qt
