// The demo program on the Qt backend with the screen's own measures, used
// as a person would: the menu, a dialog filled in and confirmed with Enter,
// a message box answered No, then a screenshot of the screen checked pixel
// by pixel where the picture is painted, and the window closed.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>

#include "demo_program.h"
#include "demo_steps.h"
#include "platform/qt/qt_backend.h"
#include "platform/session.h"
#include "platform/win_api.h"
#include "robot.h"
#include "test_backend.h"

namespace pv::win::testing {
namespace {

using demo::DemoProgram;

TEST(QtEndToEndTest, DemoShowsItsPictureAndTakesMenuDialogAndMessageBoxInput) {
  QtBackend backend(test_argc(), test_argv());
  Session session(backend);
  DemoProgram program(session);
  const HWND hwnd = program.window();
  QWidget* top = backend.window_widget(hwnd);
  QWidget* canvas = backend.client_widget(hwnd);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(canvas, nullptr);

  QImage screenshot;
  QPoint canvas_origin;
  QSize client_size;
  QString box_text;
  QString help_title;
  bool greyed_disabled = false;
  bool checked_shown = false;
  demo::Robot robot(10000, [](const std::string& stuck_at) {
    ADD_FAILURE() << "the demo got stuck at: " << stuck_at;
    if (QWidget* modal = QApplication::activeModalWidget()) {
      modal->close();
    }
    PostQuitMessage(1);
  });
  robot.add("choose Name... from the menu", [&] {
    if (!demo::exposed(top)) {
      return false;
    }
    greyed_disabled = !demo::find_action(top, demo::kGreyedCommand)->isEnabled();
    checked_shown = demo::find_action(top, demo::kCheckedCommand)->isChecked();
    auto* bar = top->findChild<QMenuBar*>();
    // The right-aligned title ends the bar, at its right end.
    QAction* last = bar->actions().back();
    if (bar->width() - bar->actionGeometry(last).right() < 20) {
      help_title = last->text();
    }
    demo::find_action(top, demo::kNameCommand)->trigger();
    return true;
  });
  robot.add("type a name and press Enter", [&] {
    QWidget* dialog = demo::shown_window_titled("Your name");
    if (dialog == nullptr) {
      return false;
    }
    auto* edit = dialog->findChild<QLineEdit*>();
    edit->setFocus();
    edit->insert("Ada");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    return true;
  });
  robot.add("choose Keep... once the name shows", [&] {
    if (top->windowTitle() != "Demo - Ada" || demo::shown_window_titled("Your name") != nullptr) {
      return false;
    }
    demo::find_action(top, demo::kKeepCommand)->trigger();
    return true;
  });
  robot.add("answer No", [&] {
    QMessageBox* box = demo::shown_message_box();
    if (box == nullptr) {
      return false;
    }
    box_text = box->windowTitle() + ": " + box->text();
    box->button(QMessageBox::No)->click();
    return true;
  });
  robot.add("take a screenshot and close the window", [&] {
    if (top->windowTitle() != "Demo - Ada, dropped" || !top->isEnabled()) {
      return false;
    }
    // Paint what is pending, as the screen shows it after an update.
    QApplication::processEvents();
    screenshot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    canvas_origin = canvas->mapToGlobal(QPoint(0, 0));
    client_size = canvas->size();
    top->close();
    return true;
  });
  robot.start();

  EXPECT_EQ(program.run(), 0);
  EXPECT_TRUE(robot.finished());
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(greyed_disabled);
  EXPECT_TRUE(checked_shown);
  EXPECT_EQ(help_title, "&Help");
  EXPECT_EQ(box_text, "Demo: Keep the picture?");

  ASSERT_FALSE(screenshot.isNull());
  ASSERT_GE(client_size.width(), demo::kPictureWidth + 8);
  ASSERT_GE(client_size.height(), demo::kPictureHeight + 8);
  int mismatches = 0;
  for (int y = 0; y < demo::kPictureHeight + 8; ++y) {
    for (int x = 0; x < demo::kPictureWidth + 8; ++x) {
      const bool in_picture = x < demo::kPictureWidth && y < demo::kPictureHeight;
      const uint32_t expected = in_picture ? program.expected_color(x, y) : 0;
      const uint32_t shown = screenshot.pixel(canvas_origin + QPoint(x, y)) & 0xFFFFFFu;
      if (shown != expected && mismatches++ < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " shows " << std::hex << shown
                      << " instead of " << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace pv::win::testing
