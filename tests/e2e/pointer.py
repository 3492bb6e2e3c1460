#!/usr/bin/env python3
# Moves the pointer as a mouse does, through XTest: the server reports it as
# device motion to the programs that listen for that. xdotool's mousemove
# warps the pointer instead, which they never see.
#   pointer.py <x> <y>
import ctypes
import sys


def main() -> int:
    x, y = int(sys.argv[1]), int(sys.argv[2])
    xlib = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    display = xlib.XOpenDisplay(None)
    if not display:
        print("pointer.py: no display", file=sys.stderr)
        return 1
    xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
    # Processed by the server before this returns, as xdotool's --sync.
    xlib.XSync(display, 0)
    xlib.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
