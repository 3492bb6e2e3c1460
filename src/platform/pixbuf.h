#pragma once
// GdkPixbuf pictures (from GTK, the clipboard, the desktop's thumbnails)
// as the program's own images.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>

#include "kernel/image.h"

namespace venno {

// The pixbuf's pixels as RGBA, rows top to bottom; none for a pixbuf of a
// kind the program does not read (not 8-bit RGB or RGBA, or empty).
std::optional<Image> image_of_pixbuf(const GdkPixbuf* pixbuf);

}  // namespace venno
