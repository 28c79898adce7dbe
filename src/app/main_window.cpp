/*
 * Drives one program's main window from construction to quit. Messages pass first to the picture
 * view, then to the view toggles, then to this class's own switch; anything left goes to
 * DefWindowProc. Every load goes through load(): for a fitted JPEG it may show a reduced decode
 * (reduced_) and decode the whole picture later, in need_picture, when a zoom or command asks for
 * more. Three slots share reduced decodes: behind_ keeps the one of the picture just left, and
 * ahead_ decodes the next one after a paint. A timer polls ahead_ and moves the result into
 * ready_, which stand_in_for takes before trying the other slots.
 */
#include "app/main_window.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "app/about_box.h"
#include "app/guarded_run.h"
#include "app/menu.h"
#include "app/program_icon.h"
#include "app/start_up.h"
#include "app/view_toggles.h"
#include "app/window_class.h"
#include "core/options.h"
#include "jpeghost/errors.h"
#include "picture/picture.h"
#include "picture/reduced_jpeg.h"
#include "platform/win_api.h"
#include "platform/win_constants.h"

namespace pv::app {

using namespace pv::win;

namespace {

constexpr const char* kCannotCreateOptionsFile = "Unable to create options file";
// Caption of the information boxes, and the bare window title that restore_caption sets when no
// picture is shown.
constexpr const char* kMessageCaption = "Picvane";

// The slide show's timer is 1.
constexpr UINT kAheadTimer = 2;
// How often the window looks whether the next picture's decode has ended.
constexpr UINT kAheadPoll = 20;

// A reduced decode covers the fit of the whole screen, the largest the
// fitted view asks for.
std::pair<int, int> reduction_box() {
  // Read afresh on each call; stand_in_for, prepare_ahead and make_ready pass it to serves and
  // take, so a decode is reused only for the same box.
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// need_picture compares width and height with the whole decode's size, so they are the full
// picture's dimensions, not the reduced pixels'.
ShownPicture shown_of(const StandIn& stand_in) {
  return ShownPicture{stand_in.picture, stand_in.width, stand_in.height, stand_in.reduction};
}

std::string loading_caption(const std::string& file_name) {
  return "Picvane - " + file_name + ": loading...";
}

// A load that failed while another picture stays shown.
std::string load_failed_text(const std::string& path, std::string message) {
  // Trailing newlines of the error text are dropped so the box ends with the message, e.g. "bad
  // header\n\n" gives "path: bad header".
  while (!message.empty() && message.back() == '\n')
    message.pop_back();
  return path + ": " + message;
}

std::string leave_question(const std::string& file_name) {
  return file_name + " has changes that are not saved. Leave it?";
}

std::string no_pictures_text(const std::string& folder) {
  return "No pictures to show in " + folder + ".";
}

std::string format_name(const FormatInfo& info) {
  return std::string(info.name);
}

std::string not_opened_text(const std::string& path, bool (*opens)(PictureFormat)) {
  // With formats A, B and C opened this gives "Cannot open x: not a A, B or C file name.".
  return "Cannot open " + path + ": not a " + list_opened_formats(opens, format_name) +
         " file name.";
}

char usable_letter(char letter, bool (*usable)(PictureFormat)) {
  const auto format = format_of_letter(letter);
  // A letter that names no format, or one `usable` rejects, falls back to the JPEG letter.
  return format && usable(*format) ? letter : letter_of(PictureFormat::Jpeg);
}

}  // namespace

std::string list_opened_formats(bool (*opens)(PictureFormat),
                                std::string (*describe)(const FormatInfo& info)) {
  // Each name is held back one step in `last`, so only the final one is joined with " or ". For A,
  // B and C: after A, last is A; after B, text is "A"; after C, text is "A, B" and the result is
  // "A, B or C". One format gives just its name; none gives an empty string.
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
    : session_(session), program_(std::move(program)), browse_(program_.opens) {
  options() = Options{};
  FreeAllocated(current_picture());
  ResourceTable& resources = session.resources();
  // The resources go into the session's table here; the window itself is made only in show().
  resources.add_icon(program_icon());
  resources.add_menu(menu_template(program_.commands));
  resources.add_dialog(about_dialog_template(program_.about_title, program_.about_line));
  resources.add_dialog(jpeg_options_template());
  resources.add_dialog(memory_options_template());
  program_.add_dialogs(resources);
}

MainWindow::~MainWindow() {
  // set_host received host_.get() in on_create; it is cleared here because host_ is destroyed only
  // after this body returns.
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
  // The code is the one on_window_destroyed posts: 1 once fatal_ is set, else 0.
  return run_message_loop();
}

void MainWindow::jpeg_options_command() {
  run_jpeg_options_dialog(state_.instance, state_.main_window, options(), program_.jpeg_save_group);
}

void MainWindow::memory_options_command() {
  run_memory_options_dialog(state_.instance, state_.main_window, options());
}

void MainWindow::save_all_options_command() {
  if (!write_options_file(state_.OptionsFileName, program_.option_fields, options())) {
    // A null caption makes Windows show its default "Error" caption.
    MessageBox(state_.main_window, kCannotCreateOptionsFile, nullptr, MB_OK | MB_ICONEXCLAMATION);
  }
}

void MainWindow::about_command() {
  run_about_box(state_.instance, state_.main_window);
}

LRESULT MainWindow::window_procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The next decode ahead starts only after a paint has put the loaded picture on screen. The flag
  // is cleared first, so this happens once per shown picture.
  const LRESULT answer = handle_message(hwnd, message, wParam, lParam);
  if (message == WM_PAINT && prepare_ahead_) {
    prepare_ahead_ = false;
    prepare_ahead();
  }
  // A window sized past the screen by hand.
  if (message == WM_SIZE) ready_for_scale(picture_view_.scale());
  return answer;
}

LRESULT MainWindow::handle_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A handler that returns a value ends the chain; the picture view sees each message before the
  // view toggles and this switch.
  if (const auto answer = picture_view_.on_message(hwnd, message, wParam, lParam, shown())) {
    return *answer;
  }
  if (const auto answer =
          on_view_message(hwnd, message, wParam, lParam, view_, current_picture())) {
    return *answer;
  }
  switch (message) {
    case WM_KEYDOWN:
      // Without a picture, or with a key no binding takes, the key goes to DefWindowProc.
      if (!has_picture() || !on_key(wParam)) break;
      return 0;
    case WM_MOUSEWHEEL:
      if (!has_picture()) break;
      on_wheel(wParam);
      return 0;
    case WM_CREATE:
      // For WM_CREATE, lParam points to the CREATESTRUCT passed to window creation.
      on_create(hwnd, *reinterpret_cast<const CREATESTRUCT*>(lParam));
      return 0;
    case WM_COMMAND:
      on_command(static_cast<UINT>(wParam));
      return 0;
    case WM_TIMER:
      // The ahead timer is taken before timer_, so a program's own timer handler never sees it.
      if (wParam == kAheadTimer) {
        make_ready();
        return 0;
      }
      if (!timer_) break;
      timer_();
      return 0;
    case WM_DROPFILES:
      open_dropped(HDROP{static_cast<WORD>(wParam)});
      return 0;
    case WM_LBUTTONDOWN:
      // Empty unless on_left_click was called; the click then gets the default processing.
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
  // Filled first, since every call below reads state_.main_window.
  state_.main_window = hwnd;
  state_.instance = create.hInstance;
  // Without a stop-click a click during a decode gets the default processing.
  host_ = std::make_unique<WindowHost>(
      hwnd, [this] { return run_name_; }, left_click_);
  // The host stays published until the destructor clears it.
  set_host(host_.get());
  measure_display(hwnd, view_);
  // The options file lives in the work directory, so its name must be known before load_options
  // reads it.
  state_.OptionsFileName = take_work_directory(hwnd, program_.options_file);
  load_options();
  // Run after the options are read, so checked items reflect them.
  update_menu();
  // Without this the window gets no WM_DROPFILES.
  DragAcceptFiles(hwnd, 1);
}

void MainWindow::open_dropped(HDROP drop) {
  // With a null buffer DragQueryFile gives the name's length without its terminator. The string is
  // sized to that, and the second call may use size + 1 because a std::string keeps room for its
  // terminating null.
  std::string name(DragQueryFile(drop, 0, nullptr, 0), '\0');
  DragQueryFile(drop, 0, name.data(), static_cast<UINT>(name.size() + 1));
  // The drop handle is released whether or not the name is opened.
  DragFinish(drop);
  // The program goes on after a drop that fails, with its picture.
  if (name.empty() || !may_leave_picture()) return;
  open_file(name, LoadFailure::KeepsPicture);
  // show_loaded_picture sets readname only when the load succeeded, so the browse list moves to
  // the dropped file's folder just then.
  if (state_.readname == name) browse_.follow_folder_of(name);
}

namespace {

using KeyCondition = bool (*)(HWND hwnd, const PictureView& view);

bool always(HWND, const PictureView&) {
  return true;
}
// With a horizontal bar shown the arrow keys do not browse; they fall to the later Scroll bindings
// of the same keys.
bool without_horizontal_bar(HWND hwnd, const PictureView& view) {
  return !view.scrolls(hwnd, SB_HORZ);
}
bool without_vertical_bar(HWND hwnd, const PictureView& view) {
  return !view.scrolls(hwnd, SB_VERT);
}
bool without_bars(HWND hwnd, const PictureView& view) {
  return !view.scrolls(hwnd, SB_HORZ) && !view.scrolls(hwnd, SB_VERT);
}
bool when_full_screen(HWND, const PictureView& view) {
  return view.full_screen();
}

enum class KeyAction {
  Next,
  Previous,
  First,
  Last,
  ZoomIn,
  ZoomOut,
  OneToOne,
  Fit,
  FullScreen,
  Scroll,       // along `bar` by `code`
  ScrollToEnd,  // to `thumb` along the vertical bar, with Ctrl along both
};

// The first binding in kKeys whose key matches and whose `when` holds wins. The browsing form of a
// key is listed before its scrolling form, so the scrolling form acts only when the condition
// fails.
struct KeyBinding {
  int key;
  KeyCondition when;  // else the next binding of the key
  KeyAction action;
  int bar = 0;
  WPARAM code = 0;
  int thumb = 0;
};

// Every key that is not a menu's: the view and browsing keys first, then
// the keys that scroll as the scroll bars do.
constexpr KeyBinding kKeys[] = {
    {VK_SPACE, always, KeyAction::Next},
    {VK_BACK, always, KeyAction::Previous},
    {VK_RIGHT, without_horizontal_bar, KeyAction::Next},
    {VK_LEFT, without_horizontal_bar, KeyAction::Previous},
    {VK_NEXT, without_vertical_bar, KeyAction::Next},
    {VK_PRIOR, without_vertical_bar, KeyAction::Previous},
    {VK_HOME, without_bars, KeyAction::First},
    {VK_END, without_bars, KeyAction::Last},
    {VK_ADD, always, KeyAction::ZoomIn},
    {VK_SUBTRACT, always, KeyAction::ZoomOut},
    {'1', always, KeyAction::OneToOne},
    {'0', always, KeyAction::Fit},
    {VK_F11, always, KeyAction::FullScreen},
    {'F', always, KeyAction::FullScreen},
    {VK_ESCAPE, when_full_screen, KeyAction::FullScreen},
    {VK_UP, always, KeyAction::Scroll, SB_VERT, SB_LINEUP},
    {VK_DOWN, always, KeyAction::Scroll, SB_VERT, SB_LINEDOWN},
    {VK_LEFT, always, KeyAction::Scroll, SB_HORZ, SB_LINEUP},
    {VK_RIGHT, always, KeyAction::Scroll, SB_HORZ, SB_LINEDOWN},
    {VK_PRIOR, always, KeyAction::Scroll, SB_VERT, SB_PAGEUP},
    {VK_NEXT, always, KeyAction::Scroll, SB_VERT, SB_PAGEDOWN},
    {VK_HOME, always, KeyAction::ScrollToEnd, 0, 0, 0},
    {VK_END, always, KeyAction::ScrollToEnd, 0, 0, 100},
};

}  // namespace

bool MainWindow::on_key(WPARAM key) {
  const HWND hwnd = state_.main_window;
  const int16_t AutoResize = options().AutoResize;
  // Searched in table order, comparing the key code as a WPARAM.
  const auto binding = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const KeyBinding& b) {
    return static_cast<WPARAM>(b.key) == key && b.when(hwnd, picture_view_);
  });
  // False leaves the key to DefWindowProc.
  if (binding == std::end(kKeys)) return false;
  switch (binding->action) {
    case KeyAction::Next:
      // The direction is kept so prepare_ahead decodes the picture the same key would bring next.
      browse([this] { return browse_.step(1); }, 1);
      break;
    case KeyAction::Previous:
      browse([this] { return browse_.step(-1); }, -1);
      break;
    case KeyAction::First:
      // First counts as browsing forward and Last as browsing back, for the decode ahead.
      browse([this] { return browse_.first(); }, 1);
      break;
    case KeyAction::Last:
      browse([this] { return browse_.last(); }, -1);
      break;
    case KeyAction::ZoomIn:
      // Zooming in may pass what a reduced decode shows, so the whole picture is decoded first; if
      // that fails the zoom is dropped. Zooming out gets no such check.
      if (!ready_for_scale(picture_view_.zoom_target(hwnd, 1, shown()))) break;
      picture_view_.zoom_about_centre(hwnd, 1, shown(), AutoResize);
      break;
    case KeyAction::ZoomOut:
      picture_view_.zoom_about_centre(hwnd, -1, shown(), AutoResize);
      break;
    case KeyAction::OneToOne:
      if (!ready_for_scale(1.0)) break;
      picture_view_.set_mode(hwnd, ViewMode::OneToOne, shown(), AutoResize);
      break;
    case KeyAction::Fit:
      picture_view_.set_mode(hwnd, ViewMode::Fit, shown(), AutoResize);
      break;
    case KeyAction::FullScreen:
      picture_view_.toggle_full_screen(hwnd, shown());
      break;
    case KeyAction::Scroll:
      picture_view_.scroll(hwnd, binding->bar, binding->code, 0, shown());
      break;
    case KeyAction::ScrollToEnd:
      // Home and End move the vertical thumb to 0 and 100. GetKeyState is negative while Ctrl is
      // down, and then the horizontal bar moves too.
      picture_view_.scroll(hwnd, SB_VERT, SB_THUMBPOSITION, binding->thumb, shown());
      if (GetKeyState(VK_CONTROL) < 0) {
        picture_view_.scroll(hwnd, SB_HORZ, SB_THUMBPOSITION, binding->thumb, shown());
      }
      break;
  }
  return true;
}

