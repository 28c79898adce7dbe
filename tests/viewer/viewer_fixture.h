/*
 * Gives each viewer test a ViewerWindow on a 640×480 headless backend. The test runs in its own
 * work directory under the temp directory, named from the test name and process id, and removed at
 * the end. A test queues dialog script steps with then(), builds the window with start(), and runs
 * menu commands with command(). command() dispatches until the queue is empty, so the steps queued
 * before it drive the dialogs the command opens.
 */
#pragma once
// A fresh picvanev on the headless backend, started in a temporary work
// directory that is removed afterwards.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/headless/headless_backend.h"
#include "platform/input.h"
#include "platform/session.h"
#include "platform/win_api.h"
#include "viewer/viewer_window.h"

namespace pv::viewer::testing {

namespace fs = std::filesystem;

class ViewerTest : public ::testing::Test {
 protected:
  explicit ViewerTest(win::DisplayDepth depth = win::DisplayDepth::TrueColor)
      : backend(depth, 640, 480) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    work = fs::temp_directory_path() /
           ("pv-viewer-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    // A leftover directory with the same name is cleared first. Switching the current directory
    // makes relative file names resolve inside work.
    fs::remove_all(work);
    fs::create_directories(work);
    previous = fs::current_path();
    fs::current_path(work);
  }
  ~ViewerTest() override {
    // The window goes first, then the old directory is restored, and only then is work removed.
    window.reset();
    fs::current_path(previous);
    fs::remove_all(work);
  }

  ViewerWindow& start() {
    window = std::make_unique<ViewerWindow>(session);
    backend.dispatch_pending();
    return *window;
  }
  win::HWND hwnd() const { return window->hwnd(); }

  // The front top-level window is taken to be the dialog, which holds only while a script step
  // runs.
  static win::HWND dialog() { return win::top_level_windows().front(); }
  static win::HWND item(int id) { return win::GetDlgItem(dialog(), id); }
  std::string caption() const {
    char text[512];
    win::GetWindowText(hwnd(), text, sizeof text);
    return text;
  }
  void command(win::UINT id) {
    ASSERT_TRUE(win::input::choose_menu_command(hwnd(), id)) << "command " << id;
    backend.dispatch_pending();
  }
  void then(std::function<void()> step) { backend.then(std::move(step)); }

  fs::path work;
  fs::path previous;
  // session is built from backend, so backend must be declared first. window is declared last, so
  // it is destroyed before both.
  win::HeadlessBackend backend;
  win::Session session{backend};
  std::unique_ptr<ViewerWindow> window;
};

}  // namespace pv::viewer::testing
