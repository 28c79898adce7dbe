#include "app/start_up.h"

#include <filesystem>

#include "core/options.h"
#include "picture/picture.h"
#include "platform/win_api.h"

namespace pv::app {

using namespace pv::win;

void measure_display(HWND hwnd, View& view) {
  const HDC hdc = GetDC(hwnd);
  Display& d = display();
  d.nPlanes = static_cast<int16_t>(GetDeviceCaps(hdc, PLANES));
  d.nBitsPixel = static_cast<int16_t>(GetDeviceCaps(hdc, BITSPIXEL));
  d.nColors = colors_of_display(d.nPlanes, d.nBitsPixel);
  TEXTMETRIC metrics;
  GetTextMetrics(hdc, &metrics);
  view.cxChar = static_cast<int16_t>(metrics.tmAveCharWidth);
  ReleaseDC(hwnd, hdc);
}

std::string take_work_directory(const char* options_file) {
  std::error_code error;
  const std::string work_directory = std::filesystem::current_path(error).string();
  options().TempPath = work_directory;
  std::string path = work_directory;
  if (path.empty() || path.back() != '/') path += '/';
  return path + options_file;
}

}  // namespace pv::app
