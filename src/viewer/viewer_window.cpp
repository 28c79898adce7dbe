#include "viewer/viewer_window.h"

#include "app/option_dialogs.h"
#include "app/options_file.h"
#include "app/window_commands.h"
#include "core/options.h"
#include "io/picture_open.h"
#include "picture/picture.h"
#include "platform/win_api.h"
#include "viewer/resources.h"

namespace pv::viewer {

using namespace pv::win;

namespace {

constexpr const char* kOptionsFile = "picvanev.sav";

UINT menu_state(bool on, UINT when_on, UINT when_off) {
  return on ? when_on : when_off;
}

}  // namespace

ViewerWindow::ViewerWindow(Session& session, int nCmdShow) {
  options() = Options{};
  FreeAllocated(current_picture());
  add_resources(session.resources());

  app::create_main_window(
      session.instance(),
      [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        return WNDPROC(hwnd, message, wParam, lParam);
      },
      view_, nCmdShow);
}

ViewerWindow::~ViewerWindow() {
  app::destroy_main_window(hMainWnd, HINSTANCE{});
  set_host(nullptr);
}

int ViewerWindow::run() {
  return app::run_message_loop();
}

LRESULT ViewerWindow::WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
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
    case WM_DESTROY:
      on_destroy();
      return 0;
    default:
      // The timer and the left button too: the viewer has nothing to stop.
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void ViewerWindow::on_create(HWND hwnd, const CREATESTRUCT& create) {
  hMainWnd = hwnd;
  hInst = create.hInstance;
  // No stop-click: a click during a decode gets the default processing.
  host_ = std::make_unique<app::WindowHost>(
      hwnd, [this] { return dialogs_.FileName; }, std::function<void()>{});
  set_host(host_.get());
  app::measure_display(hwnd, view_);
  OptionsFileName = app::take_work_directory(kOptionsFile);
  LoadOptions(OptionsFileName);
  update_menu();
}

void ViewerWindow::update_menu() {
  const HMENU menu = GetMenu(hMainWnd);
  const Options& o = options();
  EnableMenuItem(menu, kEightBitBitmap, menu_state(display().nColors > 256, MF_ENABLED, MF_GRAYED));
  CheckMenuItem(menu, kEightBitBitmap, menu_state(o.Use_8bitBm != 0, MF_CHECKED, MF_UNCHECKED));
  CheckMenuItem(menu, kAutoResize, menu_state(o.AutoResize != 0, MF_CHECKED, MF_UNCHECKED));
  EnableMenuItem(menu, kShowScrollbars, menu_state(o.AutoResize != 0, MF_GRAYED, MF_ENABLED));
  CheckMenuItem(menu, kShowScrollbars, menu_state(o.ShowScrollBars != 0, MF_CHECKED, MF_UNCHECKED));
}

void ViewerWindow::on_command(UINT id) {
  switch (id) {
    case kEightBitBitmap:
      options().Use_8bitBm = options().Use_8bitBm != 0 ? 0 : 1;
      break;
    case kAutoResize:
      app::toggle_auto_resize(hMainWnd, view_);
      break;
    case kShowScrollbars:
      app::toggle_scroll_bars(hMainWnd, view_);
      break;
    case kOpen:
      open_command();
      break;
    case kSaveAllOptions:
      app::save_all_options(hMainWnd, OptionsFileName, app::picvanev_option_fields());
      break;
    case kJpegOptions:
      app::run_jpeg_options_dialog(hInst, hMainWnd, options(), app::SaveGroup::Greyed);
      break;
    case kMemoryOptions:
      app::run_memory_options_dialog(hInst, hMainWnd, options());
      break;
    case kExit:
      SendMessage(hMainWnd, WM_CLOSE, 0, 0);
      return;
    case kAbout:
      app::run_about_box(hInst, hMainWnd);
      break;
    default:
      return;
  }
  if (IsWindow(hMainWnd) != 0) update_menu();
}

void ViewerWindow::perform_load() {
  Picture& picture = current_picture();
  FreeAllocated(picture);
  // The options file's letter was made 'j' or 'g' when it was read.
  if (options().FileFormat == 'g') {
    open_gif(dialogs_.FileName);
  } else {
    open_jpeg(dialogs_.FileName, dialogs_.Preview != 0);
  }
  complete_loaded_picture(app::create_layer_palette);
  // The picture counts as held only once the window is fitted, so the
  // fitting's own size message does not refit it again.
  picture.image_loaded = 0;
  app::reset_view(view_);
  app::MaximizeSize(hMainWnd, view_, picture, options().AutoResize);
  InvalidateRect(hMainWnd, nullptr, 1);
  app::UpdateCaptionBar(hMainWnd, dialogs_.FileName, picture);
  picture.image_loaded = 1;
}

void ViewerWindow::load_guarded() {
  const std::string loading = "Picvane - " + dialogs_.FileName + ": loading...";
  SetWindowText(hMainWnd, loading.c_str());
  if (!app::guarded_run(hMainWnd, *host_, [this] { perform_load(); })) fatal_ = true;
}

void ViewerWindow::open_command() {
  dialogs_.FileName = readname;
  OldFileName = dialogs_.FileName;
  if (app::run_open_dialog(hInst, hMainWnd, dialogs_, options().FileFormat) != 0) {
    load_guarded();
  } else {
    dialogs_.FileName = OldFileName;
  }
  readname = dialogs_.FileName;
}

void ViewerWindow::open_file(const std::string& path) {
  const char format = app::command_line_format(hMainWnd, path, "jg", "a JPEG or GIF");
  if (format == 0) return;
  dialogs_.FileName = path;
  options().FileFormat = format;
  dialogs_.Preview = 0;
  load_guarded();
  readname = dialogs_.FileName;
}

void ViewerWindow::on_destroy() {
  Picture& picture = current_picture();
  if (picture.image_loaded != 0) FreeAllocated(picture);
  PostQuitMessage(fatal_ ? 1 : 0);
}

bool ViewerWindow::LoadOptions(const std::string& OptionsFile) {
  Options& o = options();
  if (!app::read_options_file(OptionsFile, app::picvanev_option_fields(), o)) return false;
  // Only another program writes a third letter; the viewer loads JPEG and
  // GIF alone, so such a letter means JPEG.
  if (o.FileFormat != 'g') o.FileFormat = 'j';
  app::apply_view_options(hMainWnd, view_);
  return true;
}

}  // namespace pv::viewer
