#include "shell/main_window.h"

#include <cctype>
#include <filesystem>

#include "app/option_dialogs.h"
#include "app/options_file.h"
#include "batch/name_list.h"
#include "batch/slide_show.h"
#include "core/options.h"
#include "io/picture_io.h"
#include "jpeghost/errors.h"
#include "picture/picture.h"
#include "platform/win_api.h"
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

char format_of_extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "jpg" || extension == "jpeg") return 'j';
  if (extension == "gif") return 'g';
  if (extension == "tga") return 't';
  return 0;
}

MainWindow::MainWindow(Session& session, int nCmdShow) : session_(session) {
  options() = Options{};
  reset_batch();
  FreeAllocated(current_picture());
  add_resources(session.resources());

  WNDCLASS window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return WNDPROC(hwnd, message, wParam, lParam);
  };
  window_class.hCursor = LoadCursor(HINSTANCE{}, IDC_ARROW);
  window_class.hbrBackground = GetStockObject(BLACK_BRUSH);
  window_class.lpszMenuName = "picvane";
  window_class.lpszClassName = szAppName;
  RegisterClass(window_class);
  CreateWindow(szAppName, "Picvane", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
               view_.cxClient, view_.cyClient, HWND{}, HMENU{}, session.instance(), nullptr);
  ShowWindow(state_.hMainWnd, nCmdShow);
  UpdateWindow(state_.hMainWnd);
}

MainWindow::~MainWindow() {
  if (IsWindow(state_.hMainWnd) != 0) DestroyWindow(state_.hMainWnd);
  set_host(nullptr);
}

int MainWindow::run() {
  MSG msg;
  while (GetMessage(&msg, HWND{}, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}

void MainWindow::plug_command(UINT id, CommandHandler handler) {
  plugged_[id] = std::move(handler);
}

LRESULT MainWindow::WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Picture& picture = current_picture();
  switch (message) {
    case WM_CREATE:
      on_create(hwnd, *reinterpret_cast<const CREATESTRUCT*>(lParam));
      return 0;
    case WM_PAINT:
      return app::on_paint(hwnd, view_, picture, display().nColors);
    case WM_QUERYNEWPALETTE:
      return app::on_query_new_palette(hwnd, picture);
    case WM_PALETTECHANGED:
      return app::on_palette_changed(hwnd, wParam, picture);
    case WM_SIZE:
      return app::on_size(hwnd, wParam, lParam, view_, picture, options().AutoResize);
    case WM_HSCROLL:
    case WM_VSCROLL:
      return app::on_scroll(hwnd, message, wParam, lParam, view_, picture);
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

  const HDC hdc = GetDC(hwnd);
  Display& d = display();
  d.nPlanes = static_cast<int16_t>(GetDeviceCaps(hdc, PLANES));
  d.nBitsPixel = static_cast<int16_t>(GetDeviceCaps(hdc, BITSPIXEL));
  d.nColors = colors_of_display(d.nPlanes, d.nBitsPixel);
  TEXTMETRIC metrics;
  GetTextMetrics(hdc, &metrics);
  view_.cxChar = static_cast<int16_t>(metrics.tmAveCharWidth);
  ReleaseDC(hwnd, hdc);

  std::error_code error;
  const std::string work_directory = std::filesystem::current_path(error).string();
  options().TempPath = work_directory;
  state_.OptionsFileName = work_directory;
  if (state_.OptionsFileName.empty() || state_.OptionsFileName.back() != '/') {
    state_.OptionsFileName += '/';
  }
  state_.OptionsFileName += kOptionsFile;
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
      toggle_auto_resize();
      break;
    case kShowScrollbars:
      toggle_scroll_bars();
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
      save_all_options();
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
      about_box();
      break;
    default:
      // Editing plugs in here.
      if (auto plugged = plugged_.find(id); plugged != plugged_.end()) plugged->second();
      break;
  }
  if (IsWindow(state_.hMainWnd) != 0) update_menu();
}

void MainWindow::guarded_run(const std::function<void()>& run) {
  try {
    run();
  } catch (const FatalError& error) {
    host_->end_of_run();
    MessageBox(state_.hMainWnd, error.what(), kFatalErrorCaption, MB_OK | MB_ICONHAND);
    fatal_ = true;
    PostQuitMessage(1);
  }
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
  const char format = format_of_extension(path);
  if (format == 0) {
    const std::string text = "Cannot open " + path + ": not a JPEG, GIF or Targa file name.";
    MessageBox(state_.hMainWnd, text.c_str(), "Picvane", MB_OK | MB_ICONINFORMATION);
    return;
  }
  const HFILE file = _lopen(path.c_str(), OF_READ);
  if (file == HFILE_ERROR) {
    const std::string text = "Cannot open " + path + "!";
    MessageBox(state_.hMainWnd, text.c_str(), "Picvane", MB_OK | MB_ICONINFORMATION);
    return;
  }
  _lclose(file);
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

void MainWindow::toggle_auto_resize() {
  Options& o = options();
  if (o.AutoResize != 0) {
    o.AutoResize = 0;
    apply_show_scroll_bars();
    return;
  }
  o.AutoResize = 1;
  if (current_picture().image_loaded != 0) {
    app::ReSizeWindow(state_.hMainWnd, view_, current_picture());
  }
}

void MainWindow::apply_show_scroll_bars() {
  options().ShowScrollBars = options().ShowScrollBars != 0 ? 0 : 1;
  toggle_scroll_bars();
}

void MainWindow::toggle_scroll_bars() {
  Options& o = options();
  app::reset_view(view_);
  const HWND hwnd = state_.hMainWnd;
  if (o.ShowScrollBars != 0) {
    o.ShowScrollBars = 0;
    view_.hscroll_on = 0;
    view_.vscroll_on = 0;
    SetScrollRange(hwnd, SB_HORZ, 0, 0, 0);
    SetScrollRange(hwnd, SB_VERT, 0, 0, 0);
    return;
  }
  o.ShowScrollBars = 1;
  SetScrollRange(hwnd, SB_HORZ, 0, 100, 0);
  SetScrollRange(hwnd, SB_VERT, 0, 100, 0);
}

bool MainWindow::LoadOptions(const std::string& OptionsFile) {
  Options& o = options();
  if (!app::read_options_file(OptionsFile, app::picvane_option_fields(), o)) return false;
  if (o.AutoResize != 0) {
    if (current_picture().image_loaded != 0) {
      app::ReSizeWindow(state_.hMainWnd, view_, current_picture());
    }
  } else {
    apply_show_scroll_bars();
  }
  return true;
}

void MainWindow::save_all_options() {
  if (!app::write_options_file(state_.OptionsFileName, app::picvane_option_fields(), options())) {
    MessageBox(state_.hMainWnd, "Unable to create options file", nullptr,
               MB_OK | MB_ICONEXCLAMATION);
  }
}

void MainWindow::about_box() {
  DialogBox(state_.hInst, "About", state_.hMainWnd,
            [](HWND hDlg, UINT message, WPARAM wParam, LPARAM) -> BOOL {
              if (message == WM_INITDIALOG) return 1;
              if (message != WM_COMMAND) return 0;
              if (wParam == kIdAboutClose || wParam == IDOK || wParam == IDCANCEL) {
                EndDialog(hDlg, 1);
                return 1;
              }
              return 0;
            });
}

}  // namespace pv::shell
