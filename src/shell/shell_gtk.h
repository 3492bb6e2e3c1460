#pragma once
// The shell's window as GTK sees it, for the island's own GTK layer. Linux only.
#include <string_view>

typedef struct _GtkWindow GtkWindow;

namespace venno {

// The window created from the configuration entry with this label, or null.
GtkWindow* find_window(std::string_view label);

}  // namespace venno
