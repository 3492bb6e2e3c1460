#!/usr/bin/env python3
# Paints the desktop background one solid colour, as a desktop's wallpaper
# setter does: the root window's own background (what shows without a
# compositor) and the pixmap a compositor draws under every window
# (_XROOTPMAP_ID). The pixmap outlives this client.
#   xroot.py <rrggbb>
import ctypes
import sys

RETAIN_PERMANENT = 1
PROP_MODE_REPLACE = 0


def main() -> int:
    colour = int(sys.argv[1].lstrip("#"), 16)
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultScreen.argtypes = [ctypes.c_void_p]
    xlib.XRootWindow.restype = ctypes.c_ulong
    xlib.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCreatePixmap.restype = ctypes.c_ulong
    xlib.XCreatePixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
    xlib.XCreateGC.restype = ctypes.c_void_p
    xlib.XCreateGC.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p]
    xlib.XSetForeground.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
    xlib.XFillRectangle.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_uint, ctypes.c_uint]
    xlib.XFreeGC.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                     ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    xlib.XSetWindowBackgroundPixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    xlib.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XSetCloseDownMode.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = xlib.XOpenDisplay(None)
    if not display:
        print("xroot: cannot open the display", file=sys.stderr)
        return 1
    screen = xlib.XDefaultScreen(display)
    root = xlib.XRootWindow(display, screen)
    # A TrueColor screen of depth 24: the pixel is the colour itself.
    pixmap = xlib.XCreatePixmap(display, root, 1, 1, xlib.XDefaultDepth(display, screen))
    gc = xlib.XCreateGC(display, pixmap, 0, None)
    xlib.XSetForeground(display, gc, colour)
    xlib.XFillRectangle(display, pixmap, gc, 0, 0, 1, 1)
    xlib.XFreeGC(display, gc)
    value = ctypes.c_ulong(pixmap)  # format 32 travels as a C long
    for name in (b"_XROOTPMAP_ID", b"ESETROOT_PMAP_ID"):
        xlib.XChangeProperty(display, root, xlib.XInternAtom(display, name, 0), xlib.XInternAtom(display, b"PIXMAP", 0),
                             32, PROP_MODE_REPLACE, ctypes.byref(value), 1)
    xlib.XSetWindowBackgroundPixmap(display, root, pixmap)
    xlib.XClearWindow(display, root)
    xlib.XSetCloseDownMode(display, RETAIN_PERMANENT)
    xlib.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
