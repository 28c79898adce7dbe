// A program window: the menu bar built from the layer's menu, the canvas
// that shows the window's surface at exactly the client size, and the two
// scroll bars, all placed where the layer's geometry puts them.

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/qt/scroll_bar.h"
#include "platform/qt/top_level.h"
#include "platform/qt/views.h"
#include "platform/session.h"
#include "platform/win_constants.h"

namespace pv::win::qt {
namespace {

UINT held_keys(Qt::KeyboardModifiers modifiers) {
  return (modifiers.testFlag(Qt::ShiftModifier) ? MK_SHIFT : 0) |
         (modifiers.testFlag(Qt::ControlModifier) ? MK_CONTROL : 0);
}

// The keys a program window hears of; the others stay with Qt (menu
// shortcuts, Alt).
int virtual_key(int key) {
  switch (key) {
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_F11:
      return VK_F11;
    // '+' is also the '=' key's shifted character, so the key counts unshifted.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return VK_ADD;
    case Qt::Key_Minus:
      return VK_SUBTRACT;
    case Qt::Key_0:
    case Qt::Key_1:
    case Qt::Key_F:
      return key;
    default:
      return 0;
  }
}

// Shows the surface; the layer's painting has already happened in it.
class Canvas final : public QWidget {
 public:
  Canvas(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    const QRect area = event->rect();
    const Window* window = find_window(hwnd_);
    if (window == nullptr || window->surface.pixels.empty()) {
      painter.fillRect(area, Qt::black);
      return;
    }
    const Surface& surface = window->surface;
    // 0x00RRGGBB words are RGB32 pixels; the image borrows them.
    const QImage image(reinterpret_cast<const uchar*>(surface.pixels.data()), surface.width,
                       surface.height, surface.width * 4, QImage::Format_RGB32);
    if (!image.rect().contains(area)) {
      painter.fillRect(area, Qt::black);
    }
    painter.drawImage(area.topLeft(), image, area);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    input::mouse_move(hwnd_, POINT{at.x(), at.y()});
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      const QPoint at = event->position().toPoint();
      input::left_button_down(hwnd_, POINT{at.x(), at.y()});
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      const QPoint at = event->position().toPoint();
      input::left_button_up(hwnd_, POINT{at.x(), at.y()});
    }
  }
  void keyPressEvent(QKeyEvent* event) override {
    // With Alt a letter belongs to the menu bar.
    const int key = event->modifiers().testFlag(Qt::AltModifier) ? 0 : virtual_key(event->key());
    if (key == 0) {
      QWidget::keyPressEvent(event);
      return;
    }
    input::key_down(hwnd_, key, held_keys(event->modifiers()));
  }
  // A fine-grained wheel or touchpad adds up to whole notches first.
  void wheelEvent(QWheelEvent* event) override {
    const QPoint turned = event->angleDelta();
    wheel_delta_ += turned.y() != 0 ? turned.y() : turned.x();
    const int notches = wheel_delta_ / WHEEL_DELTA;
    if (notches != 0) {
      wheel_delta_ -= notches * WHEEL_DELTA;
      // A sideways wheel turns as the wheel does with Shift.
      const UINT held = held_keys(event->modifiers()) | (turned.y() == 0 ? MK_SHIFT : 0);
      input::wheel(hwnd_, notches * WHEEL_DELTA, held);
    }
    event->accept();
  }

 private:
  HWND hwnd_;
  int wheel_delta_ = 0;
};

// Titles after a separator in the bar sit at its right end, as a
// right-aligned title does; the keys still reach every title in order.
class RightAlignedTitles final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_DrawMenuBarSeparator) {
      return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

QStyle* right_aligned_titles() {
  static QPointer<RightAlignedTitles> style;
  if (style == nullptr) {
    style = new RightAlignedTitles;
    style->setParent(QApplication::instance());
  }
  return style;
}

// The mouse over the menu bar is over the window's non-client area.
class MenuBar final : public QMenuBar {
 public:
  MenuBar(HWND hwnd, QWidget* parent) : QMenuBar(parent), hwnd_(hwnd) {
    setStyle(right_aligned_titles());
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    input::mouse_move_nonclient(hwnd_, HTMENU);
    QMenuBar::mouseMoveEvent(event);
  }

