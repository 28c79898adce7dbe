// A program window: the menu bar built from the layer's menu, the canvas
// that shows the window's surface at exactly the client size, and the two
// scroll bars, all placed where the layer's geometry puts them.

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QUrl>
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

// Shows the surface; the layer's painting has already happened in it.
class Canvas final : public QWidget {
 public:
  Canvas(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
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

 private:
  HWND hwnd_;
};

// The mouse over the menu bar is over the window's non-client area.
class MenuBar final : public QMenuBar {
 public:
  MenuBar(HWND hwnd, QWidget* parent) : QMenuBar(parent), hwnd_(hwnd) {}

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    input::mouse_move_nonclient(hwnd_, HTMENU);
    QMenuBar::mouseMoveEvent(event);
  }

 private:
  HWND hwnd_;
};

// The local files a drag carries, as the file system names them.
std::vector<std::string> dropped_names(const QMimeData* data) {
  std::vector<std::string> names;
  if (data == nullptr) return names;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) names.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  return names;
}

class ApplicationWidget final : public TopLevelWidget {
 public:
  explicit ApplicationWidget(HWND hwnd) : TopLevelWidget(hwnd) { setAcceptDrops(true); }

  DisplayMetrics metrics;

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

  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (own_resize(event->size())) {
      return;
    }
    const Window* window = find_window(handle());
    if (window == nullptr || window->iconic) {
      return;
    }
    const Decoration around = decoration_of(*window, metrics);
    input::resize(handle(), event->size().width() + 2 * around.frame_x,
                  event->size().height() + 2 * around.frame_y + around.caption);
  }
};

class ApplicationView final : public View {
 public:
  ApplicationView(const Window& window, const DisplayMetrics& metrics)
      : hwnd_(window.handle), metrics_(metrics) {
    widget_ = new ApplicationWidget(hwnd_);
    widget_->metrics = metrics;
    canvas_ = new Canvas(hwnd_, widget_);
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
    widget_->setEnabled(window.enabled);
    if (!window.iconic) {
      place(window);
    }
    widget_->show_as(window);
  }

  void place(const Window& window) {
    const Decoration around = decoration_of(window, metrics_);
    const QSize outer(window.rect.right - window.rect.left - 2 * around.frame_x,
                      window.rect.bottom - window.rect.top - 2 * around.frame_y - around.caption);
    const QPoint position(window.rect.left, window.rect.top);
    // Only the program moves the window here; a place the user chose stays.
    if (position != placed_at_) {
      placed_at_ = position;
      widget_->move(position);
    }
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
    QMenuBar* right_bar = nullptr;
    for (const MenuItem& item : menu->items) {
      QMenuBar* bar = menu_bar_;
      // Qt has no right-aligned title: the Help popup sits in a bar of its
      // own in the top right corner.
      if (item.right_aligned) {
        if (right_bar == nullptr) {
          right_bar = new MenuBar(hwnd_, menu_bar_);
          menu_bar_->setCornerWidget(right_bar, Qt::TopRightCorner);
        }
        bar = right_bar;
      }
      if (item.kind == MenuItemKind::Popup) {
        add_items(bar->addMenu(QString::fromStdString(item.text)), item.items);
      } else if (item.kind == MenuItemKind::Command) {
        add_command(bar, item);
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
  DisplayMetrics metrics_;
  QPointer<ApplicationWidget> widget_;
  Canvas* canvas_ = nullptr;
  ScrollBar* hbar_ = nullptr;
  ScrollBar* vbar_ = nullptr;
  MenuBar* menu_bar_ = nullptr;
  HMENU menu_;
  std::vector<QAction*> actions_;
  QPoint placed_at_{-1, -1};
};

}  // namespace

std::unique_ptr<View> make_application_view(const Window& window, const DisplayMetrics& metrics) {
  return std::make_unique<ApplicationView>(window, metrics);
}

}  // namespace pv::win::qt