void MainWindow::on_wheel(WPARAM wParam) {
  const HWND hwnd = state_.main_window;
  // Ctrl with the wheel zooms about the pointer; the low word holds the key flags and the high
  // word the signed delta.
  if ((low_word(wParam) & MK_CONTROL) != 0) {
    const int delta = static_cast<int16_t>(high_word(wParam));
    // Only the sign of the delta is used, so each wheel message zooms one step whatever its size;
    // a zero delta does nothing.
    const int direction = delta > 0 ? 1 : -1;
    if (delta == 0 || !ready_for_scale(picture_view_.zoom_target(hwnd, direction, shown()))) return;
    picture_view_.zoom(hwnd, direction, picture_view_.pointer(), shown(), options().AutoResize);
    return;
  }
  scroll_by_wheel(wParam, [&](int bar, WPARAM code, int thumb) {
    picture_view_.scroll(hwnd, bar, code, thumb, shown());
  });
}

void MainWindow::browse(const std::function<std::optional<std::string>()>& move, int direction) {
  if (!may_leave_picture()) return;
  browse_direction_ = direction;
  // A file removed since the folder was listed is passed over.
  for (size_t tries = std::max<size_t>(browse_.size(), 1); tries > 0; --tries) {
    const std::optional<std::string> path = move();
    // No path means browsing ended, and the picture stays.
    if (!path) return;
    struct stat status {};
    if (stat(path->c_str(), &status) != 0 && errno == ENOENT) continue;
    open_file(*path, LoadFailure::KeepsPicture);
    return;
  }
}

