#pragma once
// picvanev's main window: the full program's window without saving,
// editing, Targa, batch conversion or slide show. It has no timer, and a
// left click stops nothing.

#include <memory>
#include <string>

#include "app/file_dialogs.h"
#include "app/view.h"
#include "app/window_host.h"
#include "platform/session.h"
#include "platform/win_constants.h"
#include "platform/win_types.h"

namespace pv::viewer {

class ViewerWindow {
 public:
  // Registers the class, creates the window (start-up work, options file)
  // and shows it. Resets the options and the picture, so each window is a
  // fresh program.
  explicit ViewerWindow(win::Session& session, int nCmdShow = win::SW_SHOWNORMAL);
  ~ViewerWindow();
  ViewerWindow(const ViewerWindow&) = delete;
  ViewerWindow& operator=(const ViewerWindow&) = delete;

  // The message loop; returns the quit message's code (1 after a fatal error).
  int run();

  // Opens a JPEG or GIF file named on the command line, the format taken
  // from its extension, without Preview. Anything else is told in a box.
  void open_file(const std::string& path);

  win::HWND hwnd() const { return hMainWnd; }
  app::View& view() { return view_; }
  app::FileDialogState& dialogs() { return dialogs_; }
  const std::string& options_file_name() const { return OptionsFileName; }
  bool fatal_error_shown() const { return fatal_; }

 private:
  win::LRESULT WNDPROC(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
  void on_create(win::HWND hwnd, const win::CREATESTRUCT& create);
  void on_command(win::UINT id);
  void on_destroy();
  void open_command();
  // Releases the picture, loads FileName as FileFormat says and fits the
  // window to the new picture.
  void perform_load();
  void load_guarded();
  bool LoadOptions(const std::string& OptionsFile);
  // The one place that derives the menu's states.
  void update_menu();

  win::HWND hMainWnd;
  win::HINSTANCE hInst;
  std::string readname;     // the file the current picture came from
  std::string OldFileName;  // FileName kept while the Open dialog runs
  std::string OptionsFileName;
  app::View view_;
  app::FileDialogState dialogs_;
  std::unique_ptr<app::WindowHost> host_;
  bool fatal_ = false;
};

}  // namespace pv::viewer
