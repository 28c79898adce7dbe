// picvane_tour OUTPUT_DIR FILE: runs picvane on the Qt backend with FILE
// opened, and tours it as a person would, saving a screenshot of the screen
// at each stop: the picture, the Open, JPEG Options, Memory Options, Save
// and About dialogs, and the window with Auto-resize off. For a real X
// server: `xvfb-run -a picvane_tour shots picture.jpg`.

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <cstdio>
#include <memory>
#include <string>

#include "app/menu.h"
#include "demo_steps.h"
#include "platform/qt/qt_backend.h"
#include "platform/session.h"
#include "platform/win_api.h"
#include "robot.h"
#include "shell/picvane_window.h"

namespace {

using pv::win::demo::Robot;

// Returns a step that starts its clock on its first call and reports false until ms milliseconds
// have passed. The timer is held through a shared pointer, so every call of the returned lambda
// sees the same clock.
Robot::Step pause(int ms) {
  auto since = std::make_shared<QElapsedTimer>();
  return [since, ms] {
    if (!since->isValid()) since->start();
    return since->elapsed() >= ms;
  };
}

// Processes pending events first, so recent paints reach the screen. grabWindow(0) then takes the
// whole primary screen. The step always returns true, so a failed save is only printed and does
// not hold up the tour.
Robot::Step screenshot(const QString& path) {
  return [path] {
    QApplication::processEvents();
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
    return true;
  };
}

// Opens a dialog by its menu command, photographs it and leaves it with Escape.
void visit(Robot& robot, QWidget* top, pv::win::UINT command, const QString& title,
           const QString& path) {
  robot.add("choose " + title.toStdString(), [top, command] {
    pv::win::demo::find_action(top, command)->trigger();
    return true;
  });
  robot.add("wait for " + title.toStdString(), [title, top] {
    QWidget* dialog = pv::win::demo::shown_window_titled(title);
    // The main window never counts as the dialog, even when both carry the title "Picvane".
    return dialog != nullptr && dialog != top;
  });
  robot.add("dialog drawn", pause(400));
  robot.add("dialog", screenshot(path));
  robot.add("escape", [title, top] {
    // While no widget has focus, the step returns false and waits, so Escape reaches the dialog
    // once it can take keys.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return false;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(focus, &escape);
    return true;
  });
  robot.add("closed", [title, top] {
    QWidget* dialog = pv::win::demo::shown_window_titled(title);
    return dialog == nullptr || dialog == top;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: picvane_tour OUTPUT_DIR FILE\n");
    return 2;
  }
  // The trailing slash lets the screenshot names be appended directly.
  const QString out = QString::fromLocal8Bit(argv[1]) + "/";
  const std::string file = argv[2];
  pv::win::QtBackend backend(argc, argv);
  pv::win::Session session(backend);
  pv::shell::PicvaneWindow window(session);
  window.open_file(file);
  QWidget* top = backend.window_widget(window.hwnd());

  // When a step is stuck, the handler prints it, closes any modal dialog that would keep the event
  // loop in it, and posts quit code 1 so that window.run returns.
  Robot robot(60000, [](const std::string& stuck_at) {
    std::fprintf(stderr, "stuck at: %s\n", stuck_at.c_str());
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    pv::win::PostQuitMessage(1);
  });
  robot.add("window shown", [top] { return pv::win::demo::exposed(top); });
  robot.add("settle", pause(400));
  robot.add("picture", screenshot(out + "1-picture.png"));
  visit(robot, top, pv::app::kOpen, "Picvane", out + "2-open.png");
  visit(robot, top, pv::app::kJpegOptions, "JPEG Options", out + "3-jpeg-options.png");
  visit(robot, top, pv::app::kMemoryOptions, "Memory Options", out + "4-memory-options.png");
  visit(robot, top, pv::app::kSave, "Picvane", out + "5-save.png");
  visit(robot, top, pv::app::kAbout, "Picvane", out + "6-about.png");
  // Auto-resize goes off first, because Show Scrollbars is greyed while auto-resize is on.
  robot.add("Auto-resize off", [top] {
    pv::win::demo::find_action(top, pv::app::kAutoResize)->trigger();
    return true;
  });
  robot.add("Show Scrollbars on", [top] {
    pv::win::demo::find_action(top, pv::app::kShowScrollbars)->trigger();
    return true;
  });
  robot.add("bars drawn", pause(400));
  robot.add("scroll bars", screenshot(out + "7-scroll-bars.png"));
  // Closing the main window ends window.run, and so the tour.
  robot.add("close", [top] {
    top->close();
    return true;
  });
  robot.start();
  const int code = window.run();
  // finished() tells a completed tour from one ended by the stuck handler.
  std::printf("%s\n", robot.finished() ? "tour finished" : "tour stopped");
  return code;
}
