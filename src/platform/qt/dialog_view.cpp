// A dialog: a top-level window over its owner whose controls are placed by
// the layer in dialog units. Enter and Escape go to the layer as the
// dialog's keys; the tab order is the controls' order in the template,
// which is the order they are made in.

#include <QKeyEvent>
#include <QPushButton>
#include <QWindow>

#include "platform/input.h"
#include "platform/qt/top_level.h"
#include "platform/qt/views.h"
#include "platform/session.h"
#include "platform/win_constants.h"

namespace pv::win::qt {
namespace {

class DialogWidget final : public TopLevelWidget {
 public:
  explicit DialogWidget(HWND hwnd) : TopLevelWidget(hwnd, Qt::Dialog) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // A push button with the focus is the default one for the moment.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
          button->click();
        } else {
          input::press_enter(handle());
        }
        return;
      case Qt::Key_Escape:
        input::press_escape(handle());
        return;
      default:
        // Alt and a label's marked letter, which no button took first.
        if (event->modifiers().testFlag(Qt::AltModifier) && event->key() >= Qt::Key_0 &&
            event->key() <= Qt::Key_Z &&
            input::access_key(handle(), static_cast<char>(event->key()))) {
          return;
        }
        QWidget::keyPressEvent(event);
    }
  }
};

class DialogView final : public WidgetView {
 public:
  DialogView(const Window& window, const DisplayMetrics& metrics, const WidgetView* owner)
      : metrics_(metrics) {
    widget_ = new DialogWidget(window.handle);
    if (owner != nullptr && owner->widget()->windowHandle() != nullptr) {
      widget_->winId();
      widget_->windowHandle()->setTransientParent(owner->widget()->windowHandle());
    }
    widget_->move(screen_position(window, metrics_, owner));
    apply(window);
  }
  ~DialogView() override {
    if (widget_ != nullptr) {
      widget_->hide();
      widget_->deleteLater();
    }
  }

  QWidget* widget() const override { return widget_; }

  void sync(const Window& window, WindowChange change) override {
    apply(window);
    if (change == WindowChange::Activation) {
      widget_->activate();
    }
  }

 private:
  void apply(const Window& window) {
    widget_->setWindowTitle(QString::fromStdString(window.text));
    const Decoration around = decoration_of(window, metrics_);
    widget_->setFixedSize(
        window.rect.right - window.rect.left - 2 * around.frame_x,
        window.rect.bottom - window.rect.top - 2 * around.frame_y - around.caption);
    widget_->setEnabled(window.enabled);
    widget_->show_as(window);
  }

  DisplayMetrics metrics_;
  QPointer<DialogWidget> widget_;
};

}  // namespace

std::unique_ptr<WidgetView> make_dialog_view(const Window& window, const DisplayMetrics& metrics,
                                             const WidgetView* owner) {
  return std::make_unique<DialogView>(window, metrics, owner);
}

Decoration decoration_of(const Window& window, const DisplayMetrics& metrics) {
  Decoration around;
  if ((window.style & WS_THICKFRAME) != 0) {
    around.frame_x = metrics.frame_width;
    around.frame_y = metrics.frame_height;
  } else if ((window.style & DS_MODALFRAME) != 0) {
    around.frame_x = metrics.dialog_frame_width;
    around.frame_y = metrics.dialog_frame_height;
  } else if ((window.style & WS_BORDER) != 0) {
    around.frame_x = 1;
    around.frame_y = 1;
  }
  if ((window.style & WS_CAPTION) != 0) {
    around.caption = metrics.caption_height;
  }
  return around;
}

QPoint screen_position(const Window& window, const DisplayMetrics& metrics,
                       const WidgetView* owner) {
  const QPoint placed(window.rect.left, window.rect.top);
  const Window* owner_window = find_window(window.owner);
  if (owner == nullptr || owner_window == nullptr || owner_window->iconic) {
    return placed;
  }
  // The owner's client origin as the layer counts it: below the frame,
  // caption and menu lines.
  const Decoration around = decoration_of(*owner_window, metrics);
  const int bar_height = owner_window->hscroll.shown() ? metrics.hscroll_height : 0;
  const int below_caption =
      owner_window->rect.bottom - owner_window->rect.top - around.frame_y - around.caption;
  const int menu_height = below_caption - around.frame_y - owner_window->client_height - bar_height;
  const QPoint layer_origin(owner_window->rect.left + around.frame_x,
                            owner_window->rect.top + around.frame_y + around.caption + menu_height);
  return owner->client()->mapToGlobal(QPoint(0, 0)) + (placed - layer_origin);
}

}  // namespace pv::win::qt
