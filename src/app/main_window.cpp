#include "app/main_window.h"

#include "app/about_box.h"
#include "app/guarded_run.h"
#include "app/menu.h"
#include "app/program_icon.h"
#include "app/start_up.h"
#include "app/view_toggles.h"
#include "app/window_class.h"
#include "core/options.h"
#include "picture/picture.h"
#include "platform/win_api.h"
#include "platform/win_constants.h"

namespace pv::app {

using namespace pv::win;

namespace {

constexpr const char* kCannotCreateOptionsFile = "Unable to create options file";
constexpr const char* kMessageCaption = "Picvane";

std::string loading_caption(const std::string& file_name) {
  return "Picvane - " + file_name + ": loading...";
}

std::string format_name(const FormatInfo& info) {
  return std::string(info.name);
}

std::string not_opened_text(const std::string& path, bool (*opens)(PictureFormat)) {
  return "Cannot open " + path + ": not a " + list_opened_formats(opens, format_name) +
         " file name.";
}

char usable_letter(char letter, bool (*usable)(PictureFormat)) {
  const auto format = format_of_letter(letter);
  return format && usable(*format) ? letter : letter_of(PictureFormat::Jpeg);
}

}  // namespace

std::string list_opened_formats(bool (*opens)(PictureFormat),
                                std::string (*describe)(const FormatInfo& info)) {
  std::string text;
  std::string last;
  for (const FormatInfo& info : kPictureFormats) {
    if (!opens(info.format)) continue;
    if (!last.empty()) text += (text.empty() ? "" : ", ") + last;
    last = describe(info);
  }
  return text.empty() ? last : text + " or " + last;
}

MainWindow::MainWindow(Session& session, Program program)
    : session_(session), program_(std::move(program)) {
  options() = Options{};
  FreeAllocated(current_picture());
  ResourceTable& resources = session.resources();
  resources.add_icon(program_icon());
  resources.add_menu(program_.menu);
  resources.add_dialog(about_dialog_template(program_.about_title, program_.about_line));
  resources.add_dialog(jpeg_options_template());
  resources.add_dialog(memory_options_template());
  program_.add_dialogs(resources);
  plug_shared_commands();
}

MainWindow::~MainWindow() {
  destroy_main_window(state_.main_window, session_.instance());
  set_host(nullptr);
}

void MainWindow::show(int nCmdShow) {
  create_main_window(
      session_.instance(),
      [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        return window_procedure(hwnd, message, wParam, lParam);
      },
      view_, nCmdShow);
}

int MainWindow::run() {
  return run_message_loop();
}

void MainWindow::plug_command(UINT id, CommandHandler handler) {
  commands_[id] = std::move(handler);
}

void MainWindow::plug_shared_commands() {
  plug_command(kEightBitBitmap, [] { options().Use_8bitBm = options().Use_8bitBm != 0 ? 0 : 1; });
  plug_command(kAutoResize, [this] { toggle_auto_resize(state_.main_window, view_); });
  plug_command(kShowScrollbars, [this] { toggle_scroll_bars(state_.main_window, view_); });
  plug_command(kOpen, [this] { open_command(); });
  plug_command(kSaveAllOptions, [this] {
    if (!write_options_file(state_.OptionsFileName, program_.option_fields, options())) {
      MessageBox(state_.main_window, kCannotCreateOptionsFile, nullptr, MB_OK | MB_ICONEXCLAMATION);
    }
  });
  plug_command(kJpegOptions, [this] {
    run_jpeg_options_dialog(state_.instance, state_.main_window, options(),
                            program_.jpeg_save_group);
  });
  plug_command(kMemoryOptions, [this] {
    run_memory_options_dialog(state_.instance, state_.main_window, options());
  });
  plug_command(kAbout, [this] { run_about_box(state_.instance, state_.main_window); });
}

LRESULT MainWindow::window_procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (const auto answer =
          on_view_message(hwnd, message, wParam, lParam, view_, current_picture())) {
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
      if (!timer_) break;
      timer_();
      return 0;
    case WM_DROPFILES:
      open_dropped(HDROP{static_cast<WORD>(wParam)});
      return 0;
    case WM_LBUTTONDOWN:
      if (!left_click_) break;
      left_click_();
      return 0;
    case WM_DESTROY:
      on_window_destroyed();
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void MainWindow::on_create(HWND hwnd, const CREATESTRUCT& create) {
  state_.main_window = hwnd;
  state_.instance = create.hInstance;
  // Without a stop-click a click during a decode gets the default processing.
  host_ = std::make_unique<WindowHost>(
      hwnd, [this] { return dialogs_.FileName; }, left_click_);
  set_host(host_.get());
  measure_display(hwnd, view_);
  state_.OptionsFileName = take_work_directory(hwnd, program_.options_file);
  load_options();
  update_menu();
  DragAcceptFiles(hwnd, 1);
}

void MainWindow::open_dropped(HDROP drop) {
  std::string name(DragQueryFile(drop, 0, nullptr, 0), '\0');
  DragQueryFile(drop, 0, name.data(), static_cast<UINT>(name.size() + 1));
  DragFinish(drop);
  if (!name.empty()) open_file(name);
}

void MainWindow::update_menu() {
  const HMENU menu = GetMenu(state_.main_window);
  const Options& o = options();
  if (menu_states_) menu_states_(menu);
  EnableMenuItem(menu, kEightBitBitmap, menu_state(display().nColors > 256, MF_ENABLED, MF_GRAYED));
  CheckMenuItem(menu, kEightBitBitmap, menu_state(o.Use_8bitBm != 0, MF_CHECKED, MF_UNCHECKED));
  CheckMenuItem(menu, kAutoResize, menu_state(o.AutoResize != 0, MF_CHECKED, MF_UNCHECKED));
  EnableMenuItem(menu, kShowScrollbars, menu_state(o.AutoResize != 0, MF_GRAYED, MF_ENABLED));
  CheckMenuItem(menu, kShowScrollbars, menu_state(o.ShowScrollBars != 0, MF_CHECKED, MF_UNCHECKED));
}

void MainWindow::on_command(UINT id) {
  if (id == kExit) {
    SendMessage(state_.main_window, WM_CLOSE, 0, 0);
    return;
  }
  const auto command = commands_.find(id);
  // A command of the other program's menu does nothing here.
  if (command == commands_.end()) return;
  command->second();
  if (IsWindow(state_.main_window) != 0) update_menu();
}

void MainWindow::guarded_run(const std::function<void()>& run) {
  if (!app::guarded_run(state_.main_window, *host_, run)) fatal_ = true;
}

void MainWindow::perform_load() {
  Picture& picture = current_picture();
  Options& o = options();
  const auto format = format_of_letter(o.FileFormat);
  if (format && program_.opens(*format)) {
    program_.load(*format, dialogs_.FileName, dialogs_.Preview != 0, create_layer_palette);
  }
  // The picture counts as held only once the window is fitted, so the
  // fitting's own size message does not refit it again.
  picture.image_loaded = 0;
  state_.picture_ever_loaded = true;
  update_menu();
  reset_view(view_);
  MaximizeSize(state_.main_window, view_, picture, o.AutoResize);
  InvalidateRect(state_.main_window, nullptr, 1);
  UpdateCaptionBar(state_.main_window, dialogs_.FileName, picture);
  picture.image_loaded = 1;
}

void MainWindow::load_with_caption() {
  SetWindowText(state_.main_window, loading_caption(dialogs_.FileName).c_str());
  guarded_run([this] { perform_load(); });
}

void MainWindow::open_command() {
  dialogs_.FileName = state_.readname;
  state_.OldFileName = dialogs_.FileName;
  if (run_open_dialog(state_.instance, state_.main_window, dialogs_, options().FileFormat) != 0) {
    load_with_caption();
  } else {
    dialogs_.FileName = state_.OldFileName;
  }
  state_.readname = dialogs_.FileName;
}

void MainWindow::open_file(const std::string& path) {
  const auto format = format_of_extension(path);
  if (!format || !program_.opens(*format)) {
    MessageBox(state_.main_window, not_opened_text(path, program_.opens).c_str(), kMessageCaption,
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  const HFILE file = _lopen(path.c_str(), OF_READ);
  if (file == HFILE_ERROR) {
    MessageBox(state_.main_window, cannot_open_text(path).c_str(), kMessageCaption,
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  _lclose(file);
  dialogs_.FileName = path;
  options().FileFormat = letter_of(*format);
  dialogs_.Preview = 0;
  load_with_caption();
  state_.readname = dialogs_.FileName;
}

void MainWindow::on_window_destroyed() {
  Picture& picture = current_picture();
  if (picture.image_loaded != 0) FreeAllocated(picture);
  if (destroy_) destroy_();
  PostQuitMessage(fatal_ ? 1 : 0);
}

bool MainWindow::load_options() {
  Options& o = options();
  if (!read_options_file(state_.OptionsFileName, program_.option_fields, o)) return false;
  // A short or hand-made file may hold any letter; one the program cannot
  // use means JPEG, so no load or save ever runs without a format.
  o.FileFormat = usable_letter(o.FileFormat, program_.opens);
  o.SaveFileFormat = usable_letter(o.SaveFileFormat, can_save);
  apply_view_options(state_.main_window, view_);
  return true;
}

}  // namespace pv::app
