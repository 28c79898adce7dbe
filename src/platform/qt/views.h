#pragma once
// How the Qt backend shows each kind of layer window. A view copies the
// layer's state into its widgets whenever the layer reports a change, and
// turns what the user does to them into platform/input.h calls; it keeps no
// state of its own that the layer also keeps.

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/backend.h"
#include "platform/window_state.h"

namespace pv::win::qt {

// The base of the Qt widgets that show one layer window.
class WidgetView {
 public:
  virtual ~WidgetView() = default;

  // The top-level widget, or a control's widget.
  virtual QWidget* widget() const = 0;
  // Where child controls go and what shows the client area.
  virtual QWidget* client() const { return widget(); }
  virtual void sync(const Window& window, WindowChange change) = 0;
  virtual void surface_updated(const RECT&) {}
  virtual void menu_changed(const Menu&) {}
};

// Frame and caption that the layer counts around a top-level window's
// contents; zero with the measures of a real screen, whose window manager
// draws its own.
struct Decoration {
  int frame_x = 0;
  int frame_y = 0;
  int caption = 0;
};
Decoration decoration_of(const Window& window, const DisplayMetrics& metrics);

// What a program window's menu bar needs on one line.
int menu_bar_width(const Menu& menu);

// The backend gives the measures and the menu bar's width.
std::unique_ptr<WidgetView> make_application_view(const Window& window, const Backend& backend);
// `owner` is the owner's view, if it has one.
std::unique_ptr<WidgetView> make_dialog_view(const Window& window, const DisplayMetrics& metrics,
                                             const WidgetView* owner);
std::unique_ptr<WidgetView> make_control_view(const Window& window, QWidget* parent);

// Where a top-level window goes on the screen. A window owned by a program
// window keeps its offset from the owner's client area, wherever the user
// has moved the owner.
QPoint screen_position(const Window& window, const DisplayMetrics& metrics,
                       const WidgetView* owner);

}  // namespace pv::win::qt
