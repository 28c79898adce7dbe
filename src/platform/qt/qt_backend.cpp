/*
 * Connects the layer to Qt: it uses or creates the QApplication, measures the display once from
 * the screen, the window manager, the style and the application font, and keeps one view for each
 * window handle it can show. Notices about windows, surfaces and menus reach the matching view
 * through that map, and a window without a view is passed over. Waiting and polling first delete
 * any widgets given to deleteLater, then run Qt's event loop, which is how Qt input turns into the
 * layer's messages. Cursor changes keep at most one override cursor of this backend on Qt's stack.
 */
#include "platform/qt/qt_backend.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/qt/views.h"
#include "platform/session.h"
#include "platform/win_api.h"

namespace pv::win {
namespace {

// Left, right, top and bottom, in the screen's pixels.
using FrameExtents = std::array<uint32_t, 4>;

// libxcb allocates its replies with malloc, so std::free is the right deleter for them.
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The 0 for only_if_exists creates the atom if it does not exist yet; a failed request gives
// XCB_ATOM_NONE rather than an error.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr));
  return reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : reply->atom;
}

// Up to `count` 32-bit values of a window's property.
std::vector<uint32_t> property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                               xcb_atom_t type, uint32_t count) {
  // Reads from offset 0 without deleting the property; the length is counted in 32-bit units, so a
  // count of 4 asks for four values.
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, name, type, 0, count), nullptr));
  // A property that is missing comes back with format 0, so it yields an empty vector just like a
  // property of the wrong format.
  if (reply == nullptr || reply->format != 32) {
    return {};
  }
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  // The value length is in bytes, so 16 bytes become four values.
  const int length = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<uint32_t>(values, values + length);
}

// What the window manager will put around a program window, as it estimates
// it for a window not yet shown; nothing off X11 or without a window manager
// that follows the desktop conventions.
std::optional<FrameExtents> window_manager_frame() {
  // The native interface is only asked for when Qt runs on the xcb platform; under any other
  // platform the estimate does not apply.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection =
      x11 == nullptr || QGuiApplication::platformName() != "xcb" ? nullptr : x11->connection();
  if (connection == nullptr) {
    return std::nullopt;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  // The window manager check property on the root is the desktop conventions' sign that a
  // compliant window manager is running; without it no frame estimate can be requested.
  if (property(connection, root, atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1)
          .empty()) {
    return std::nullopt;
  }
  // The probe gets a native window from winId but is never shown, and it is destroyed when the
  // function returns.
  QWidget probe;
  const auto window = static_cast<xcb_window_t>(probe.winId());
  const xcb_atom_t extents = atom(connection, "_NET_FRAME_EXTENTS");
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = window;
  request.type = atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  // The desktop conventions expect client messages for the window manager to go to the root window
  // with both substructure masks.
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(connection);
  QElapsedTimer waited;
  waited.start();
  // Polls every 5 ms for up to one second, blocking the caller, and returns as soon as the window
  // manager has set all four extents.
  while (waited.elapsed() < 1000) {
    const std::vector<uint32_t> values =
        property(connection, window, extents, XCB_ATOM_CARDINAL, 4);
    if (values.size() == 4) {
      return FrameExtents{values[0], values[1], values[2], values[3]};
    }
    QThread::msleep(5);
  }
  // After a timeout, frame and caption stay at zero in the metrics.
  return std::nullopt;
}

DisplayMetrics measure_display() {
  DisplayMetrics metrics;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen->availableGeometry();
  metrics.screen_width = area.width();
  metrics.screen_height = area.height();
  metrics.planes = 1;
  // A 32-bit screen shows 24 bits of colour.
  metrics.bits_per_pixel = std::min(screen->depth(), 24);
  // The window manager draws frames and captions outside the window; the
  // fitting counts them as frame and caption, in Qt's scaled pixels, rounded
  // up so that a window never comes out larger than counted.
  metrics.frame_width = metrics.frame_height = 0;
  metrics.caption_height = 0;
  // For example, extents of 4, 4, 30 and 4 at a pixel ratio of 2 give a frame of 2 by 2 and a
  // caption of ceil(30/2) - 2 = 13; the max with 0 covers a top frame thinner than the bottom.
  if (const std::optional<FrameExtents> frame = window_manager_frame()) {
    const double ratio = screen->devicePixelRatio();
    auto scaled = [ratio](uint32_t pixels) {
      return static_cast<int>(std::ceil(static_cast<double>(pixels) / ratio));
    };
    const auto [left, right, top, bottom] = *frame;
    // decoration_of counts frame_x on both sides, so the wider of the two side frames is used for
    // both.
    metrics.frame_width = scaled(std::max(left, right));
    metrics.frame_height = scaled(bottom);
    metrics.caption_height = std::max(0, scaled(top) - metrics.frame_height);
  }
  // The window manager draws one frame for every window, so the modal dialog frame is counted the
  // same as the sizing frame.
  metrics.dialog_frame_width = metrics.frame_width;
  metrics.dialog_frame_height = metrics.frame_height;
  // A bar with a single menu gives the height of one line of menus.
  QMenuBar probe;
  probe.addMenu("&File");
  metrics.menu_height = probe.sizeHint().height();
  metrics.vscroll_width = metrics.hscroll_height =
      QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QFontMetrics font(QApplication::font());
  // Dialog units come from the mean width of the 52 letters, rounded up, as
  // dialog templates were laid out for; the font's own average is narrower
  // and cuts button and label texts short.
  const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // For example, if the 52 letters advance 365 pixels, then (365 + 51) / 52 = 8, where plain
  // division would give 7.
  metrics.char_width = (font.horizontalAdvance(letters) + 51) / 52;
  metrics.char_height = font.height();
  return metrics;
}

// Icon bits that are not listed give no icon.
QMessageBox::Icon icon_of(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// MB_OK and any other button set give a lone Ok button.
QMessageBox::StandardButtons buttons_of(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
      return QMessageBox::Yes | QMessageBox::No;
    default:
      return QMessageBox::Ok;
  }
}

// exec returns the standard button that was pressed; any other value, Cancel included, is answered
// as IDCANCEL.
int answer_of(int pressed) {
  switch (pressed) {
    case QMessageBox::Ok:
      return IDOK;
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    default:
      return IDCANCEL;
  }
}

}  // namespace

