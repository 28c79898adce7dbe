/*
 * Owns the single live System through a file-local pointer. Session's constructor creates the
 * System and publishes it; current() and the read-access functions consult the pointer and return
 * null or empty when no session is live. The destructor clears the pointer before the unique_ptr
 * frees the System. The rectangle helpers also live here.
 */
#include "platform/session.h"

#include <algorithm>
#include <stdexcept>

#include "platform/system.h"

namespace pv::win {
namespace detail {
namespace {

System* live_system = nullptr;

}  // namespace

System::System(Backend& backend_in) : backend(backend_in) {
  // The starting cursor is the arrow, as the handle built from IDC_ARROW's value.
  cursor = HCURSOR{static_cast<WORD>(IDC_ARROW)};
  reset_system_palette(*this);
}

System::~System() = default;

Window* System::window(HWND hwnd) const {
  Window* found = windows.find(hwnd);
  // Windows still in the table but no longer alive are hidden from every lookup.
  return found != nullptr && found->alive ? found : nullptr;
}

void System::release_retired() {
  // Retired windows are freed only at depth zero, because a procedure or modal loop that is still
  // running may hold a reference to one.
  if (call_depth == 0) {
    retired.clear();
  }
}

System* current() {
  return live_system;
}

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Rectangles that do not overlap give the all-zero RECT; (0,0,5,5) and (10,10,20,20) give
  // {0,0,0,0}.
  return is_empty(r) ? RECT{} : r;
}

RECT unite(const RECT& a, const RECT& b) {
  // An empty side is ignored, so uniting with an empty RECT returns the other side unchanged.
  if (is_empty(a)) {
    return b;
  }
  if (is_empty(b)) {
    return a;
  }
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

RECT client_rect(const Window& window) {
  return RECT{0, 0, window.client_width, window.client_height};
}

}  // namespace detail

Session::Session(Backend& backend) {
  // A second session throws while one is alive, so current() always means one System.
  if (detail::live_system != nullptr) {
    throw std::logic_error("a window-system session is already running");
  }
  system_ = std::make_unique<detail::System>(backend);
  detail::live_system = system_.get();
}

// Windows go without messages: their procedures may refer to program state
// that is already gone.
Session::~Session() {
  detail::live_system = nullptr;
}

ResourceTable& Session::resources() {
  return system_->resources;
}

HINSTANCE Session::instance() const {
  return HINSTANCE{1};
}

const Window* find_window(HWND hwnd) {
  detail::System* system = detail::current();
  return system == nullptr ? nullptr : system->window(hwnd);
}

const Menu* find_menu(HMENU menu) {
  detail::System* system = detail::current();
  return system == nullptr ? nullptr : system->menus.find(menu);
}

std::vector<HWND> top_level_windows() {
  detail::System* system = detail::current();
  // The z-order is returned as a copy, so callers can create or destroy windows while they walk
  // it.
  return system == nullptr ? std::vector<HWND>{} : system->z_order;
}

}  // namespace pv::win
