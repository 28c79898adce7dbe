// The sizes of the screen and of what the system draws around windows.

#include "platform/system.h"
#include "platform/win_api.h"

namespace pv::win {
using detail::System;

// Each metric is read from the backend's DisplayMetrics at call time. With no session, or with an
// unknown index, the result is 0.
int GetSystemMetrics(int index) {
  System* system = detail::current();
  if (system == nullptr) {
    return 0;
  }
  const DisplayMetrics& metrics = system->metrics();
  switch (index) {
    case SM_CXSCREEN:
    // The full-screen width is the screen width, but the full-screen height loses one caption; 768
    // high with a 20-pixel caption gives 748.
    case SM_CXFULLSCREEN:
      return metrics.screen_width;
    case SM_CYSCREEN:
      return metrics.screen_height;
    case SM_CYFULLSCREEN:
      return metrics.screen_height - metrics.caption_height;
    case SM_CXVSCROLL:
      return metrics.vscroll_width;
    case SM_CYHSCROLL:
      return metrics.hscroll_height;
    case SM_CYCAPTION:
      return metrics.caption_height;
    case SM_CYMENU:
      return metrics.menu_height;
    case SM_CXFRAME:
      return metrics.frame_width;
    case SM_CYFRAME:
      return metrics.frame_height;
    case SM_CXDLGFRAME:
      return metrics.dialog_frame_width;
    case SM_CYDLGFRAME:
      return metrics.dialog_frame_height;
    default:
      return 0;
  }
}

}  // namespace pv::win
