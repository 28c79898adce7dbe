// pv_qt_demo OUTPUT_DIR [HOLD_SECONDS]: runs the demo program on the Qt
// backend and tours it as a person would, saving a screenshot of the whole
// screen at each stop: the window, its File menu open, the dialog filled
// in, the message box, and the end state, which stays up HOLD_SECONDS
// (default 0) for a look from outside before the window is closed. For a
// real X server, e.g. `xvfb-run -a pv_qt_demo shots`.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>
#include <memory>
#include <string>

#include "demo_program.h"
#include "demo_steps.h"
#include "platform/qt/qt_backend.h"
#include "platform/session.h"
#include "platform/win_api.h"
#include "robot.h"

namespace {

using pv::win::demo::Robot;

// A step that is done once `ms` have passed since it was first tried.
Robot::Step pause(int ms) {
  auto since = std::make_shared<QElapsedTimer>();
  return [since, ms] {
    if (!since->isValid()) {
      since->start();
    }
    return since->elapsed() >= ms;
  };
}

Robot::Step screenshot(const QString& path) {
  return [path] {
    QApplication::processEvents();
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
    return true;
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pv_qt_demo OUTPUT_DIR [HOLD_SECONDS]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]) + "/";
  const int hold_ms = argc > 2 ? std::stoi(argv[2]) * 1000 : 0;

  pv::win::QtBackend backend(argc, argv);
  pv::win::Session session(backend);
  pv::win::demo::DemoProgram program(session);
  QWidget* top = backend.window_widget(program.window());
  auto* bar = top->findChild<QMenuBar*>();

  Robot robot(30000 + hold_ms, [](const std::string& stuck_at) {
    std::fprintf(stderr, "stuck at: %s\n", stuck_at.c_str());
    if (QWidget* modal = QApplication::activeModalWidget()) {
      modal->close();
    }
    pv::win::PostQuitMessage(1);
  });
  robot.add("window shown", [top] { return pv::win::demo::exposed(top); });
  robot.add("settle", pause(300));
  robot.add("window", screenshot(out + "1-window.png"));
  robot.add("open the File menu", [bar] {
    bar->setActiveAction(bar->actions().value(0));
    return true;
  });
  robot.add("menu drawn", pause(300));
  robot.add("menu", screenshot(out + "2-menu.png"));
  robot.add("close the menu and choose Name...", [bar, top] {
    bar->actions().value(0)->menu()->hide();
    pv::win::demo::find_action(top, pv::win::demo::kNameCommand)->trigger();
    return true;
  });
  robot.add("type a name", [] {
    QWidget* dialog = pv::win::demo::shown_window_titled("Your name");
    if (dialog == nullptr) {
      return false;
    }
    dialog->findChild<QLineEdit*>()->setFocus();
    dialog->findChild<QLineEdit*>()->insert("Ada");
    return true;
  });
  robot.add("dialog drawn", pause(300));
  robot.add("dialog", screenshot(out + "3-dialog.png"));
  robot.add("press Enter", [] {
    QWidget* dialog = pv::win::demo::shown_window_titled("Your name");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog->focusWidget(), &enter);
    return true;
  });
  robot.add("choose Keep...", [top] {
    if (top->windowTitle() != "Demo - Ada") {
      return false;
    }
    pv::win::demo::find_action(top, pv::win::demo::kKeepCommand)->trigger();
    return true;
  });
  robot.add("box shown", [] { return pv::win::demo::shown_message_box() != nullptr; });
  robot.add("box drawn", pause(300));
  robot.add("message box", screenshot(out + "4-message-box.png"));
  robot.add("answer No", [] {
    pv::win::demo::shown_message_box()->button(QMessageBox::No)->click();
    return true;
  });
  robot.add("answer shown", pause(300));
  robot.add("end", screenshot(out + "5-end.png"));
  robot.add("hold", pause(hold_ms));
  robot.add("close", [top] {
    top->close();
    return true;
  });
  robot.start();
  const int code = program.run();
  std::printf("%s\n", robot.finished() ? "tour finished" : "tour stopped");
  return code;
}
