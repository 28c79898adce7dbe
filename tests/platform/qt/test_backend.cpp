/*
 * QtTestBackend runs the shared scenarios on real Qt widgets. It copies the headless backend's
 * metrics, runs one scripted step each time the program waits, and answers real message boxes by
 * clicking their buttons from a zero-delay timer that fires inside the box's own loop. After each
 * wait and each dispatch_pending, check_screen compares every top-level window's widgets with the
 * layer's Window records, using check_bar for the window's own scroll bars and check_control for
 * each child. The helpers before it turn what a QMessageBox shows back into MB_ flags, so a test
 * can compare them with the request.
 */
#include "test_backend.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <stdexcept>

#include "platform/session.h"
#include "platform/win_api.h"

namespace pv::win::testing {
namespace {

// Turns the box's icon back into the MB_ flag; NoIcon and any other icon read as 0.
UINT icon_shown(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::Critical:
      return MB_ICONHAND;
    case QMessageBox::Question:
      return MB_ICONQUESTION;
    case QMessageBox::Warning:
      return MB_ICONEXCLAMATION;
    case QMessageBox::Information:
      return MB_ICONINFORMATION;
    default:
      return 0;
  }
}

// Compares against whole button sets. Any other set, including Ok alone, reads as MB_OK.
UINT buttons_shown(QMessageBox::StandardButtons buttons) {
  if (buttons == (QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    return MB_YESNOCANCEL;
  }
  if (buttons == (QMessageBox::Yes | QMessageBox::No)) {
    return MB_YESNO;
  }
  if (buttons == (QMessageBox::Ok | QMessageBox::Cancel)) {
    return MB_OKCANCEL;
  }
  return MB_OK;
}

// Chooses the button to click for a queued or default answer; IDOK and any unknown value click Ok.
QMessageBox::StandardButton button_for(int answer) {
  switch (answer) {
    case IDYES:
      return QMessageBox::Yes;
    case IDNO:
      return QMessageBox::No;
    case IDCANCEL:
      return QMessageBox::Cancel;
    default:
      return QMessageBox::Ok;
  }
}

// Returns the first visible top-level message box, or nullptr when none is open.
QMessageBox* open_message_box() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box != nullptr && box->isVisible()) {
      return box;
    }
  }
  return nullptr;
}

// Reads the text each widget kind shows: an edit's contents, a button's caption, a group box's
// title or a label's text. Any other widget, such as a list or a scroll bar, gives an empty
// string.
std::string shown_text(const QWidget* widget) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
    return edit->text().toStdString();
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    return button->text().toStdString();
  }
  if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
    return group->title().toStdString();
  }
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    return label->text().toStdString();
  }
  return {};
}

// Labels show mnemonics as Qt does not: "&Dither" reads "Dither".
std::string without_mnemonics(const std::string& text) {
  // Drops each '&' that has a character after it and keeps that character. So "&&" reads "&" and a
  // trailing '&' stays: "a&&b&" gives "a&b&".
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
    }
    shown += text[i];
  }
  return shown;
}

// Compares one child control with its widget. Geometry is checked as x, y, width and height taken
// from the RECT. Visibility is checked relative to the parent, so a hidden dialog does not fail
// every control in it. Labels and group boxes are compared without mnemonics, and every other
// widget is compared with the raw text.
void check_control(const Window& control, const QWidget* widget) {
  const std::string where = "control " + std::to_string(control.id);
  const RECT& r = control.rect;
  EXPECT_EQ(widget->geometry(), QRect(r.left, r.top, r.right - r.left, r.bottom - r.top)) << where;
  EXPECT_EQ(widget->isEnabled(), control.enabled) << where;
  EXPECT_EQ(widget->isVisibleTo(widget->parentWidget()), control.visible) << where;
  const bool label = qobject_cast<const QLabel*>(widget) != nullptr ||
                     qobject_cast<const QGroupBox*>(widget) != nullptr;
  EXPECT_EQ(shown_text(widget), label ? without_mnemonics(control.text) : control.text) << where;
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    EXPECT_EQ(button->isChecked(), control.control.check != 0) << where;
  }
  if (const auto* list = qobject_cast<const QListWidget*>(widget)) {
    // On a count mismatch, ASSERT_EQ returns from check_control, so the loop below never indexes
    // past the layer's entries.
    ASSERT_EQ(static_cast<size_t>(list->count()), control.control.entries.size()) << where;
    for (int i = 0; i < list->count(); ++i) {
      const ListEntry& entry = control.control.entries[static_cast<size_t>(i)];
      EXPECT_EQ(list->item(i)->text().toStdString(), entry.text) << where;
      EXPECT_EQ(list->item(i)->isSelected(), entry.selected) << where << " entry " << i;
    }
  }
  if (const auto* bar = qobject_cast<const QScrollBar*>(widget)) {
    EXPECT_EQ(bar->value(), control.control.bar.pos) << where;
  }
}

