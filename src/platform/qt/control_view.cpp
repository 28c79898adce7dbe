// Dialog controls as Qt widgets: labels, push buttons, check boxes, radio
// buttons, group boxes, line edits, list boxes and scroll bars. The control's
// text, check, entries and position stay in the layer; the widget shows them
// and reports clicks, typing, selections and scrolling.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/input.h"
#include "platform/qt/scroll_bar.h"
#include "platform/qt/views.h"
#include "platform/session.h"
#include "platform/win_constants.h"

namespace pv::win::qt {
namespace {

// A label shows "&x" as the mnemonic x and "&&" as "&".
QString label_text(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
    }
    shown += text[i];
  }
  return QString::fromStdString(shown);
}

bool takes_focus(const Window& window) {
  if ((window.style & WS_TABSTOP) != 0) {
    return true;
  }
  switch (window.kind) {
    case WindowKind::Edit:
    case WindowKind::ListBox:
      return true;
    case WindowKind::Button:
      return (window.style & BS_TYPEMASK) != BS_GROUPBOX;
    default:
      return false;
  }
}

// An edit that the user reaches by Tab or an access key tells the layer,
// which selects its text as the dialog does.
class EditBox final : public QLineEdit {
 public:
  EditBox(HWND hwnd, const QString& text, QWidget* parent) : QLineEdit(text, parent), hwnd_(hwnd) {}

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason) {
      input::dialog_focus(hwnd_);
    }
  }

 private:
  HWND hwnd_;
};

// A label that names a directory shows the directory's end when the whole
// path does not fit; its text stays the whole path.
class Label final : public QLabel {
 public:
  using QLabel::QLabel;

  bool shows_path = false;

 protected:
  void paintEvent(QPaintEvent* event) override {
    const QRect area = contentsRect();
    if (!shows_path || fontMetrics().horizontalAdvance(text()) <= area.width()) {
      QLabel::paintEvent(event);
      return;
    }
    QPainter painter(this);
    painter.drawText(area, static_cast<int>(alignment()),
                     fontMetrics().elidedText(text(), Qt::ElideLeft, area.width()));
  }
};

class ControlView final : public WidgetView {
 public:
  ControlView(const Window& window, QWidget* parent) : hwnd_(window.handle) {
    widget_ = make_widget(window, parent);
    widget_->setFocusPolicy(takes_focus(window) ? Qt::StrongFocus : Qt::NoFocus);
    apply(window, WindowChange::ControlState);
  }
  ~ControlView() override {
    if (widget_ != nullptr) {
      // Its signals reach into this view, which is going now.
      QObject::disconnect(widget_, nullptr, nullptr, nullptr);
      widget_->hide();
      widget_->deleteLater();
    }
  }

  QWidget* widget() const override { return widget_; }

  void sync(const Window& window, WindowChange change) override {
    apply(window, change);
    if (change == WindowChange::Focus) {
      widget_->setFocus();
    }
  }

 private:
  QWidget* make_widget(const Window& window, QWidget* parent) {
    const QString text = QString::fromStdString(window.text);
    const HWND hwnd = hwnd_;
    switch (window.kind) {
      case WindowKind::Button:
        return make_button(window, parent);
      case WindowKind::Edit: {
        auto* edit = new EditBox(hwnd, text, parent);
        edit->setFrame((window.style & WS_BORDER) != 0);
        QObject::connect(edit, &QLineEdit::textEdited, edit,
                         [this, hwnd, edit](const QString& typed) {
                           typed_ahead_ = typed;
                           input::type_text(hwnd, typed.toStdString(), edit->cursorPosition());
                         });
        return edit;
      }
      case WindowKind::ListBox: {
        list_ = new QListWidget(parent);
        list_->setSelectionMode((window.style & LBS_MULTIPLESEL) != 0
                                    ? QAbstractItemView::MultiSelection
                                    : QAbstractItemView::SingleSelection);
        list_->setVerticalScrollBarPolicy(
            (window.style & WS_VSCROLL) != 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // A press, a key or a toggle changed Qt's selection: that is the
        // user's click on the current entry.
        QObject::connect(list_, &QListWidget::itemSelectionChanged, list_, [this, hwnd] {
          if (!showing_ && list_->currentRow() >= 0) {
            // The user's click changed what the list shows before the layer knew.
            for (size_t i = 0; i < shown_selected_.size(); ++i) {
              shown_selected_[i] = list_->item(static_cast<int>(i))->isSelected();
            }
            input::select_entry(hwnd, list_->currentRow());
          }
        });
        QObject::connect(list_, &QListWidget::itemDoubleClicked, list_,
                         [this, hwnd](QListWidgetItem* item) {
                           input::double_click_entry(hwnd, list_->row(item));
                         });
        return list_;
      }
      case WindowKind::ScrollBar:
        bar_ = new ScrollBar((window.style & SBS_VERT) != 0 ? Qt::Vertical : Qt::Horizontal, parent,
                             [hwnd](WPARAM code, int pos) { input::scroll(hwnd, code, pos); },
                             [hwnd] {
                               const Window* w = find_window(hwnd);
                               return w == nullptr ? ScrollBarState{} : w->control.bar;
                             });
        return bar_;
      default: {
        auto* label = new Label(label_text(window.text), parent);
        const DWORD align = window.style & (SS_CENTER | SS_RIGHT);
        label->setAlignment((align == SS_CENTER  ? Qt::AlignHCenter
                             : align == SS_RIGHT ? Qt::AlignRight
                                                 : Qt::AlignLeft) |
                            Qt::AlignTop);
        return label;
      }
    }
  }

  QWidget* make_button(const Window& window, QWidget* parent) {
    const QString text = QString::fromStdString(window.text);
    const DWORD type = window.style & BS_TYPEMASK;
    if (type == BS_GROUPBOX) {
      auto* group = new QGroupBox(label_text(window.text), parent);
      // Behind the controls it frames, whatever their order.
      group->lower();
      return group;
    }
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
      button_ = new QCheckBox(text, parent);
    } else if (type == BS_RADIOBUTTON) {
      auto* radio = new QRadioButton(text, parent);
      // The dialog procedure checks radio buttons itself.
      radio->setAutoExclusive(false);
      button_ = radio;
    } else {
      auto* push = new QPushButton(text, parent);
      push->setAutoDefault(false);
      push->setDefault(type == BS_DEFPUSHBUTTON);
      button_ = push;
    }
    const HWND hwnd = hwnd_;
    QObject::connect(button_, &QAbstractButton::clicked, button_, [this, hwnd] {
      input::click(hwnd);
      // Qt has toggled the box already; it shows the layer's check until
      // the click is dispatched.
      if (const Window* shown = find_window(hwnd)) {
        button_->setChecked(shown->control.check != 0);
      }
    });
    return button_;
  }