// Holds the Qt-side state behind the header. The views are keyed by the handle's WORD value and
// owned here, so erasing an entry destroys its view.
struct QtBackend::State {
  std::unique_ptr<QApplication> owned_application;
  QElapsedTimer clock;
  std::unordered_map<WORD, std::unique_ptr<qt::WidgetView>> views;
  std::optional<Qt::CursorShape> override_cursor;

  // An unknown handle gives null, which every caller checks.
  qt::WidgetView* view(HWND hwnd) const {
    auto found = views.find(hwnd.value);
    return found == views.end() ? nullptr : found->second.get();
  }
};

// Opens a separate X connection of its own, so it works before any QApplication exists. An unset
// QT_QPA_PLATFORM is treated as xcb.
std::optional<std::pair<int, int>> peek_screen_size() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && std::string_view(platform) != "xcb") return std::nullopt;
  int number = 0;
  // xcb_connect returns a connection object even when it fails, which is why the error is checked
  // and xcb_disconnect runs in every case.
  xcb_connection_t* connection = xcb_connect(nullptr, &number);
  std::optional<std::pair<int, int>> size;
  if (xcb_connection_has_error(connection) == 0) {
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // number is the screen that the display name picks out; the root iterator is moved forward to
    // it, and an index past the last screen leaves no size.
    for (int k = 0; k < number && screen.rem > 0; ++k)
      xcb_screen_next(&screen);
    if (screen.rem > 0) size.emplace(screen.data->width_in_pixels, screen.data->height_in_pixels);
  }
  xcb_disconnect(connection);
  return size;
}

// A QApplication is made only if none is running, so an application made elsewhere is used and not
// owned. The metrics are measured after that because they need the screen, the style and the font.
QtBackend::QtBackend(int& argc, char** argv) : state_(std::make_unique<State>()) {
  if (QApplication::instance() == nullptr) {
    state_->owned_application = std::make_unique<QApplication>(argc, argv);
  }
  state_->clock.start();
  metrics_ = measure_display();
}