 private:
  HWND hwnd_;
};

// The local files a drag carries, as the file system names them: each
// URL's path decoded to its bytes exactly, as a name need not be UTF-8; a
// path holding a NUL names no file and is left out.
std::vector<std::string> dropped_names(const QMimeData* data) {
  std::vector<std::string> names;
  if (data == nullptr) return names;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.isEmpty() && !path.contains('\0')) names.push_back(path.toStdString());
  }
  return names;
}

class ApplicationWidget;

// Tells a program window when the window manager has put its frame around
// it: no Qt event says so, and a window placed before that may have its
// frame off the screen.
class FrameWatcher final : public QAbstractNativeEventFilter {
 public:
  explicit FrameWatcher(ApplicationWidget* widget);
  ~FrameWatcher() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  FrameWatcher(const FrameWatcher&) = delete;
  FrameWatcher& operator=(const FrameWatcher&) = delete;
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  ApplicationWidget* widget_;
  xcb_atom_t frame_extents_ = XCB_ATOM_NONE;
};

class ApplicationWidget final : public TopLevelWidget {
 public:
  explicit ApplicationWidget(HWND hwnd) : TopLevelWidget(hwnd), frame_watcher_(this) {
    setAcceptDrops(true);
  }

  DisplayMetrics metrics;

  // The whole frame on the screen's available area, once the window
  // manager has framed the window: before that, a place asked for may put
  // the contents where the frame was meant to go.
  void keep_on_screen() {
    if (!isVisible() || isMinimized() || isFullScreen()) {
      return;
    }

    const QRect screen_area = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    if (screen_area.contains(frame)) {
      return;
    }
    move(std::max(screen_area.left(),
                  std::min(frame.left(), screen_area.right() + 1 - frame.width())),
         std::max(screen_area.top(),
                  std::min(frame.top(), screen_area.bottom() + 1 - frame.height())));
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (input::accepts_files(handle()) && !dropped_names(event->mimeData()).empty()) {
      event->acceptProposedAction();
    }
  }
  void dropEvent(QDropEvent* event) override {
    std::vector<std::string> names = dropped_names(event->mimeData());
    if (names.empty()) return;
    event->acceptProposedAction();
    input::drop_files(handle(), std::move(names));
  }

  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    keep_on_screen();
  }

 private:
  FrameWatcher frame_watcher_;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    keep_on_screen();
    if (own_resize(event->size())) {
      return;
    }
    const Window* window = find_window(handle());
    // A full-screen window has the screen's size, whatever the window system says.
    if (window == nullptr || window->iconic || window->full_screen) {
      return;
    }
    const Decoration around = decoration_of(*window, metrics);
    input::resize(handle(), event->size().width() + 2 * around.frame_x,
                  event->size().height() + 2 * around.frame_y + around.caption);
  }
};

FrameWatcher::FrameWatcher(ApplicationWidget* widget) : widget_(widget) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  static constexpr char kName[] = "_NET_FRAME_EXTENTS";
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (reply == nullptr) return;
  frame_extents_ = reply->atom;
  std::free(reply);
  QCoreApplication::instance()->installNativeEventFilter(this);
}

bool FrameWatcher::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
  const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
  if (change->atom != frame_extents_ || !widget_->testAttribute(Qt::WA_WState_Created) ||
      change->window != static_cast<xcb_window_t>(widget_->winId())) {
    return false;
  }
  // Once Qt has taken in the new frame from the same event.
  QTimer::singleShot(0, widget_, [widget = widget_] { widget->keep_on_screen(); });
  return false;
}

class ApplicationView final : public WidgetView {
 public:
  ApplicationView(const Window& window, const Backend& backend)
      : hwnd_(window.handle), backend_(backend), metrics_(backend.metrics()) {
    widget_ = new ApplicationWidget(hwnd_);
    widget_->metrics = metrics_;
    canvas_ = new Canvas(hwnd_, widget_);
    widget_->setFocusProxy(canvas_);
    const HWND hwnd = hwnd_;
    hbar_ = new ScrollBar(
        Qt::Horizontal, widget_,
        [hwnd](WPARAM code, int pos) { input::scroll_window(hwnd, SB_HORZ, code, pos); },
        [hwnd] {
          const Window* w = find_window(hwnd);
          return w == nullptr ? ScrollBarState{} : w->hscroll;
        });
    vbar_ = new ScrollBar(
        Qt::Vertical, widget_,
        [hwnd](WPARAM code, int pos) { input::scroll_window(hwnd, SB_VERT, code, pos); },
        [hwnd] {
          const Window* w = find_window(hwnd);
          return w == nullptr ? ScrollBarState{} : w->vscroll;
        });
    apply(window);
  }
  ~ApplicationView() override {
    for (QAction* action : actions_) {
      QObject::disconnect(action, nullptr, nullptr, nullptr);
    }
    if (widget_ != nullptr) {
      widget_->hide();
      widget_->deleteLater();
    }
  }