  void apply(const Window& window, WindowChange change) {
    const QRect place(window.rect.left, window.rect.top, window.rect.right - window.rect.left,
                      window.rect.bottom - window.rect.top);
    if (widget_->geometry() != place) {
      widget_->setGeometry(place);
    }
    widget_->setEnabled(window.enabled);
    widget_->setVisible(window.visible);
    show_text(window, change);
    if (button_ != nullptr && button_->isCheckable()) {
      button_->setChecked(window.control.check != 0);
    }
    if (list_ != nullptr) {
      show_entries(window.control);
    }
    if (bar_ != nullptr) {
      bar_->show_state(window.control.bar);
    }
    // The caret and selection are shown once the program has seen all the
    // typing; until then the user's own caret stays where it is.
    auto* edit = qobject_cast<QLineEdit*>(widget_.data());
    if (edit != nullptr && change == WindowChange::ControlState &&
        edit->text() == QString::fromStdString(window.text)) {
      show_selection(edit, window.control);
    }
  }

  // The caret and selection the layer holds, as typing or EM_SETSEL left them.
  static void show_selection(QLineEdit* edit, const ControlState& state) {
    if (state.selection_end > state.selection_start) {
      edit->setSelection(state.selection_start, state.selection_end - state.selection_start);
    } else {
      edit->setCursorPosition(state.selection_end);
    }
  }

  void show_text(const Window& window, WindowChange change) {
    const QString text = QString::fromStdString(window.text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget_.data())) {
      // Until the program has seen what the user typed, only a text the
      // program sets replaces it: the characters it sees meanwhile are older.
      if (change == WindowChange::Text || typed_ahead_ == text) {
        typed_ahead_.reset();
      }
      if (edit->text() != text && !typed_ahead_) {
        edit->setText(text);
        show_selection(edit, window.control);
      }
    } else if (auto* label = dynamic_cast<Label*>(widget_.data())) {
      label->shows_path = window.control.shows_path;
      label->setText(label_text(window.text));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget_.data())) {
      group->setTitle(label_text(window.text));
    } else if (button_ != nullptr) {
      button_->setText(text);
    }
  }

  // Each change costs only what it changed: the texts are put in again only
  // when they changed, and only entries whose selection changed are touched.
  void show_entries(const ControlState& state) {
    showing_ = true;
    if (!shown_revision_ || *shown_revision_ != state.entries_revision) {
      QStringList texts;
      texts.reserve(static_cast<qsizetype>(state.entries.size()));
      for (const ListEntry& entry : state.entries) {
        texts.append(QString::fromStdString(entry.text));
      }
      list_->clear();
      list_->addItems(texts);
      shown_selected_.assign(state.entries.size(), false);
      shown_revision_ = state.entries_revision;
    }
    // Runs of entries turned on or off go to the selection model in one call
    // each way; item by item, thousands of them would take many seconds.
    QItemSelection turned_on;
    QItemSelection turned_off;
    const QAbstractItemModel* model = list_->model();
    const size_t count = shown_selected_.size();
    for (size_t first = 0; first < count;) {
      const bool on = state.entries[first].selected;
      size_t end = first;
      while (end < count && shown_selected_[end] != on && state.entries[end].selected == on) {
        shown_selected_[end] = on;
        ++end;
      }
      if (end == first) {
        ++first;
        continue;
      }
      (on ? turned_on : turned_off)
          .select(model->index(static_cast<int>(first), 0),
                  model->index(static_cast<int>(end - 1), 0));
      first = end;
    }
    if (!turned_on.isEmpty())
      list_->selectionModel()->select(turned_on, QItemSelectionModel::Select);
    if (!turned_off.isEmpty()) {
      list_->selectionModel()->select(turned_off, QItemSelectionModel::Deselect);
    }
    if (state.caret >= 0 && state.caret < list_->count()) {
      list_->setCurrentRow(state.caret, QItemSelectionModel::NoUpdate);
    }
    showing_ = false;
  }

  HWND hwnd_;
  QPointer<QWidget> widget_;
  QAbstractButton* button_ = nullptr;
  QListWidget* list_ = nullptr;
  std::optional<uint64_t> shown_revision_;  // of the entries' texts the list shows
  std::vector<bool> shown_selected_;
  ScrollBar* bar_ = nullptr;
  bool showing_ = false;                // our own changes to the list are no clicks
  std::optional<QString> typed_ahead_;  // typing the program has not seen yet
};

}  // namespace

std::unique_ptr<WidgetView> make_control_view(const Window& window, QWidget* parent) {
  return std::make_unique<ControlView>(window, parent);
}

}  // namespace pv::win::qt
