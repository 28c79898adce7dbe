/*
 * Look up the demo's Qt objects the way a user finds them: a menu action by the command id kept in
 * its data, a visible top-level widget by title, the first visible message box, and whether a
 * widget's native window is exposed. Each lookup returns nullptr when nothing matches, so callers
 * must check.
 */
#pragma once
// Finding the demo's widgets as a user finds them on the screen.

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>

#include "platform/win_types.h"

namespace pv::win::demo {

inline QAction* find_action(QWidget* top, UINT id) {
  for (QAction* action : top->findChildren<QAction*>()) {
    if (action->data().toUInt() == id) {
      return action;
    }
  }
  return nullptr;
}

inline QWidget* shown_window_titled(const QString& title) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowTitle() == title) {
      return widget;
    }
  }
  return nullptr;
}

inline QMessageBox* shown_message_box() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box != nullptr && box->isVisible()) {
      return box;
    }
  }
  return nullptr;
}

inline bool exposed(const QWidget* widget) {
  return widget->windowHandle() != nullptr && widget->windowHandle()->isExposed();
}

}  // namespace pv::win::demo
