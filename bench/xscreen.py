"""What the window benchmarks read from outside a program: small patches of
the screen through libX11, real key presses through the XTEST extension,
and the program's CPU time."""

import ctypes
import os
import sys

PATCH = 8
Z_PIXMAP = 2
TICK = os.sysconf("SC_CLK_TCK")


class Screen:
    """The X display of $DISPLAY, read patch by patch."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XGetPixel.restype = ctypes.c_ulong
        self.x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("bench: cannot open the X display")
        self.root = self.x11.XDefaultRootWindow(self.display)
        self.xtst = None

    def patches(self, points):
        """The pixels of the patch at each point, and whether every one holds
        many colours (no window background, bar or menu does)."""
        shots = []
        for x, y in points:
            image = self.x11.XGetImage(self.display, self.root, x, y, PATCH, PATCH, 0xFFFFFFFF,
                                       Z_PIXMAP)
            if not image:
                sys.exit("bench: cannot read the screen")
            shots.append(tuple(self.x11.XGetPixel(image, i, j)
                               for i in range(PATCH) for j in range(PATCH)))
            # XImage: width, height, xoffset, format (four ints), then its data.
            self.x11.XFree(ctypes.c_void_p.from_address(image + 16).value)
            self.x11.XFree(image)
        return shots, all(len(set(shot)) >= PATCH * PATCH // 4 for shot in shots)

    def picture_shown(self, points):
        return self.patches(points)[1]

    def press(self, key):
        """Presses and releases the key (an X keysym name) as a keyboard
        would, for the window that has the focus."""
        if self.xtst is None:
            self.xtst = ctypes.CDLL("libXtst.so.6")
            self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                    ctypes.c_ulong]
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(key.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)


def cpu_seconds(pid):
    """User plus system time of the process, all its threads, so far."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK
