#pragma once
// The main window both desktop programs run: start-up, the menu and its
// states, the commands they share, the load shared by Open, the file
// argument and the slide show, and the end. A program gives its own parts
// (menu, About text, options file, the formats it opens, its load path)
// and plugs in its own commands and hooks before the window is shown.

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "app/browse_list.h"
#include "app/file_dialogs.h"
#include "app/menu.h"
#include "app/option_dialogs.h"
#include "app/options_file.h"
#include "app/picture_ahead.h"
#include "app/picture_view.h"
#include "app/view.h"
#include "app/window_host.h"
#include "core/picture_format.h"
#include "io/picture_open.h"
#include "platform/resources.h"
#include "platform/session.h"
#include "platform/win_types.h"

namespace pv::app {

struct Program {
  const char* name;          // the command's name
  const char* title;         // the window's name in the usage text
  const char* options_file;  // its name in the work directory
  std::span<const OptionField> option_fields;
  bool (*opens)(PictureFormat format);
  // Loads into the current picture, as open_picture does.
  void (*load)(PictureFormat format, const std::string& file_name, bool preview,
               PaletteFactory create_palette);
  // Turns a loaded JPEG upright by its EXIF orientation; false when there
  // was no memory to turn it (told, the picture as it was).
  bool (*orient)(const std::string& jpeg_path, Picture& picture);
  // The menu, its commands and their states, in menu order.
  std::span<const CommandRow> commands;
  const char* about_title;
  const char* about_line;
  SaveGroup jpeg_save_group;
  // The program's dialogs: Open and its own; About and the options dialogs
  // are added by the window.
  void (*add_dialogs)(win::ResourceTable& resources);
};

// "A, B or C": `describe` of each format the program opens, in table order.
std::string list_opened_formats(bool (*opens)(PictureFormat),
                                std::string (*describe)(const FormatInfo& info));

// The window's own variables; the current name is in the dialogs' buffers
// (FileDialogState::FileName), the options in pv::options().
struct MainWindowState {
  win::HWND main_window;
  win::HINSTANCE instance;
  std::string readname;     // the file the current picture came from
  std::string OldFileName;  // FileName kept while a dialog runs
  std::string OptionsFileName;
  bool picture_ever_loaded = false;
};

class MainWindow {
 public:
  // Resets the options and the picture, so each MainWindow is a fresh
  // program, and adds the program's resources. The window comes with show().
  MainWindow(win::Session& session, Program program);
  virtual ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The message loop; returns the quit message's code (1 after a fatal error).
  int run();

  // Opens `path` as the Open command does after its dialog, with the format
  // taken from the extension and no Preview. A name that is not of a format
  // the program opens, or cannot be read, is told in a message box; so is a
  // failed load when `failure` keeps the picture shown.
  enum class LoadFailure { EndsProgram, KeepsPicture };
  void open_file(const std::string& path, LoadFailure failure = LoadFailure::EndsProgram);

  // Browses the files given on the command line: a folder from its first
  // picture, one file within its folder, several files exactly those. The
  // first picture opens as open_file does; false when there is none.
  bool open_arguments(const std::vector<std::string>& paths);
  // The view mode the first picture is shown in.
  void start_in(ViewMode mode) { picture_view_.set_start_mode(mode); }
  // A reduced decode of the first picture, started before the window was
  // made, for the first load to take.
  void decode_first_ahead(PictureAhead ahead) { ahead_ = std::move(ahead); }
  // Every JPEG loaded from now on is turned upright by its EXIF orientation.
  void turn_photos_upright() { auto_orient_ = true; }

  // The commands both programs have.
  // The Open command: its dialog, then the load.
  void open_command();
  void jpeg_options_command();
  void memory_options_command();
  void save_all_options_command();
  void about_command();

  // The load shared by Open, the file argument and the slide show: the
  // picture is replaced and the window fitted to it. A failure either ends
  // the program (the fatal box) or, told in a box, leaves the picture shown
  // as it was; false then.
  bool load(const LoadRequest& request, LoadFailure failure);
  // Runs a coding run on `file_name`, which its progress captions show; a
  // fatal error shows its box and ends the program.
  void guarded_run(const std::string& file_name, const std::function<void()>& run);

