#pragma once
// The calls of the windowing layer, with the names and the behaviour that
// the window and dialog procedures rely on. Every call works on the current
// Session (platform/session.h) and reports failure as its return value.

#include "core/dib.h"
#include "platform/win_constants.h"
#include "platform/win_types.h"

namespace pv::win {

// Classes and windows.
BOOL RegisterClass(const WNDCLASS& window_class);
// Lets the class's name be registered again, with another window procedure.
BOOL UnregisterClass(const char* class_name, HINSTANCE instance);
HWND CreateWindow(const char* class_name, const char* window_name, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int command);
BOOL UpdateWindow(HWND hwnd);
BOOL IsIconic(HWND hwnd);
// A top-level window covers the whole screen without frame, caption, menu
// bar or scroll bars, or returns to the place and size it had before.
BOOL SetFullScreen(HWND hwnd, BOOL on);
BOOL IsFullScreen(HWND hwnd);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags);
HWND GetWindow(HWND hwnd, UINT relation);
void GetClientRect(HWND hwnd, RECT* rect);
void GetWindowRect(HWND hwnd, RECT* rect);
void SetWindowText(HWND hwnd, const char* text);
int GetWindowText(HWND hwnd, char* buffer, int size);
int GetWindowTextLength(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND GetActiveWindow();
int GetSystemMetrics(int index);
// Negative while VK_SHIFT or VK_CONTROL was held at the latest key or wheel
// input.
int GetKeyState(int virtual_key);

// Scroll bars: SB_HORZ and SB_VERT of a window, SB_CTL of a scroll-bar control.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
void GetScrollRange(HWND hwnd, int bar, int* min, int* max);

// Messages.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exit_code);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Timers: WM_TIMER to the window once `elapse` ms have passed, again and
// again until killed.
UINT SetTimer(HWND hwnd, UINT id, UINT elapse);
BOOL KillTimer(HWND hwnd, UINT id);

// Painting.
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
void ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
void EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
int GetDeviceCaps(HDC hdc, int index);
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics);
int SetMapMode(HDC hdc, int mode);
// Draws a bottom-up 8- or 24-bit DIB. `header` is followed by the colour
// table, which with DIB_PAL_COLORS holds 16-bit indexes into the logical
// palette selected into `hdc`. Returns the number of scan lines handed over,
// 0 on failure.
int SetDIBitsToDevice(HDC hdc, int x_dest, int y_dest, int width, int height, int x_src, int y_src,
                      UINT start_scan, UINT scan_lines, const void* bits,
                      const BITMAPINFOHEADER* header, UINT color_use);
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL force_background);
// Returns the number of system-palette entries that changed.
UINT RealizePalette(HDC hdc);
BOOL DeleteObject(HPALETTE palette);
HBRUSH GetStockObject(int index);

// Menus, addressed by command number.
HMENU LoadMenu(HINSTANCE instance, const char* name);
HMENU GetMenu(HWND hwnd);
// Each returns the item's previous state, or -1 when there is no such item.
int CheckMenuItem(HMENU menu, UINT id, UINT flags);
int EnableMenuItem(HMENU menu, UINT id, UINT flags);
int GetMenuState(HMENU menu, UINT id, UINT flags);

// Dialogs and their controls.
int DialogBox(HINSTANCE instance, const char* template_name, HWND owner, DialogProc procedure);
BOOL EndDialog(HWND dialog, int result);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
int GetDlgItemText(HWND dialog, int id, char* buffer, int size);
void SetDlgItemText(HWND dialog, int id, const char* text);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
void CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Makes the directory part of `path_spec` current, lists the files that
// match its pattern and then the subdirectories as "[name]" (with "[..]"),
// writes the current directory into the static control and leaves only the
// pattern in `path_spec`. Returns 0, changing nothing, when the directory
// cannot be entered.
int DlgDirList(HWND dialog, char* path_spec, int list_id, int static_id, UINT file_type);
// Copies the list's current entry: a directory as "name/" with a non-zero
// result, a file as its name with 0. Takes the buffer's size, which the
// original form of this call left out.
BOOL DlgDirSelect(HWND dialog, char* buffer, int size, int list_id);
// A null caption gives the default caption "Error".
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Files dropped on a window: a window that accepts them gets WM_DROPFILES.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// With `index` 0xFFFFFFFF the number of files; with a null buffer the length
// of name `index`; else copies it, cut to `size` - 1 characters, and
// returns the characters copied.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
void DragFinish(HDROP drop);

// Icons and cursors. An icon is found among the program's resources by name.
HICON LoadIcon(HINSTANCE instance, const char* name);
HCURSOR LoadCursor(HINSTANCE instance, int id);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Returns the new display count; the cursor shows while it is 0 or more.
int ShowCursor(BOOL show);

// Files on POSIX descriptors; errors give HFILE_ERROR.
HFILE _lopen(const char* path, int mode);
HFILE _lclose(HFILE file);

}  // namespace pv::win
