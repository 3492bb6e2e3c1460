#!/usr/bin/env python3
# Prints the input shape (or with "bounding" the bounding shape) of an X
# window as JSON: [[x, y, width, height], ...] relative to the window.
# xwininfo shows only the extents of the bounding and clip shapes.
#   xshape.py <window id> [bounding]
import ctypes
import json
import sys

SHAPE_BOUNDING = 0
SHAPE_INPUT = 2


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


def main() -> int:
    window = int(sys.argv[1], 0)
    kind = SHAPE_BOUNDING if sys.argv[2:] == ["bounding"] else SHAPE_INPUT
    xlib = ctypes.CDLL("libX11.so.6")
    xext = ctypes.CDLL("libXext.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xlib.XFree.argtypes = [ctypes.c_void_p]
    xext.XShapeGetRectangles.restype = ctypes.POINTER(XRectangle)
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    display = xlib.XOpenDisplay(None)
    if not display:
        print("xshape: cannot open the display", file=sys.stderr)
        return 1
    count, ordering = ctypes.c_int(0), ctypes.c_int(0)
    rects = xext.XShapeGetRectangles(display, window, kind, ctypes.byref(count), ctypes.byref(ordering))
    out = [[rects[i].x, rects[i].y, rects[i].width, rects[i].height] for i in range(count.value)]
    if rects:
        xlib.XFree(rects)
    xlib.XCloseDisplay(display)
    print(json.dumps(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
