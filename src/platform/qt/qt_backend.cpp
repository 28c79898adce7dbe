#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <unordered_map>

#include "platform/qt/views.h"
#include "platform/session.h"
#include "platform/win_api.h"

namespace pv::win {
namespace {

DisplayMetrics measure_display() {
  DisplayMetrics metrics;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen->availableGeometry();
  metrics.screen_width = area.width();
  metrics.screen_height = area.height();
  metrics.planes = 1;
  // A 32-bit screen shows 24 bits of colour.
  metrics.bits_per_pixel = std::min(screen->depth(), 24);
  // The window manager draws frames and captions outside the window.
  metrics.frame_width = metrics.frame_height = 0;
  metrics.dialog_frame_width = metrics.dialog_frame_height = 0;
  metrics.caption_height = 0;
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
  metrics.char_width = (font.horizontalAdvance(letters) + 51) / 52;
  metrics.char_height = font.height();
  return metrics;
}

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

struct QtBackend::State {
  std::unique_ptr<QApplication> owned_application;
  QElapsedTimer clock;
  std::unordered_map<WORD, std::unique_ptr<qt::View>> views;
  std::optional<Qt::CursorShape> override_cursor;

  qt::View* view(HWND hwnd) const {
    auto found = views.find(hwnd.value);
    return found == views.end() ? nullptr : found->second.get();
  }
};

QtBackend::QtBackend(int& argc, char** argv) : state_(std::make_unique<State>()) {
  if (QApplication::instance() == nullptr) {
    state_->owned_application = std::make_unique<QApplication>(argc, argv);
  }
  state_->clock.start();
  metrics_ = measure_display();
}

QtBackend::~QtBackend() {
  if (state_->override_cursor) {
    QGuiApplication::restoreOverrideCursor();
  }
  state_->views.clear();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

uint64_t QtBackend::now() const {
  return static_cast<uint64_t>(state_->clock.elapsed());
}

// Blocks in Qt until an event arrives or a precise timer marks the
// deadline; the layer asks again if what arrived was not for it.
void QtBackend::wait(std::optional<uint64_t> deadline) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTimer wake;
  if (deadline) {
    const uint64_t current = now();
    if (*deadline <= current) {
      QCoreApplication::processEvents();
      return;
    }
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(static_cast<int>(std::min<uint64_t>(*deadline - current, INT_MAX)));
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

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
  return answer_of(box.exec());
}

void QtBackend::window_created(const Window& window) {
  std::unique_ptr<qt::View> view;
  if (window.kind == WindowKind::Dialog) {
    view = qt::make_dialog_view(window, metrics_, state_->view(window.owner));
  } else if (window.kind != WindowKind::Application) {
    if (const qt::View* parent = state_->view(window.parent)) {
      view = qt::make_control_view(window, parent->client());
    }
  } else if (!window.parent) {
    view = qt::make_application_view(window, metrics_);
  }
  if (view != nullptr) {
    state_->views[window.handle.value] = std::move(view);
  }
}

void QtBackend::window_changed(const Window& window, WindowChange change) {
  if (qt::View* view = state_->view(window.handle)) {
    view->sync(window, change);
  }
}

void QtBackend::window_destroyed(HWND hwnd) {
  state_->views.erase(hwnd.value);
}

void QtBackend::surface_updated(const Window& window, const RECT& rect) {
  if (qt::View* view = state_->view(window.handle)) {
    view->surface_updated(rect);
  }
}

void QtBackend::menu_changed(const Menu& menu) {
  for (auto& [key, view] : state_->views) {
    view->menu_changed(menu);
  }
}

void QtBackend::cursor_changed(HCURSOR cursor, int display_count) {
  std::optional<Qt::CursorShape> shape;
  if (display_count < 0) {
    shape = Qt::BlankCursor;
  } else if (cursor == LoadCursor(HINSTANCE{}, IDC_WAIT)) {
    shape = Qt::WaitCursor;
  }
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

QWidget* QtBackend::window_widget(HWND hwnd) const {
  const qt::View* view = state_->view(hwnd);
  return view == nullptr ? nullptr : view->widget();
}

QWidget* QtBackend::client_widget(HWND hwnd) const {
  const qt::View* view = state_->view(hwnd);
  return view == nullptr ? nullptr : view->client();
}

}  // namespace pv::win
