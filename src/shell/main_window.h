#pragma once
// picvane's main window: start-up, the menu and its states, the commands,
// the load shared by Open and the slide show, saving, and the end.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/file_dialogs.h"
#include "app/view.h"
#include "app/window_host.h"
#include "platform/session.h"
#include "platform/win_constants.h"
#include "platform/win_types.h"

namespace pv::shell {

// The main window's own variables; the current name is in the dialogs'
// buffers (FileDialogState::FileName), the options in pv::options(), the
// slide show's and batch's flags with the name list in pv::batch().
struct MainWindowState {
  win::HWND hMainWnd;
  win::HINSTANCE hInst;
  std::string readname;     // the file the current picture came from
  std::string OldFileName;  // FileName kept while a dialog runs
  char TempFormat = 'j';    // FileFormat kept while the Save dialog runs
  int16_t HSV_selected = 0;
  std::string OptionsFileName;
  bool picture_ever_loaded = false;
};

class MainWindow {
 public:
  // Registers the class, creates the window (start-up work, options file)
  // and shows it. Resets the options and the picture, so each MainWindow
  // is a fresh program.
  explicit MainWindow(win::Session& session, int nCmdShow = win::SW_SHOWNORMAL);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The message loop; returns the quit message's code (1 after a fatal error).
  int run();

  // Opens `path` as the Open command does after its dialog, with the format
  // taken from the extension and no Preview. A name that is not a picture
  // file or cannot be read is told in a message box.
  void open_file(const std::string& path);

  // Commands whose handlers live in other parts plug in here, one call each.
  using CommandHandler = std::function<void()>;
  void plug_command(win::UINT id, CommandHandler handler);

  // The load shared by Open and the slide-show timer.
  void perform_load();

  win::HWND hwnd() const { return state_.hMainWnd; }
  MainWindowState& state() { return state_; }
  app::View& view() { return view_; }
  app::FileDialogState& dialogs() { return dialogs_; }
  bool fatal_error_shown() const { return fatal_; }

 private:
  win::LRESULT WNDPROC(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
  void on_create(win::HWND hwnd, const win::CREATESTRUCT& create);
  void on_command(win::UINT id);
  void on_destroy();

  // Batch conversion and the slide show (batch_commands.cpp).
  void batch_conversion_command();
  void slide_show_command();
  void on_timer();

  void open_command();
  void save_command();
  bool LoadOptions(const std::string& OptionsFile);

  // The one place that derives every menu item's state.
  void update_menu();
  // Runs a coding run; a fatal error shows its box and ends the program.
  void guarded_run(const std::function<void()>& run);

  win::Session& session_;
  MainWindowState state_;
  app::View view_;
  app::FileDialogState dialogs_;
  std::unique_ptr<app::WindowHost> host_;
  std::map<win::UINT, CommandHandler> plugged_;
  bool fatal_ = false;
};

}  // namespace pv::shell