  win::HWND hwnd() const { return state_.main_window; }
  MainWindowState& state() { return state_; }
  const MainWindowState& state() const { return state_; }
  View& view() { return view_; }
  PictureView& picture_view() { return picture_view_; }
  // The picture as the view shows it: the current picture, or the reduced
  // decode of its file standing in for it.
  ShownPicture shown() const;
  // The next picture in the browsing direction is decoded and its view
  // rendered, waiting for its key.
  bool next_picture_ready() const { return ready_.has_value(); }
  // Whether a picture is shown, whole or from a reduced decode.
  bool has_picture() const;
  // Decodes the shown picture whole when a reduced decode stands in for
  // it, with the load's progress in the caption; false when there is no
  // picture or the decode failed (told in a box, the view as it was).
  bool need_picture();
  // Fits the window to the picture after an edit changed its size; the
  // background is erased where the old picture may still show.
  enum class Background { Keep, Erase };
  void refit(Background background);
  // The picture shown differs from its file until it is saved or replaced;
  // a browsing key or a drop asks before leaving it then.
  void picture_edited() { edited_ = true; }
  void picture_saved() { edited_ = false; }
  FileDialogState& dialogs() { return dialogs_; }
  bool fatal_error_shown() const { return fatal_; }

 protected:
  // Registers the class, creates the window (start-up work, options file)
  // and shows it; after the program's commands and hooks are plugged.
  void show(int nCmdShow);

  // A program with a timer, a left click that stops something or work to
  // end with the window sets these; without them the timer and the click
  // get the default processing.
  void on_timer(std::function<void()> handler) { timer_ = std::move(handler); }
  void on_left_click(std::function<void()> handler) { left_click_ = std::move(handler); }
  void on_destroy(std::function<void()> handler) { destroy_ = std::move(handler); }

 private:
  win::LRESULT window_procedure(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                win::LPARAM lParam);
  void on_create(win::HWND hwnd, const win::CREATESTRUCT& create);
  // The first file of a drop opens as the file argument does.
  void open_dropped(win::HDROP drop);
  // True when the picture shown may be left: no edits, or the user agrees.
  bool may_leave_picture();
  // The keys that are not menu commands: view, browsing, then scrolling.
  bool on_key(win::WPARAM key);
  void on_wheel(win::WPARAM wParam);
  // Shows the picture the browsing comes to by `move`, skipping files gone
  // meanwhile.
  void browse(const std::function<std::optional<std::string>()>& move, int direction);
  // A reduced decode of a JPEG to be shown fitted: the one kept from
  // browsing, the one made ahead, or one made now. Nothing when the picture
  // is to be decoded whole.
  std::optional<StandIn> stand_in_for(const LoadRequest& request);
  // The reduced decode of the picture left is kept for going back.
  void keep_behind();
  // After a paint: the next picture in the browsing direction is decoded
  // ahead while the window waits.
  void prepare_ahead();
  // While the window waits: once the next picture's decode has ended, it
  // becomes a stand-in and its view is rendered ahead.
  void make_ready();
  // A view scale past what the reduced decode shows needs the picture
  // whole first; false when that failed.
  bool ready_for_scale(double scale);
  win::LRESULT handle_message(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                              win::LPARAM lParam);
  void on_command(win::UINT id);
  void on_window_destroyed();
  void show_loaded_picture(const std::string& path);
  // The caption of the picture shown, or the bare title without one.
  void restore_caption();
  bool load_options();
  // The one place that derives every menu item's state.
  void update_menu();

  win::Session& session_;
  Program program_;
  MainWindowState state_;
  std::string run_name_;  // the file a coding run reads or writes, for its captions
  View view_;
  PictureView picture_view_{view_};
  BrowseList browse_;
  FileDialogState dialogs_;
  std::unique_ptr<WindowHost> host_;
  std::function<void()> timer_;
  std::function<void()> left_click_;
  std::function<void()> destroy_;
  std::optional<StandIn> reduced_;  // of the file shown, while it is shown
  std::optional<StandIn> behind_;   // of the picture browsing left
  PictureAhead ahead_;
  std::optional<StandIn> ready_;  // the next picture, made ready ahead
  int browse_direction_ = 1;
  bool prepare_ahead_ = false;  // after the next paint
  bool edited_ = false;
  bool auto_orient_ = false;
  bool fatal_ = false;
};

}  // namespace pv::app
