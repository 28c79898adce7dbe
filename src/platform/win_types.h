#pragma once
// The plain types of the windowing layer, named as the window procedures
// written against it name them.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace pv::win {

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using WPARAM = uint32_t;
// Wide enough to carry a pointer (list-box texts, creation data).
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// Handles are small numbers, so a window handle fits in the 16-bit half of
// an LPARAM beside a notification code or a scroll position.
template <typename Tag, typename Value = uint16_t>
struct Handle {
  Value value = 0;

  constexpr Handle() = default;
  constexpr Handle(std::nullptr_t) {}
  constexpr explicit Handle(Value raw) : value(raw) {}
  constexpr explicit operator bool() const { return value != 0; }
  friend constexpr bool operator==(Handle, Handle) = default;
};

using HWND = Handle<struct WindowTag>;
using HMENU = Handle<struct MenuTag>;
using HDC = Handle<struct DeviceContextTag>;
using HPALETTE = Handle<struct PaletteTag>;
using HBRUSH = Handle<struct BrushTag>;
using HCURSOR = Handle<struct CursorTag>;
using HICON = Handle<struct IconTag>;
using HINSTANCE = Handle<struct InstanceTag>;
using HDROP = Handle<struct DropTag>;
using HFILE = int;

struct POINT {
  int x = 0;
  int y = 0;
};

struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend constexpr bool operator==(const RECT&, const RECT&) = default;
};

struct MSG {
  HWND hwnd;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase = 0;
  RECT rcPaint;
};

struct TEXTMETRIC {
  int tmHeight = 0;
  int tmAveCharWidth = 0;
};

struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  DWORD style = 0;
  const char* lpszName = nullptr;
  const char* lpszClass = nullptr;
};

using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
using DialogProc = std::function<BOOL(HWND, UINT, WPARAM, LPARAM)>;

struct WNDCLASS {
  UINT style = 0;
  WindowProc lpfnWndProc;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};

// Two 16-bit halves of a message parameter.
constexpr WORD low_word(intptr_t value) {
  return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD high_word(intptr_t value) {
  return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr LPARAM make_long(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16));
}

}  // namespace pv::win
