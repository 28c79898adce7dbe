/*
 * Measures the display's colour depth and the window font's average character width into shared
 * state, and turns the current directory into the work directory that holds the options file.
 */
#include "app/start_up.h"

#include <filesystem>

#include "core/options.h"
#include "picture/picture.h"
#include "platform/win_api.h"
#include "platform/win_constants.h"

namespace pv::app {

using namespace pv::win;

namespace {

constexpr const char* kNoWorkDirectory =
    "The working directory no longer exists: no options file is read or saved.";
constexpr const char* kMessageCaption = "Picvane";

}  // namespace

void measure_display(HWND hwnd, View& view) {
  const HDC hdc = GetDC(hwnd);
  Display& display_info = display();
  display_info.nPlanes = static_cast<int16_t>(GetDeviceCaps(hdc, PLANES));
  display_info.nBitsPixel = static_cast<int16_t>(GetDeviceCaps(hdc, BITSPIXEL));
  display_info.nColors = colors_of_display(display_info.nPlanes, display_info.nBitsPixel);
  TEXTMETRIC metrics;
  GetTextMetrics(hdc, &metrics);
  view.cxChar = static_cast<int16_t>(metrics.tmAveCharWidth);
  ReleaseDC(hwnd, hdc);
}

std::string take_work_directory(HWND hwnd, const char* options_file) {
  std::error_code error;
  // The error_code overload does not throw: on failure it returns an empty path, so
  // `work_directory` is then empty.
  const std::string work_directory = std::filesystem::current_path(error).string();
  // TempPath is set before the check, so it holds the empty name too when the directory is gone.
  options().TempPath = work_directory;
  // A directory deleted after the start has no name: the options file would
  // otherwise land in the root directory.
  if (work_directory.empty()) {
    MessageBox(hwnd, kNoWorkDirectory, kMessageCaption, MB_OK | MB_ICONEXCLAMATION);
    return {};
  }
  std::string path = work_directory;
  // A separator is added unless one ends the name, e.g. "C:/work" becomes "C:/work/" followed by
  // `options_file`.
  if (path.empty() || path.back() != '/') path += '/';
  return path + options_file;
}

}  // namespace pv::app
