#include "lib/island_hooks.h"

#include "window/foreground.h"
#include "window/island.h"

namespace venno {

void island_layout() { layout_island(); }

bool island_user_hidden() { return island_flags().user_hidden.load(); }

void island_toggle_by_user() {
    if (!island_flags().user_hidden.load()) {
        island_flags().user_hidden.store(true);
        hide_island();
    } else {
        island_show_by_user();
    }
}

// Showing goes through the foreground rules, which keep the island hidden
// over a full-screen program or where the overlay mode says so.
void island_show_by_user() {
    island_flags().user_hidden.store(false);
    refresh_foreground();
}

}  // namespace venno