bool MainWindow::open_arguments(const std::vector<std::string>& paths) {
  if (paths.empty()) return false;
  std::optional<std::string> first;
  struct stat status {};
  // A single path whose stat fails is treated as a file, so open_file reports it.
  if (paths.size() == 1 && stat(paths[0].c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    if (!browse_.use_folder(paths[0])) {
      MessageBox(state_.main_window, no_pictures_text(paths[0]).c_str(), kMessageCaption,
                 MB_OK | MB_ICONINFORMATION);
      return false;
    }
    first = browse_.first();
  } else if (paths.size() > 1) {
    browse_.use_files(paths);
    first = paths[0];
  } else {
    first = paths[0];
    browse_.follow_folder_of(paths[0]);
  }
  // With the default failure mode, a first picture that fails to load ends the program.
  open_file(*first);
  return true;
}

bool MainWindow::may_leave_picture() {
  if (!edited_ || current_picture().image_loaded == 0) return true;
  return MessageBox(state_.main_window, leave_question(state_.readname).c_str(), kMessageCaption,
                    MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void MainWindow::refit(Background background) {
  // The caption is updated first, then the window is fitted. Erase clears what a larger old
  // picture left outside the new one.
  UpdateCaptionBar(state_.main_window, dialogs_.FileName, current_picture());
  picture_view_.show_picture(state_.main_window, shown(), options().AutoResize);
  InvalidateRect(state_.main_window, nullptr, background == Background::Erase ? 1 : 0);
}

void MainWindow::update_menu() {
  const HMENU menu = GetMenu(state_.main_window);
  for (const CommandRow& row : program_.commands) {
    // A row without a greyed or checked callback keeps whatever state the menu already has for it.
    if (row.greyed != nullptr) {
      EnableMenuItem(menu, row.id, menu_state(row.greyed(*this), MF_GRAYED, MF_ENABLED));
    }
    if (row.checked != nullptr) {
      CheckMenuItem(menu, row.id, menu_state(row.checked(*this), MF_CHECKED, MF_UNCHECKED));
    }
  }
}

void MainWindow::on_command(UINT id) {
  // Rows without text are passed over even when their id matches.
  const auto row =
      std::find_if(program_.commands.begin(), program_.commands.end(),
                   [id](const CommandRow& r) { return r.text != nullptr && r.id == id; });
  // A number the menu does not hold does nothing.
  if (row == program_.commands.end()) return;
  // When only a reduced decode is shown, the whole picture is decoded first, and a failed decode
  // cancels the command. With no picture at all the command still runs.
  if (row->needs_picture && has_picture() && !need_picture()) return;
  row->run(*this);
  // A command may have destroyed the window, so the menu is updated only while it still exists.
  if (IsWindow(state_.main_window) != 0) update_menu();
}

void MainWindow::guarded_run(const std::string& file_name, const std::function<void()>& run) {
  // The host's captions read run_name_, so it must name the file before the run starts.
  run_name_ = file_name;
  // fatal_ makes the quit code posted at WM_DESTROY 1 as well.
  if (!app::guarded_run(state_.main_window, *host_, run)) fatal_ = true;
}

bool MainWindow::load(const LoadRequest& request, LoadFailure failure) {
  // A format the program does not open gives false without a box.
  if (!program_.opens(request.format)) return false;
  if (std::optional<StandIn> stand_in = stand_in_for(request)) {
    FreeAllocated(current_picture());
    keep_behind();
    reduced_ = std::move(stand_in);
    dialogs_.FileName = request.path;
    show_loaded_picture(request.path);
    return true;
  }
  const auto run = [&] {
    program_.load(request.format, request.path, request.preview, create_layer_palette);
    if (auto_orient_ && request.format == PictureFormat::Jpeg) {
      program_.orient(request.path, current_picture());
    }
  };
  // FileName is set before the run here, and `loaded` tells whether run() returned normally. After
  // a fatal error, guarded_run has already posted the quit message.
  if (failure == LoadFailure::EndsProgram) {
    dialogs_.FileName = request.path;
    bool loaded = false;
    guarded_run(request.path, [&] {
      run();
      loaded = true;
    });
    if (!loaded) return false;
    keep_behind();
    show_loaded_picture(request.path);
    return true;
  }
  run_name_ = request.path;
  // FileName is set only after a successful run. That way restore_caption in the catch below still
  // names the picture that stays shown.
  try {
    replace_or_keep(run);
  } catch (const FatalError& error) {
    // As in guarded_run, the host ends its run before the box shows.
    host_->end_of_run();
    MessageBox(state_.main_window, load_failed_text(request.path, error.what()).c_str(),
               kMessageCaption, MB_OK | MB_ICONEXCLAMATION);
    restore_caption();
    return false;
  }
  dialogs_.FileName = request.path;
  keep_behind();
  show_loaded_picture(request.path);
  return true;
}

void MainWindow::show_loaded_picture(const std::string& path) {
  const bool reduced = reduced_ && current_picture().image_loaded == 0;
  Picture& picture = reduced ? reduced_->picture : current_picture();
  // The picture counts as held only once the window is fitted, so the
  // fitting's own size message does not refit it again.
  picture.image_loaded = 0;
  state_.picture_ever_loaded = true;
  state_.readname = path;
  edited_ = false;
  update_menu();
  picture_view_.show_picture(state_.main_window, shown(), options().AutoResize);
  InvalidateRect(state_.main_window, nullptr, 1);
  UpdateCaptionBar(state_.main_window, path, shown().width, shown().height);
  picture.image_loaded = 1;
  // The InvalidateRect above brings the WM_PAINT after which window_procedure starts the decode
  // ahead.
  prepare_ahead_ = true;
}

void MainWindow::restore_caption() {
  if (has_picture()) {
    UpdateCaptionBar(state_.main_window, dialogs_.FileName, shown().width, shown().height);
  } else {
    SetWindowText(state_.main_window, kMessageCaption);
  }
}

ShownPicture MainWindow::shown() const {
  const Picture& picture = current_picture();
  if (picture.image_loaded != 0 || !reduced_) return shown_whole(picture);
  return shown_of(*reduced_);
}

bool MainWindow::has_picture() const {
  return current_picture().image_loaded != 0 || reduced_.has_value();
}

bool MainWindow::need_picture() {
  Picture& picture = current_picture();
  if (picture.image_loaded != 0) return true;
  if (!reduced_) return false;
  // Copied because reduced_ may be reset below.
  const std::string path = reduced_->path;
  SetWindowText(state_.main_window, loading_caption(path).c_str());
  run_name_ = path;
  try {
    replace_or_keep([&] {
      program_.load(PictureFormat::Jpeg, path, false, create_layer_palette);
      if (auto_orient_) program_.orient(path, current_picture());
    });
  } catch (const FatalError& error) {
    host_->end_of_run();
    MessageBox(state_.main_window, load_failed_text(path, error.what()).c_str(), kMessageCaption,
               MB_OK | MB_ICONEXCLAMATION);
    restore_caption();
    return false;
  }
  if (picture.image_width != reduced_->width || picture.bmHeight != reduced_->height) {
    // The file changed since it was shown.
    picture_view_.drop_prerender();
    reduced_.reset();
    show_loaded_picture(path);
    return true;
  }
  // Same size, so the geometry holds and the repaint needs no erase.
  InvalidateRect(state_.main_window, nullptr, 0);
  restore_caption();
  return true;
}

bool MainWindow::ready_for_scale(double scale) {
  if (current_picture().image_loaded != 0 || !reduced_) return true;
  // The small tolerance keeps a scale equal to the reduction, apart from rounding, from forcing a
  // whole decode; with reduction 0.25, scale 0.2500000001 is still served.
  return scale <= reduced_->reduction * (1 + 1e-9) || need_picture();
}

std::optional<StandIn> MainWindow::stand_in_for(const LoadRequest& request) {
  // ready_ is cleared on every request, so a decode made ahead is used at most once and never for
  // a later, different file.
  std::optional<StandIn> ready = std::move(ready_);
  ready_.reset();
  const bool reduces = request.format == PictureFormat::Jpeg && !request.preview &&
                       !eight_bit_rule() && picture_view_.shows_fitted();
  const auto [box_width, box_height] = reduction_box();
  // Returned before the prerender is dropped, so the view rendered for this decode is kept.
  if (reduces && ready && ready->serves(request.path, box_width, box_height)) return ready;
  // What was rendered ahead goes with the pixels it came from.
  picture_view_.drop_prerender();
  if (!reduces) return std::nullopt;
  const auto orient = auto_orient_ ? program_.orient : nullptr;
  // The decode kept from the picture left is reused once, then cleared.
  if (behind_ && behind_->serves(request.path, box_width, box_height)) {
    std::optional<StandIn> kept = std::move(behind_);
    behind_.reset();
    return kept;
  }
  // A decode started by prepare_ahead or decode_first_ahead for this path and box; the second
  // member goes where identity_of's value goes below.
  if (auto made = ahead_.take(request.path, box_width, box_height)) {
    return make_stand_in(std::move(made->first), request.path, made->second, orient);
  }
  const auto identity = identity_of(request.path);
  // Without an identity the picture is decoded whole instead.
  if (!identity) return std::nullopt;
  // Never set, so this decode always runs to its end.
  const std::atomic<bool> never{false};
  std::optional<ReducedJpeg> reduced =
      decode_reduced_jpeg(request.path, box_width, box_height, SIZE_MAX, never);
  // A failed reduced decode gives nothing, and load decodes the picture whole.
  if (!reduced) return std::nullopt;
  return make_stand_in(std::move(*reduced), request.path, *identity, orient);
}

void MainWindow::keep_behind() {
  if (reduced_ && reduced_->bytes() <= kMostBytesKept) behind_ = std::move(reduced_);
  reduced_.reset();
}

void MainWindow::prepare_ahead() {
  // The same conditions as in stand_in_for, so a decode made ahead can be taken when the key
  // comes.
  if (!picture_view_.shows_fitted() || eight_bit_rule()) return;
  const std::optional<std::string> next = browse_.peek(browse_direction_);
  // Nothing comes next, or browsing would come back to the picture shown.
  if (!next || *next == state_.readname) return;
  const auto format = format_of_extension(*next);
  if (!format || *format != PictureFormat::Jpeg || !program_.opens(*format)) return;
  const auto [box_width, box_height] = reduction_box();
  if (behind_ && behind_->serves(*next, box_width, box_height)) return;
  if (ready_ && ready_->serves(*next, box_width, box_height)) return;
  // ready_ holds one picture, so the old one and its prerendered view go before the new decode
  // starts.
  ready_.reset();
  picture_view_.drop_prerender();
  ahead_.start(*next, box_width, box_height);
  // make_ready runs every kAheadPoll milliseconds until the decode has ended.
  SetTimer(state_.main_window, kAheadTimer, kAheadPoll);
}

void MainWindow::make_ready() {
  // An empty path means no decode is pending, so the polling stops.
  if (ahead_.path().empty()) {
    KillTimer(state_.main_window, kAheadTimer);
    return;
  }
  if (!ahead_.done()) return;
  KillTimer(state_.main_window, kAheadTimer);
  const std::string path = ahead_.path();
  const auto [box_width, box_height] = reduction_box();
  auto made = ahead_.take(path, box_width, box_height);
  // take may refuse the decode, e.g. when the reduction box changed; nothing is made ready then,
  // and the timer is already stopped.
  if (!made) return;
  ready_ = make_stand_in(std::move(made->first), path, made->second,
                         auto_orient_ ? program_.orient : nullptr);
  // The next picture's view is rendered now, so its key can show it at once.
  if (ready_) picture_view_.prerender(state_.main_window, shown_of(*ready_));
}

void MainWindow::open_command() {
  // Kept so a cancelled dialog puts FileName back.
  state_.OldFileName = state_.readname;
  dialogs_.FileName = state_.readname;
  const std::optional<LoadRequest> chosen =
      run_open_dialog(state_.instance, state_.main_window, dialogs_, options().FileFormat);
  if (!chosen) {
    dialogs_.FileName = state_.OldFileName;
    return;
  }
  SetWindowText(state_.main_window, loading_caption(chosen->path).c_str());
  // The browse list follows the chosen file's folder only when the load succeeded.
  if (load(*chosen, LoadFailure::EndsProgram)) browse_.follow_folder_of(chosen->path);
}

void MainWindow::open_file(const std::string& path, LoadFailure failure) {
  const auto format = format_of_extension(path);
  if (!format || !program_.opens(*format)) {
    MessageBox(state_.main_window, not_opened_text(path, program_.opens).c_str(), kMessageCaption,
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The read test tells an unreadable file in a box before the caption changes and the load
  // begins.
  const HFILE file = _lopen(path.c_str(), OF_READ);
  if (file == HFILE_ERROR) {
    MessageBox(state_.main_window, cannot_open_text(path).c_str(), kMessageCaption,
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  _lclose(file);
  SetWindowText(state_.main_window, loading_caption(path).c_str());
  // On failure the load has already shown its box, or posted the quit message.
  if (!load(LoadRequest{path, *format, false}, failure)) return;
  // The next Open dialog starts on this format, with Preview off.
  options().FileFormat = letter_of(*format);
  dialogs_.Preview = 0;
  // The Open dialog lists the shown picture's folder next.
  std::string name;
  SeparateFile(dialogs_.DefPath, name, path);
}

void MainWindow::on_window_destroyed() {
  // The background decode is stopped first. Then the reduced decodes, the picture and the
  // program's hook go, and last the quit code is posted.
  ahead_.stop();
  picture_view_.drop_prerender();
  ready_.reset();
  reduced_.reset();
  behind_.reset();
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
  // The view takes the options just read.
  apply_view_options(state_.main_window, view_);
  return true;
}

}  // namespace pv::app