// A view's destructor can hand its widget to deleteLater, so the deferred deletes are sent right
// after the views are cleared, while the application that State may own still exists.
QtBackend::~QtBackend() {
  if (state_->override_cursor) {
    QGuiApplication::restoreOverrideCursor();
  }
  state_->views.clear();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Milliseconds since the backend was constructed; deadlines passed to wait use the same clock.
uint64_t QtBackend::now() const {
  return static_cast<uint64_t>(state_->clock.elapsed());
}

// Blocks in Qt until an event arrives or a precise timer marks the
// deadline; the layer asks again if what arrived was not for it.
void QtBackend::wait(std::optional<uint64_t> deadline) {
  // Widgets of destroyed views are deleted before new events can reach them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTimer wake;
  if (deadline) {
    const uint64_t current = now();
    // When the deadline has already passed, pending events are processed without blocking.
    if (*deadline <= current) {
      QCoreApplication::processEvents();
      return;
    }
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    // QTimer takes an int, so the wait is clamped to INT_MAX ms; for example, a deadline of 5000
    // at a time of 4200 arms 800 ms.
    wake.start(static_cast<int>(std::min<uint64_t>(*deadline - current, INT_MAX)));
  }
  // WaitForMoreEvents blocks until something arrives, and the firing timer counts as an event, so
  // the call returns by the deadline; without a deadline it waits for any event.
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A non-blocking pass over pending events, with the same flush of deferred deletes as wait.
void QtBackend::poll() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

int QtBackend::message_box(const MessageBoxRequest& request) {
  // A disabled owner would disable the box along with it.
  QWidget* owner = window_widget(request.owner);
  if (owner != nullptr && !owner->isEnabled()) {
    owner = nullptr;
  }
  QMessageBox box(icon_of(request.type), QString::fromStdString(request.caption),
                  QString::fromStdString(request.text), buttons_of(request.type), owner);
  // exec runs a nested modal loop and returns the button pressed, which is then mapped to the
  // layer's answer code.
  return answer_of(box.exec());
}

// A dialog gets a view even when its owner has none. Any other window that is not an application
// window becomes a control only if its parent has a view, and then lives in the parent's client
// widget. An application window gets a view only when it has no parent.
void QtBackend::window_created(const Window& window) {
  std::unique_ptr<qt::WidgetView> view;
  if (window.kind == WindowKind::Dialog) {
    view = qt::make_dialog_view(window, metrics_, state_->view(window.owner));
  } else if (window.kind != WindowKind::Application) {
    if (const qt::WidgetView* parent = state_->view(window.parent)) {
      view = qt::make_control_view(window, parent->client());
    }
  } else if (!window.parent) {
    view = qt::make_application_view(window, *this);
  }
  if (view != nullptr) {
    // A view already stored under the same handle value is replaced and destroyed.
    state_->views[window.handle.value] = std::move(view);
  }
}

void QtBackend::window_changed(const Window& window, WindowChange change) {
  if (qt::WidgetView* view = state_->view(window.handle)) {
    view->sync(window, change);
  }
}

void QtBackend::window_destroyed(HWND hwnd) {
  state_->views.erase(hwnd.value);
}

void QtBackend::surface_updated(const Window& window, const RECT& rect) {
  if (qt::WidgetView* view = state_->view(window.handle)) {
    view->surface_updated(rect);
  }
}

void QtBackend::menu_changed(const Menu& menu) {
  // Every view is told about every menu change and decides for itself whether the menu is its own.
  for (auto& [key, view] : state_->views) {
    view->menu_changed(menu);
  }
}

// A negative display count hides the pointer, and the stock wait cursor becomes Qt's wait cursor;
// any other cursor clears the override and leaves the widgets' own cursors.
void QtBackend::cursor_changed(HCURSOR cursor, int display_count) {
  std::optional<Qt::CursorShape> shape;
  if (display_count < 0) {
    shape = Qt::BlankCursor;
  } else if (cursor == LoadCursor(HINSTANCE{}, IDC_WAIT)) {
    shape = Qt::WaitCursor;
  }
  // Setting the same shape again would push a second entry onto Qt's stack, so an unchanged shape
  // returns here.
  if (shape == state_->override_cursor) {
    return;
  }
  // Qt's override cursors stack; keep at most one of ours on it.
  if (state_->override_cursor) {
    QGuiApplication::restoreOverrideCursor();
  }
  if (shape) {
    QGuiApplication::setOverrideCursor(QCursor(*shape));
  }
  state_->override_cursor = shape;
}

std::optional<int> QtBackend::menu_bar_width(const Menu& menu) const {
  // A bar as wide as the programs' one-line estimate, so that a refit never
  // swings between two heights.
  return std::max(qt::menu_bar_width(menu), kOneMenuLineCharacters * metrics_.char_width);
}

// Null for a handle that has no view.
QWidget* QtBackend::window_widget(HWND hwnd) const {
  const qt::WidgetView* view = state_->view(hwnd);
  return view == nullptr ? nullptr : view->widget();
}

QWidget* QtBackend::client_widget(HWND hwnd) const {
  const qt::WidgetView* view = state_->view(hwnd);
  return view == nullptr ? nullptr : view->client();
}

}  // namespace pv::win