// Checks the window's own scroll bars of one orientation; bars inside child controls are skipped
// by the parent test below.
void check_bar(const QtBackend& backend, const Window& window, const ScrollBarState& state,
               Qt::Orientation orientation) {
  for (const QScrollBar* bar : backend.window_widget(window.handle)->findChildren<QScrollBar*>()) {
    if (bar->orientation() == orientation && bar->parentWidget() == bar->window()) {
      EXPECT_EQ(bar->isVisibleTo(bar->window()), state.shown());
      // A hidden bar's value and maximum are not compared, only its hidden state.
      if (state.shown()) {
        EXPECT_EQ(bar->value(), state.pos);
        EXPECT_EQ(bar->maximum(), state.max);
      }
    }
  }
}

}  // namespace

// A headless backend is built only to copy its metrics, so Qt windows get the same frame, caption
// and menu measures the shared scenarios expect.
QtTestBackend::QtTestBackend(DisplayDepth depth) : QtBackend(test_argc(), test_argv()) {
  HeadlessBackend measures(depth);
  configure() = measures.metrics();
}

// Polls, then checks the screen. At most one scripted step runs per call, and the call returns
// without blocking so the program can look at its queue again. With no step and no deadline it
// throws rather than wait forever; with a deadline it falls through to the real wait.
void QtTestBackend::wait(std::optional<uint64_t> deadline) {
  poll();
  check_screen();
  if (!steps_.empty()) {
    std::function<void()> step = std::move(steps_.front());
    steps_.pop_front();
    step();
    return;
  }
  if (!deadline) {
    throw std::runtime_error("the program waits for input and no step is scripted");
  }
  QtBackend::wait(deadline);
}

int QtTestBackend::message_box(const MessageBoxRequest& request) {
  // Uses the next queued answer, or the request's default when no answer is queued.
  int answer = request.default_answer();
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  MessageBoxRecord record{request.owner, "", "", 0, 0, 0};
  // Runs inside the box's own loop: read what it shows, then answer it.
  QTimer::singleShot(0, [&record, answer] {
    QMessageBox* box = open_message_box();
    if (box == nullptr) {
      ADD_FAILURE() << "no message box is shown";
      // With no message box to answer, any modal widget is closed so the call below can return
      // instead of hanging the test.
      if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
      }
      return;
    }
    record.text = box->text().toStdString();
    record.caption = box->windowTitle().toStdString();
    record.icon = icon_shown(box->icon());
    record.buttons = buttons_shown(box->standardButtons());
    box->button(button_for(answer))->click();
  });
  record.answer = QtBackend::message_box(request);
  message_boxes_.push_back(record);
  return record.answer;
}

// Empties the queue without waiting. It returns false at WM_QUIT and skips the screen check in
// that case.
bool QtTestBackend::dispatch_pending() {
  MSG msg;
  while (PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE) != 0) {
    if (msg.message == WM_QUIT) {
      return false;
    }
    // Translating before dispatching turns key presses into character messages, as a program's own
    // loop would.
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  check_screen();
  return true;
}

// A hidden or iconic window is checked only for title, enabled and visible state. Scroll bars are
// checked only on Application windows. Children without a layer record or a widget are skipped.
void QtTestBackend::check_screen() const {
  for (HWND hwnd : top_level_windows()) {
    const Window* window = find_window(hwnd);
    const QWidget* top = window_widget(hwnd);
    // A missing widget ends check_screen at this window; the remaining windows go unchecked.
    ASSERT_NE(top, nullptr) << "window " << hwnd.value << " has no widget";
    EXPECT_EQ(top->windowTitle().toStdString(), window->text);
    EXPECT_EQ(top->isEnabled(), window->enabled);
    EXPECT_EQ(top->isVisible(), window->visible);
    if (!window->visible || window->iconic) {
      continue;
    }
    const QWidget* client = client_widget(hwnd);
    EXPECT_EQ(client->size(), QSize(window->client_width, window->client_height))
        << "client area of window " << hwnd.value;
    if (window->kind == WindowKind::Application) {
      check_bar(*this, *window, window->hscroll, Qt::Horizontal);
      check_bar(*this, *window, window->vscroll, Qt::Vertical);
    }
    for (HWND child : window->children) {
      const Window* control = find_window(child);
      const QWidget* widget = window_widget(child);
      if (control != nullptr && widget != nullptr) {
        check_control(*control, widget);
      }
    }
  }
}

// Static, so the int that QApplication keeps a reference to lives as long as the program.
int& test_argc() {
  static int argc = 1;
  return argc;
}

// Mutable storage, because argv must be char** and ends with a null pointer.
char** test_argv() {
  static char name[] = "pv_platform_qt_tests";
  static char* argv[] = {name, nullptr};
  return argv;
}

}  // namespace pv::win::testing