  QWidget* widget() const override { return widget_; }
  QWidget* client() const override { return canvas_; }

  void sync(const Window& window, WindowChange change) override {
    apply(window);
    if (change == WindowChange::Activation) {
      widget_->activate();
    }
  }

  void surface_updated(const RECT& rect) override {
    canvas_->update(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  }

  void menu_changed(const Menu& menu) override {
    if (menu.handle == menu_) {
      size_t next = 0;
      show_states(menu.items, next);
    }
  }

 private:
  void apply(const Window& window) {
    const QString title = QString::fromStdString(window.text);
    if (widget_->windowTitle() != title) {
      widget_->setWindowTitle(title);
    }
    if (!(window.menu == menu_)) {
      build_menu(window.menu);
    }
    if (window.icon != icon_) {
      show_icon(window.icon);
    }
    widget_->setEnabled(window.enabled);
    if (window.full_screen) {
      show_full_screen(window);
    } else if (!window.iconic) {
      if (widget_->isFullScreen()) {
        widget_->showNormal();
        // Once the window manager has taken the window out of full screen,
        // which it does after this event.
        QTimer::singleShot(0, widget_, [widget = widget_, place = windowed_] {
          if (widget != nullptr) widget->setGeometry(place);
        });
        if (menu_bar_ != nullptr) menu_bar_->show();
        placed_at_ = QPoint(window.rect.left, window.rect.top) +
                     widget_->screen()->availableGeometry().topLeft();
      }
      place(window);
    }
    widget_->show_as(window);
  }

  void place(const Window& window) {
    const Decoration around = decoration_of(window, metrics_);
    const QSize outer(window.rect.right - window.rect.left - 2 * around.frame_x,
                      window.rect.bottom - window.rect.top - 2 * around.frame_y - around.caption);
    // The layer's screen is the available area, without panels.
    const QRect screen = widget_->screen()->availableGeometry();
    const QPoint position = QPoint(window.rect.left, window.rect.top) + screen.topLeft();
    // Only the program moves the window here; a place the user chose stays,
    // as long as the whole frame stays on the screen.
    if (position != placed_at_) {
      placed_at_ = position;
      widget_->move(position);
    }
    widget_->keep_on_screen();
    const Menu* menu = find_menu(window.menu);
    const std::optional<int> bar = menu == nullptr ? std::nullopt : backend_.menu_bar_width(*menu);
    widget_->setMinimumWidth(bar.value_or(0));
    widget_->resize_to(outer);

    const int bar_width = window.vscroll.shown() ? metrics_.vscroll_width : 0;
    const int bar_height = window.hscroll.shown() ? metrics_.hscroll_height : 0;
    // The menu takes what the client area and bars leave: as many lines as
    // the layer counts for this width.
    const int menu_height = outer.height() - window.client_height - bar_height;
    if (menu_bar_ != nullptr) {
      menu_bar_->setGeometry(0, 0, outer.width(), menu_height);
    }
    canvas_->setGeometry(0, menu_height, window.client_width, window.client_height);
    vbar_->setGeometry(window.client_width, menu_height, bar_width, window.client_height);
    hbar_->setGeometry(0, menu_height + window.client_height, window.client_width, bar_height);
    vbar_->setVisible(window.vscroll.shown());
    hbar_->setVisible(window.hscroll.shown());
    vbar_->show_state(window.vscroll);
    hbar_->show_state(window.hscroll);
  }

  // The client area is the whole screen: no menu bar or scroll bars.
  void show_full_screen(const Window& window) {
    if (!widget_->isFullScreen()) {
      windowed_ = widget_->geometry();
      widget_->showFullScreen();
    }
    if (menu_bar_ != nullptr) menu_bar_->hide();
    canvas_->setGeometry(0, 0, window.client_width, window.client_height);
    vbar_->hide();
    hbar_->hide();
  }

  void show_icon(const IconTemplate* icon) {
    icon_ = icon;
    QIcon shown;
    if (icon != nullptr) {
      for (const std::vector<uint8_t>& image : icon->images) {
        QPixmap size;
        if (size.loadFromData(image.data(), static_cast<uint>(image.size()), "PNG")) {
          shown.addPixmap(size);
        }
      }
    }
    widget_->setWindowIcon(shown);
  }

  void build_menu(HMENU handle) {
    delete menu_bar_;
    menu_bar_ = nullptr;
    actions_.clear();
    menu_ = handle;
    const Menu* menu = find_menu(handle);
    if (menu == nullptr) {
      return;
    }
    menu_bar_ = new MenuBar(hwnd_, widget_);
    bool right_aligned = false;
    for (const MenuItem& item : menu->items) {
      if (item.right_aligned && !right_aligned) {
        right_aligned = true;
        menu_bar_->addSeparator();
      }
      if (item.kind == MenuItemKind::Popup) {
        add_items(menu_bar_->addMenu(QString::fromStdString(item.text)), item.items);
      } else if (item.kind == MenuItemKind::Command) {
        add_command(menu_bar_, item);
      }
    }
    size_t next = 0;
    show_states(menu->items, next);
    menu_bar_->show();
  }

  void add_items(QMenu* popup, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
      switch (item.kind) {
        case MenuItemKind::Separator:
          popup->addSeparator();
          break;
        case MenuItemKind::Popup:
          add_items(popup->addMenu(QString::fromStdString(item.text)), item.items);
          break;
        case MenuItemKind::Command:
          add_command(popup, item);
          break;
      }
    }
  }

