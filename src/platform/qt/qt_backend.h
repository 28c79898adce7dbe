#pragma once
// The backend that puts the layer's windows on a real screen with Qt 6
// Widgets. A program makes one QtBackend, then a Session on it, and runs its
// message loop as usual; the layer's waits pump Qt's events, so Qt input
// turns into the layer's messages.
//
// Qt types stay out of this header; widgets are only named for tests and
// tools that look at what is shown.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "platform/backend.h"

class QWidget;

namespace pv::win {

// The X screen's size in pixels, asked of the server straight away, for
// work that starts before Qt does; nothing without an X display or when Qt
// is told to use another platform.
std::optional<std::pair<int, int>> peek_screen_size();

class QtBackend : public Backend {
 public:
  // Uses the running QApplication, or makes one from the arguments, which
  // must outlive the backend (Qt keeps a reference to `argc`).
  QtBackend(int& argc, char** argv);
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  // Measured from the screen, the style and the application font. Change
  // them before the windows that use them are made; the widgets follow them.
  DisplayMetrics& configure() { return metrics_; }

  const DisplayMetrics& metrics() const override { return metrics_; }
  uint64_t now() const override;
  void wait(std::optional<uint64_t> deadline) override;
  void poll() override;
  int message_box(const MessageBoxRequest& request) override;

  void window_created(const Window& window) override;
  void window_changed(const Window& window, WindowChange change) override;
  void window_destroyed(HWND hwnd) override;
  void surface_updated(const Window& window, const RECT& rect) override;
  void menu_changed(const Menu& menu) override;
  void cursor_changed(HCURSOR cursor, int display_count) override;
  // Qt's menu bar keeps to one line.
  std::optional<int> menu_bar_width(const Menu& menu) const override;

  // The widget of a window: a top-level window's own, or a control's.
  QWidget* window_widget(HWND hwnd) const;
  // The widget that shows the client area: a program window's canvas, the
  // dialog itself, or the control.
  QWidget* client_widget(HWND hwnd) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  DisplayMetrics metrics_;
};

}  // namespace pv::win
