#include "shell/main_window.h"

#include <cctype>

#include "app/option_dialogs.h"
#include "app/options_file.h"
#include "app/window_commands.h"
#include "batch/name_list.h"
#include "batch/slide_show.h"
#include "core/options.h"
#include "io/picture_io.h"
#include "picture/picture.h"
#include "platform/win_api.h"
#include "shell/edit_commands.h"
#include "shell/resources.h"
#include "shell/save_dialog.h"

namespace pv::shell {

using namespace pv::win;

namespace {

constexpr const char* kOptionsFile = "picvane.sav";

UINT menu_state(bool on, UINT when_on, UINT when_off) {
  return on ? when_on : when_off;
}

}  // namespace

MainWindow::MainWindow(Session& session, int nCmdShow) : session_(session) {
  options() = Options{};
  reset_batch();
  FreeAllocated(current_picture());
  add_resources(session.resources());
  plug_edit_commands(*this);

  app::create_main_window(
      session.instance(),
      [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        return WNDPROC(hwnd, message, wParam, lParam);
      },
      view_, nCmdShow);
}

MainWindow::~MainWindow() {
  app::destroy_main_window(state_.hMainWnd, session_.instance());
  set_host(nullptr);
}

int MainWindow::run() {
  return app::run_message_loop();
}

void MainWindow::plug_command(UINT id, CommandHandler handler) {
  plugged_[id] = std::move(handler);
}

LRESULT MainWindow::WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (const auto answer =
          app::on_view_message(hwnd, message, wParam, lParam, view_, current_picture())) {
    return *answer;
  }
  switch (message) {
    case WM_CREATE:
      on_create(hwnd, *reinterpret_cast<const CREATESTRUCT*>(lParam));
      return 0;
    case WM_COMMAND:
      on_command(static_cast<UINT>(wParam));
      return 0;
    case WM_TIMER:
      on_timer();
      return 0;
    case WM_LBUTTONDOWN:
      stop_on_left_click();
      return 0;
    case WM_DESTROY:
      on_destroy();
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void MainWindow::on_create(HWND hwnd, const CREATESTRUCT& create) {
  state_.hMainWnd = hwnd;
  state_.hInst = create.hInstance;
  host_ = std::make_unique<app::WindowHost>(
      hwnd, [this] { return dialogs_.FileName; }, stop_on_left_click);
  set_host(host_.get());

  app::measure_display(hwnd, view_);
  state_.OptionsFileName = app::take_work_directory(kOptionsFile);
  LoadOptions(state_.OptionsFileName);
  update_menu();
}

void MainWindow::update_menu() {
  const HMENU menu = GetMenu(state_.hMainWnd);
  const Options& o = options();
  for (UINT id :
       {kSave, kHsvAdjustment, kColorBalance, kRotate, kFlipHorizontal, kFlipVertical, kResize}) {
    EnableMenuItem(menu, id, menu_state(state_.picture_ever_loaded, MF_ENABLED, MF_GRAYED));
  }
  EnableMenuItem(menu, kEightBitBitmap, menu_state(display().nColors > 256, MF_ENABLED, MF_GRAYED));
  CheckMenuItem(menu, kEightBitBitmap, menu_state(o.Use_8bitBm != 0, MF_CHECKED, MF_UNCHECKED));
  CheckMenuItem(menu, kAutoResize, menu_state(o.AutoResize != 0, MF_CHECKED, MF_UNCHECKED));
  EnableMenuItem(menu, kShowScrollbars, menu_state(o.AutoResize != 0, MF_GRAYED, MF_ENABLED));
  CheckMenuItem(menu, kShowScrollbars, menu_state(o.ShowScrollBars != 0, MF_CHECKED, MF_UNCHECKED));
  CheckMenuItem(menu, kCycleSlideshow, menu_state(o.sshow_looping != 0, MF_CHECKED, MF_UNCHECKED));
}

void MainWindow::on_command(UINT id) {
  switch (id) {
    case kEightBitBitmap:
      options().Use_8bitBm = options().Use_8bitBm != 0 ? 0 : 1;
      break;
    case kAutoResize:
      app::toggle_auto_resize(state_.hMainWnd, view_);
      break;
    case kShowScrollbars:
      app::toggle_scroll_bars(state_.hMainWnd, view_);
      break;
    case kCycleSlideshow:
      options().sshow_looping = options().sshow_looping != 0 ? 0 : 1;
      break;
    case kBatchConversion:
      batch_conversion_command();
      break;
    case kSlideshow:
      slide_show_command();
      break;
    case kOpen:
      open_command();
      break;
    case kSave:
      save_command();
      break;
    case kSaveAllOptions:
      app::save_all_options(state_.hMainWnd, state_.OptionsFileName, app::picvane_option_fields());
      break;
    case kJpegOptions:
      app::run_jpeg_options_dialog(state_.hInst, state_.hMainWnd, options());
      break;
    case kMemoryOptions:
      app::run_memory_options_dialog(state_.hInst, state_.hMainWnd, options());
      break;
    case kExit:
      SendMessage(state_.hMainWnd, WM_CLOSE, 0, 0);
      return;
    case kAbout:
      app::run_about_box(state_.hInst, state_.hMainWnd);
      break;
    default:
      // Editing plugs in here.
      if (auto plugged = plugged_.find(id); plugged != plugged_.end()) plugged->second();
      break;
  }
  if (IsWindow(state_.hMainWnd) != 0) update_menu();
}

void MainWindow::guarded_run(const std::function<void()>& run) {
  if (!app::guarded_run(state_.hMainWnd, *host_, run)) fatal_ = true;
}

void MainWindow::perform_load() {
  Picture& picture = current_picture();
  Options& o = options();
  const auto format = format_of_letter(o.FileFormat);
  if (format && can_load(*format)) {
    load_picture(*format, dialogs_.FileName, dialogs_.Preview != 0, app::create_layer_palette);
  }
  // The picture counts as held only once the window is fitted, so the
  // fitting's own size message does not refit it again.
  picture.image_loaded = 0;
  state_.picture_ever_loaded = true;
  update_menu();
  app::reset_view(view_);
  app::MaximizeSize(state_.hMainWnd, view_, picture, o.AutoResize);
  InvalidateRect(state_.hMainWnd, nullptr, 1);
  app::UpdateCaptionBar(state_.hMainWnd, dialogs_.FileName, picture);
  picture.image_loaded = 1;
}

void MainWindow::open_command() {
  dialogs_.FileName = state_.readname;
  state_.OldFileName = dialogs_.FileName;
  if (app::run_open_dialog(state_.hInst, state_.hMainWnd, dialogs_, options().FileFormat) != 0) {
    const std::string loading = "Picvane - " + dialogs_.FileName + ": loading...";
    SetWindowText(state_.hMainWnd, loading.c_str());
    guarded_run([this] { perform_load(); });
  } else {
    dialogs_.FileName = state_.OldFileName;
  }
  state_.readname = dialogs_.FileName;
  // The show goes on from its next name.
  if (batch().SlideShow != 0) SetTimer(state_.hMainWnd, kSlideShowTimer, kNextSlideDelay);
}

void MainWindow::open_file(const std::string& path) {
  const char format =
      app::command_line_format(state_.hMainWnd, path, "jgt", "a JPEG, GIF or Targa");
  if (format == 0) return;
  dialogs_.FileName = path;
  options().FileFormat = format;
  dialogs_.Preview = 0;
  const std::string loading = "Picvane - " + path + ": loading...";
  SetWindowText(state_.hMainWnd, loading.c_str());
  guarded_run([this] { perform_load(); });
  state_.readname = dialogs_.FileName;
}

void MainWindow::save_command() {
  Options& o = options();
  state_.OldFileName = dialogs_.FileName;
  state_.TempFormat = o.FileFormat;
  o.FileFormat = o.SaveFileFormat;
  const int handle = run_save_dialog(state_.hInst, state_.hMainWnd, dialogs_, o.FileFormat);
  if (handle > 0) {
    if (const auto format = format_of_letter(o.FileFormat)) {
      guarded_run([&] { save_picture(*format, handle, dialogs_.FileName); });
    } else {
      _lclose(handle);
    }
  }
  o.SaveFileFormat = o.FileFormat;
  o.FileFormat = state_.TempFormat;
  dialogs_.FileName = state_.OldFileName;
  if (!fatal_) app::UpdateCaptionBar(state_.hMainWnd, dialogs_.FileName, current_picture());
}

void MainWindow::on_destroy() {
  Picture& picture = current_picture();
  if (picture.image_loaded != 0) FreeAllocated(picture);
  if (batch().SlideShow != 0) sshow_end();
  PostQuitMessage(fatal_ ? 1 : 0);
}

bool MainWindow::LoadOptions(const std::string& OptionsFile) {
  Options& o = options();
  if (!app::read_options_file(OptionsFile, app::picvane_option_fields(), o)) return false;
  app::apply_view_options(state_.hMainWnd, view_);
  return true;
}

}  // namespace pv::shell