  void add_command(QWidget* container, const MenuItem& item) {
    auto* action = new QAction(QString::fromStdString(item.text), container);
    action->setData(item.id);
    container->addAction(action);
    const HWND hwnd = hwnd_;
    const UINT id = item.id;
    QObject::connect(action, &QAction::triggered, action, [this, hwnd, id] {
      input::choose_menu_command(hwnd, id);
      // A checkable action has toggled itself; the layer's mark holds.
      if (const Menu* menu = find_menu(menu_)) {
        size_t next = 0;
        show_states(menu->items, next);
      }
    });
    actions_.push_back(action);
  }

  // Actions were made depth first over the command items, as walked here.
  void show_states(const std::vector<MenuItem>& items, size_t& next) {
    for (const MenuItem& item : items) {
      if (item.kind == MenuItemKind::Popup) {
        show_states(item.items, next);
      } else if (item.kind == MenuItemKind::Command && next < actions_.size()) {
        QAction* action = actions_[next++];
        const bool checked = (item.state & MF_CHECKED) != 0;
        // Only a checked item is checkable, so unchecked ones show no box.
        action->setCheckable(checked);
        action->setChecked(checked);
        action->setEnabled((item.state & (MF_GRAYED | MF_DISABLED)) == 0);
      }
    }
  }

  HWND hwnd_;
  const Backend& backend_;
  DisplayMetrics metrics_;
  QPointer<ApplicationWidget> widget_;
  Canvas* canvas_ = nullptr;
  ScrollBar* hbar_ = nullptr;
  ScrollBar* vbar_ = nullptr;
  MenuBar* menu_bar_ = nullptr;
  HMENU menu_;
  const IconTemplate* icon_ = nullptr;
  std::vector<QAction*> actions_;
  QPoint placed_at_{-1, -1};
  QRect windowed_;  // the contents' place before full screen
};

}  // namespace

int menu_bar_width(const Menu& menu) {
  // Measured once per set of titles; the font does not change meanwhile.
  static std::map<std::string, int> widths;
  std::string titles;
  for (const MenuItem& item : menu.items) {
    titles += item.text + '\n';
  }
  auto known = widths.find(titles);
  if (known != widths.end()) {
    return known->second;
  }
  QMenuBar probe;
  for (const MenuItem& item : menu.items) {
    probe.addAction(QString::fromStdString(item.text));
  }
  return widths[titles] = probe.sizeHint().width();
}

std::unique_ptr<WidgetView> make_application_view(const Window& window, const Backend& backend) {
  return std::make_unique<ApplicationView>(window, backend);
}

}  // namespace pv::win::qt
