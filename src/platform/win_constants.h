#pragma once
// Message numbers, styles, flags and codes of the windowing layer. The
// numbers are the layer's own; where a window procedure's arithmetic or a
// stored value depends on one (scroll codes, dialog-list flags, the OK and
// Cancel button ids), it has that value.

#include <climits>

#include "platform/win_types.h"

namespace pv::win {

// Window messages.
constexpr UINT WM_CREATE = 0x01;
constexpr UINT WM_DESTROY = 0x02;
constexpr UINT WM_SIZE = 0x03;
constexpr UINT WM_CLOSE = 0x04;
constexpr UINT WM_QUIT = 0x05;
constexpr UINT WM_PAINT = 0x06;
constexpr UINT WM_ERASEBKGND = 0x07;
constexpr UINT WM_TIMER = 0x08;
constexpr UINT WM_COMMAND = 0x09;
constexpr UINT WM_INITDIALOG = 0x0A;
constexpr UINT WM_HSCROLL = 0x0B;
constexpr UINT WM_VSCROLL = 0x0C;
constexpr UINT WM_MOUSEMOVE = 0x0D;
constexpr UINT WM_NCMOUSEMOVE = 0x0E;
constexpr UINT WM_LBUTTONDOWN = 0x0F;
constexpr UINT WM_LBUTTONUP = 0x10;
constexpr UINT WM_CHAR = 0x11;
constexpr UINT WM_QUERYNEWPALETTE = 0x12;
constexpr UINT WM_PALETTECHANGED = 0x13;
// wParam 0: a control's changes are no longer shown one by one; 1:
// they are shown again, all at once.
constexpr UINT WM_SETREDRAW = 0x14;
constexpr UINT WM_KEYDOWN = 0x15;     // wParam: the virtual key
constexpr UINT WM_MOUSEWHEEL = 0x16;  // wParam: MK_ keys low, signed delta high
// wParam: the HDROP of the files dropped on a window that accepts them.
constexpr UINT WM_DROPFILES = 0x17;

// Control messages.
constexpr UINT EM_GETSEL = 0x100;
constexpr UINT EM_SETSEL = 0x101;
constexpr UINT BM_GETCHECK = 0x110;
constexpr UINT BM_SETCHECK = 0x111;
constexpr UINT LB_ADDSTRING = 0x120;
constexpr UINT LB_INSERTSTRING = 0x121;
constexpr UINT LB_DELETESTRING = 0x122;
constexpr UINT LB_RESETCONTENT = 0x123;
constexpr UINT LB_GETCOUNT = 0x124;
constexpr UINT LB_GETTEXT = 0x125;
constexpr UINT LB_GETTEXTLEN = 0x126;
constexpr UINT LB_GETCURSEL = 0x127;
constexpr UINT LB_SETCURSEL = 0x128;
constexpr UINT LB_GETSEL = 0x129;
constexpr UINT LB_SETSEL = 0x12A;
constexpr UINT LB_GETSELCOUNT = 0x12B;
constexpr UINT LB_GETSELITEMS = 0x12C;
constexpr LRESULT LB_ERR = -1;

// Notification codes, in the high word of a WM_COMMAND's lParam.
constexpr WORD BN_CLICKED = 0;
constexpr WORD EN_CHANGE = 1;
constexpr WORD LBN_SELCHANGE = 2;
constexpr WORD LBN_DBLCLK = 3;

// Scroll codes (wParam of WM_HSCROLL and WM_VSCROLL) and bars.
constexpr WPARAM SB_LINEUP = 0;
constexpr WPARAM SB_LINEDOWN = 1;
constexpr WPARAM SB_PAGEUP = 2;
constexpr WPARAM SB_PAGEDOWN = 3;
constexpr WPARAM SB_THUMBPOSITION = 4;
constexpr WPARAM SB_THUMBTRACK = 5;
constexpr WPARAM SB_TOP = 6;
constexpr WPARAM SB_BOTTOM = 7;
constexpr WPARAM SB_ENDSCROLL = 8;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;

// WM_SIZE kinds.
constexpr WPARAM SIZENORMAL = 0;
constexpr WPARAM SIZEICONIC = 1;

// Hit codes, wParam of WM_NCMOUSEMOVE.
constexpr WPARAM HTCAPTION = 2;
constexpr WPARAM HTMENU = 5;
constexpr WPARAM HTBORDER = 18;

// PeekMessage removal.
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x04000000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00008000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00004000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD DS_MODALFRAME = 0x00001000;

// Control styles; the low bits mean different things per control kind.
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD LBS_NOTIFY = 0x1;
constexpr DWORD LBS_SORT = 0x2;
constexpr DWORD LBS_MULTIPLESEL = 0x8;
constexpr DWORD SBS_HORZ = 0x0;
constexpr DWORD SBS_VERT = 0x1;

// Class styles.
constexpr UINT CS_VREDRAW = 0x1;
constexpr UINT CS_HREDRAW = 0x2;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 3;
constexpr int SW_MINIMIZE = 4;
constexpr int SW_RESTORE = 5;

// SetWindowPos flags and GetWindow relations.
constexpr UINT SWP_NOSIZE = 0x1;
constexpr UINT SWP_NOMOVE = 0x2;
constexpr UINT SWP_NOZORDER = 0x4;
constexpr UINT GW_HWNDPREV = 3;

constexpr int CW_USEDEFAULT = INT_MIN;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CYMENU = 5;
constexpr int SM_CXFULLSCREEN = 6;
constexpr int SM_CYFULLSCREEN = 7;
constexpr int SM_CXFRAME = 8;
constexpr int SM_CYFRAME = 9;
constexpr int SM_CXDLGFRAME = 10;
constexpr int SM_CYDLGFRAME = 11;

// Device capabilities, mapping modes, DIB colour use.
constexpr int PLANES = 14;
constexpr int BITSPIXEL = 12;
constexpr int MM_TEXT = 1;
constexpr UINT DIB_PAL_COLORS = 1;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int BLACK_BRUSH = 4;

// Menu item flags and states.
constexpr UINT MF_BYCOMMAND = 0x0;
constexpr UINT MF_ENABLED = 0x0;
constexpr UINT MF_UNCHECKED = 0x0;
constexpr UINT MF_GRAYED = 0x1;
constexpr UINT MF_DISABLED = 0x2;
constexpr UINT MF_CHECKED = 0x8;
constexpr UINT MF_SEPARATOR = 0x800;

// Message boxes: button sets, icons, answers. IDOK and IDCANCEL are also the
// ids of a dialog's OK and Cancel buttons.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONASTERISK = MB_ICONINFORMATION;
constexpr UINT MB_ICONMASK = 0xF0;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Virtual keys, and the keys held during a wheel turn. A wheel notch is
// WHEEL_DELTA.
constexpr int VK_BACK = 0x08;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_ADD = 0x6B;  // '+', on either keyboard part
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_F11 = 0x7A;
// Digits and letters are their upper-case characters: '0', '1', 'F'.
constexpr UINT MK_SHIFT = 0x4;
constexpr UINT MK_CONTROL = 0x8;
constexpr int WHEEL_DELTA = 120;

// Cursors.
constexpr int IDC_ARROW = 1;
constexpr int IDC_WAIT = 2;

// Files.
constexpr int OF_READ = 0;
constexpr int OF_WRITE = 1;
constexpr int OF_READWRITE = 2;
constexpr HFILE HFILE_ERROR = -1;

// Directory listing in dialogs.
constexpr UINT DDL_DIRECTORY = 0x0010;
constexpr UINT DDL_DRIVES = 0x4000;

}  // namespace pv::win
