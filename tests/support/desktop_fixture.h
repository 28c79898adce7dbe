#pragma once
// A fresh desktop program (picvane or picvanev) on the headless backend,
// started in a temporary work directory that is removed afterwards, and the
// small helpers the tests of both programs use.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/input.h"
#include "platform/session.h"
#include "platform/win_api.h"

namespace pv::desktop_testing {

namespace fs = std::filesystem;

inline std::vector<uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline win::UINT menu_state(win::HWND hwnd, win::UINT id) {
  return static_cast<win::UINT>(win::GetMenuState(win::GetMenu(hwnd), id, win::MF_BYCOMMAND));
}

// Runs picvane-convert quietly in the current directory; its exit status.
inline int convert(const std::string& arguments) {
  const std::string line = std::string(PV_CONVERT) + " --quiet " + arguments + " >/dev/null";
  return std::system(line.c_str());
}

// `Window` is the program's main window, made from a session.
template <class Window>
class DesktopTest : public ::testing::Test {
 protected:
  explicit DesktopTest(win::DisplayDepth depth = win::DisplayDepth::TrueColor)
      : backend(depth, 640, 480) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    work = fs::temp_directory_path() /
           ("pv-desktop-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    previous = fs::current_path();
    fs::current_path(work);
  }
  ~DesktopTest() override {
    window.reset();
    fs::current_path(previous);
    fs::remove_all(work);
  }

  Window& start() {
    window = std::make_unique<Window>(session);
    backend.dispatch_pending();
    return *window;
  }
  win::HWND hwnd() const { return window->hwnd(); }

  // The dialog in front, while a step of the script runs.
  static win::HWND dialog() { return win::top_level_windows().front(); }
  static win::HWND item(int id) { return win::GetDlgItem(dialog(), id); }
  std::string caption() const {
    char text[512];
    win::GetWindowText(hwnd(), text, sizeof text);
    return text;
  }
  // Chooses a menu command and dispatches until the queue is empty; script
  // steps given before drive the dialogs it opens.
  void command(win::UINT id) {
    ASSERT_TRUE(win::input::choose_menu_command(hwnd(), id)) << "command " << id;
    backend.dispatch_pending();
  }
  void then(std::function<void()> step) { backend.then(std::move(step)); }

  fs::path work;
  fs::path previous;
  win::HeadlessBackend backend;
  win::Session session{backend};
  std::unique_ptr<Window> window;
};

}  // namespace pv::desktop_testing
