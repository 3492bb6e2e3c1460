// The window area's commands, beside their bodies. All are synchronous and
// answer null (foreground_current answers the last foreground state).
#include "window/island_commands.h"

#include "window/island.h"

namespace venno {

// Both forms give x, y, w, h in that order; the array form checks its length first, so [1, 2, 3]
// fails with "invalid length 3" before any element is read, and the first element that is not a
// number stops the parse.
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
    // Any other value goes to Fields::of, and each of the four keys must be present.
    auto fields = VENNO_TRY(Fields::of(v));
    HitRect r;
    r.x = VENNO_TRY(fields.required("x", read_f64));
    r.y = VENNO_TRY(fields.required("y", read_f64));
    r.w = VENNO_TRY(fields.required("w", read_f64));
    r.h = VENNO_TRY(fields.required("h", read_f64));
    return r;
}

Result<Outline> read_outline(const json& v) {
    if (!v.is_array()) return fail("invalid type: " + describe_json_value(v) + ", expected a sequence");
    // The part limit is checked before any item is read. An empty array is a valid outline:
    // island_visible_shape shows nothing for it, but the hit rectangle for no outline at all.
    if (v.size() > kOutlineMaxParts)
        return fail("invalid length " + std::to_string(v.size()) + ", expected at most " +
                    std::to_string(kOutlineMaxParts) + " elements");
    Outline outline;
    for (const json& item : v) {
        auto fields = VENNO_TRY(Fields::of(item));
        RoundedRect part;
        part.rect.x = VENNO_TRY(fields.required("x", read_f64));
        part.rect.y = VENNO_TRY(fields.required("y", read_f64));
        part.rect.w = VENNO_TRY(fields.required("w", read_f64));
        part.rect.h = VENNO_TRY(fields.required("h", read_f64));
        // With no "r" or a null one the radii stay zero, giving square corners; otherwise it must
        // be an array of exactly four numbers.
        if (const json* radii = fields.find("r"); radii != nullptr && !radii->is_null()) {
            if (!radii->is_array() || radii->size() != part.radii.size())
                return fail("invalid value: " + describe_json_value(*radii) + ", expected 4 corner radii");
            for (std::size_t i = 0; i < part.radii.size(); ++i) part.radii[i] = VENNO_TRY(read_f64((*radii)[i]));
        }
        outline.push_back(part);
    }
    return outline;
}

std::vector<CommandEntry> Island::commands() {
    // Writes the flags under the state lock, so each command changes them in one locked step.
    auto update_flags = [this](auto fn) { state_.with_locked([&](IslandState& s) { fn(s.flags); }); };
    return {
        {"island_set_hit_rect", CommandMode::Sync,
         [this](const CommandCall& call) -> Result<json> {
             // Both arguments are parsed before the lock is taken, so a malformed outline fails
             // the call and leaves the stored hit rectangle and outline as they were.
             auto rect = VENNO_TRY(call.args.record("rect", read_hit_rect));
             auto outline = VENNO_TRY(call.args.opt_record("outline", read_outline));
             state_.with_locked([&](IslandState& s) {
                 s.geometry.hit = rect;
                 s.outline = std::move(outline);
             });
             // While hovered the input shape is the hit box, and where the
             // window cannot be translucent the outline is all that shows:
             // both follow at once.
             apply_style();
             // A box grown under a resting pointer is hovered.
             ask_cursor_watches_to_look();
             return json(nullptr);
         }},
        {"island_track_cursor", CommandMode::Sync,
         [this, update_flags](const CommandCall& call) -> Result<json> {
             const bool enabled = VENNO_TRY(call.args.boolean("enabled"));
             update_flags([&](IslandFlags& f) { f.cursor_tracking = enabled; });
             // Tracking reports where the pointer is now, resting or not.
             if (enabled) ask_cursor_watches_to_look();
             return json(nullptr);
         }},
        {"island_watch_outside", CommandMode::Sync,
         [update_flags](const CommandCall& call) -> Result<json> {
             const bool enabled = VENNO_TRY(call.args.boolean("enabled"));
             const bool takes_drops = VENNO_TRY(call.args.opt_boolean("takesDrops")).value_or(false);
             update_flags([&](IslandFlags& f) {
                 f.outside_watching = enabled;
                 // Drops are taken only while watching: enabled false with takesDrops true still
                 // clears outside_takes_drops, and takesDrops defaults to false when omitted.
                 f.outside_takes_drops = enabled && takes_drops;
             });
             return json(nullptr);
         }},
        {"island_set_focusable", CommandMode::Sync,
         [this, update_flags](const CommandCall& call) -> Result<json> {
             const bool focusable = VENNO_TRY(call.args.boolean("focusable"));
             update_flags([&](IslandFlags& f) { f.focusable = focusable; });
             // The flag is stored whichever window calls, but the window's own focusability
             // changes only for a call from "island".
             if (call.window == "island") set_focusable(focusable);
             return json(nullptr);
         }},
        {"island_reposition", CommandMode::Sync,
         [this](const CommandCall&) -> Result<json> {
             layout();
             return json(nullptr);
         }},
        {"island_hide", CommandMode::Sync,
         [this](const CommandCall&) -> Result<json> {
             hide_by_user();
             return json(nullptr);
         }},
        {"foreground_current", CommandMode::Sync,
         [this](const CommandCall&) -> Result<json> {
             // Null until a foreground state has been cached; afterwards the latest cached one, as
             // foreground_json shapes it.
             auto cached = foreground_.cached();
             if (!cached) return json(nullptr);
             return foreground_json(*cached);
         }},
    };
}

std::span<const std::string_view> island_events() {
    // Static storage, so the returned span of six names stays valid for the whole program.
    static constexpr std::string_view kEvents[] = {
        "island://hover",  "island://cursor",     "island://outside-click",
        "island://layout", "island://foreground", "island://drop",
    };
    return kEvents;
}

}  // namespace venno
