#pragma once
// The island window when GTK owns it: GTK re-asserts its own idea of
// visibility, size, stacking and focus at every map, so those go through it.
#include "kernel/result.h"
#include "window/island.h"

typedef struct _GtkWindow GtkWindow;

namespace venno {

// The operations of IslandWindowOps done through GTK. Main loop only.
IslandWindowOps gtk_island_ops(GtkWindow* window);

// Realizes the window and adopts it (island_attach) with the GTK operations.
// Main loop only; the window stays hidden.
Result<void> island_attach_gtk(GtkWindow* window);

}  // namespace venno
