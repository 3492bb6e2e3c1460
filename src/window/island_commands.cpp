// The window area's commands, beside their bodies. All are synchronous and
// answer null (foreground_current answers the last foreground state).
#include "window/island_commands.h"

#include "window/foreground.h"
#include "window/island.h"

namespace venno {

Result<HitRect> read_hit_rect(const json& v) {
    if (v.is_array()) {
        if (v.size() != 4)
            return fail("invalid length " + std::to_string(v.size()) + ", expected struct Rect with 4 elements");
        HitRect r;
        r.x = VENNO_TRY(read_f64(v[0]));
        r.y = VENNO_TRY(read_f64(v[1]));
        r.w = VENNO_TRY(read_f64(v[2]));
        r.h = VENNO_TRY(read_f64(v[3]));
        return r;
    }
    auto fields = VENNO_TRY(Fields::of(v));
    HitRect r;
    r.x = VENNO_TRY(fields.required("x", read_f64));
    r.y = VENNO_TRY(fields.required("y", read_f64));
    r.w = VENNO_TRY(fields.required("w", read_f64));
    r.h = VENNO_TRY(fields.required("h", read_f64));
    return r;
}

namespace {

template <class Fn>
void update_flags(Fn fn) {
    island_state().with_locked([&](IslandState& s) { fn(s.flags); });
}

Result<json> cmd_set_hit_rect(const CommandCall& call) {
    auto rect = VENNO_TRY(call.args.record("rect", read_hit_rect));
    island_state().with_locked([&](IslandState& s) { s.geometry.hit = rect; });
    // While hovered the input shape is the hit box, so it follows at once.
    apply_island_style();
    return json(nullptr);
}

Result<json> cmd_track_cursor(const CommandCall& call) {
    const bool enabled = VENNO_TRY(call.args.boolean("enabled"));
    update_flags([&](IslandFlags& f) { f.cursor_tracking = enabled; });
    return json(nullptr);
}

Result<json> cmd_watch_outside(const CommandCall& call) {
    const bool enabled = VENNO_TRY(call.args.boolean("enabled"));
    update_flags([&](IslandFlags& f) { f.outside_watching = enabled; });
    return json(nullptr);
}

Result<json> cmd_set_focusable(const CommandCall& call) {
    const bool focusable = VENNO_TRY(call.args.boolean("focusable"));
    update_flags([&](IslandFlags& f) { f.focusable = focusable; });
    if (call.window == "island") set_island_focusable(focusable);
    return json(nullptr);
}

Result<json> cmd_reposition(const CommandCall&) {
    layout_island();
    return json(nullptr);
}

Result<json> cmd_hide(const CommandCall&) {
    hide_island_by_user();
    return json(nullptr);
}

Result<json> cmd_foreground_current(const CommandCall&) {
    auto cached = foreground_cached();
    if (!cached) return json(nullptr);
    return foreground_json(*cached);
}

const CommandEntry kIslandCommands[] = {
    {"island_set_hit_rect", CommandMode::Sync, cmd_set_hit_rect},
    {"island_track_cursor", CommandMode::Sync, cmd_track_cursor},
    {"island_watch_outside", CommandMode::Sync, cmd_watch_outside},
    {"island_set_focusable", CommandMode::Sync, cmd_set_focusable},
    {"island_reposition", CommandMode::Sync, cmd_reposition},
    {"island_hide", CommandMode::Sync, cmd_hide},
    {"foreground_current", CommandMode::Sync, cmd_foreground_current},
};

}  // namespace

std::span<const CommandEntry> island_commands() { return kIslandCommands; }

std::span<const std::string_view> island_events() {
    static constexpr std::string_view kEvents[] = {
        "island://hover",  "island://cursor",     "island://outside-click",
        "island://layout", "island://foreground", "island://drop",
    };
    return kEvents;
}

}  // namespace venno
