#pragma once
// What program windows and dialogs share as Qt top-level widgets: closing,
// activation and minimising are reported to the layer, which decides.

#include <QCloseEvent>
#include <QEvent>
#include <QSize>
#include <QWidget>
#include <deque>

#include "platform/backend.h"
#include "platform/window_state.h"

namespace pv::win::qt {

class TopLevelWidget : public QWidget {
 public:
  explicit TopLevelWidget(HWND hwnd, Qt::WindowFlags flags = {});

  HWND handle() const { return hwnd_; }
  // Shows, hides, minimises and restores as the layer says.
  void show_as(const Window& window);
  // Resizes to the layer's size; the resize events that this causes, now or
  // later from the window system, are not taken for the user's.
  void resize_to(QSize size);
  void activate();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  // True when the event reports a size this widget asked for itself.
  bool own_resize(QSize size);

 private:
  HWND hwnd_;
  std::deque<QSize> requested_sizes_;
};

}  // namespace pv::win::qt
