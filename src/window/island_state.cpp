#include "window/island_state.h"

namespace venno {

Guarded<IslandState>& island_state() {
    static auto* state = new Guarded<IslandState>;
    return *state;
}

IslandGeometry island_geometry() {
    return island_state().with_locked([](const IslandState& s) { return s.geometry; });
}

IslandFlags island_flags() {
    return island_state().with_locked([](const IslandState& s) { return s.flags; });
}

std::optional<IslandWindow> island_window() {
    return island_state().with_locked([](const IslandState& s) { return s.window; });
}

}  // namespace venno
