#include "window/island.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "kernel/events.h"
#include "kernel/threads.h"
#include "window/foreground.h"
#include "kernel/settings/settings.h"

namespace venno {
namespace {

struct GeometrySlot {
    std::mutex mutex;
    IslandGeometry geometry;
};

GeometrySlot& geometry_slot() {
    static GeometrySlot slot;
    return slot;
}

// The adopted window. Written once by island_attach on the main loop; read
// from every thread.
struct AttachedWindow {
    std::mutex mutex;
    std::optional<NativeWindow> window;
    IslandWindowOps ops;
};

AttachedWindow& attached() {
    static AttachedWindow a;
    return a;
}

struct Attached {
    NativeWindow window;
    IslandWindowOps ops;
};

std::optional<Attached> current() {
    auto& a = attached();
    std::lock_guard lock(a.mutex);
    if (!a.window) return std::nullopt;
    return Attached{*a.window, a.ops};
}

double bounded(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// Every window operation that the toolkit owns is handed to the main loop and
// never awaited, so callers holding a lock cannot deadlock against it.
template <class Fn>
void on_main(Fn fn) {
    run_on_main(std::move(fn));
}

}  // namespace

IslandGeometry island_geometry() {
    auto& slot = geometry_slot();
    std::lock_guard lock(slot.mutex);
    return slot.geometry;
}

void store_island_hit_rect(const HitRect& rect) {
    auto& slot = geometry_slot();
    std::lock_guard lock(slot.mutex);
    slot.geometry.hit = rect;
}

void store_island_origin(std::int32_t x, std::int32_t y, double scale) {
    auto& slot = geometry_slot();
    std::lock_guard lock(slot.mutex);
    slot.geometry.origin_x = x;
    slot.geometry.origin_y = y;
    slot.geometry.scale = scale;
}

IslandFlags& island_flags() {
    static IslandFlags flags;
    return flags;
}

std::int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    v = std::round(v);
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

std::uint32_t saturate_u32(double v) {
    if (std::isnan(v)) return 0;
    v = std::round(v);
    if (v <= 0.0) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

std::optional<LayoutPlan> plan_layout(const Position& position, const MonitorList& list) {
    const MonitorInfo* monitor = nullptr;
    if (position.monitor < list.monitors.size())
        monitor = &list.monitors[position.monitor];
    else if (list.primary && *list.primary < list.monitors.size())
        monitor = &list.monitors[*list.primary];
    else if (!list.monitors.empty())
        monitor = &list.monitors.front();
    if (monitor == nullptr) return std::nullopt;

    const double s = monitor->scale > 0.0 ? monitor->scale : 1.0;
    const double W = static_cast<double>(monitor->width) / s;
    const double w = std::min(W, kIslandMaxWidth);
    const double margin_x = std::max(position.margin_x, 0.0);

    LayoutPlan plan;
    double o = 0.0;
    if (position.anchor == "left") {
        o = 0.0;
        plan.anchor_x = margin_x;
        plan.align = "left";
    } else if (position.anchor == "right") {
        o = W - w;
        plan.anchor_x = w - margin_x;
        plan.align = "right";
    } else {
        const double c = position.anchor == "custom" ? bounded(position.custom_x, 0.0, W) : W / 2.0;
        o = bounded(c - w / 2.0, 0.0, W - w);
        plan.anchor_x = c - o;
        plan.align = "center";
    }

    const std::int64_t x = static_cast<std::int64_t>(monitor->x) + saturate_i32(o * s);
    plan.window.x = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(x, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    plan.window.y = monitor->y;
    plan.window.width = saturate_u32(w * s);
    plan.window.height = saturate_u32(kIslandHeight * s);
    plan.margin_top = position.margin_top;
    plan.scale = s;
    return plan;
}

json layout_payload(const LayoutPlan& plan) {
    return json{{"anchorX", plan.anchor_x}, {"align", plan.align}, {"marginTop", plan.margin_top}, {"scale", plan.scale}};
}

Position chosen_position(const Native& settings, const std::optional<std::string>& active_profile) {
    if (active_profile)
        for (const auto& profile : settings.profiles)
            if (profile.id == *active_profile) return profile.position;
    return settings.position;
}

std::optional<InputRegion> island_input_region(const IslandGeometry& g, bool click_through) {
    if (click_through || !(g.hit.w > 0.0)) return std::nullopt;
    // The same box the cursor thread calls "inside", relative to the window.
    const double s = g.scale;
    const double left = (g.hit.x - 4.0) * s;
    const double right = (g.hit.x + g.hit.w + 4.0) * s;
    const double top = std::max(g.hit.y - 4.0, -50.0) * s;
    const double bottom = (g.hit.y + g.hit.h + 4.0) * s;
    InputRegion r;
    r.x = saturate_i32(std::floor(left));
    r.y = saturate_i32(std::floor(top));
    r.width = saturate_u32(std::ceil(right) - std::floor(left) + 1.0);
    r.height = saturate_u32(std::ceil(bottom) - std::floor(top) + 1.0);
    return r;
}

Result<HitRect> read_hit_rect(const json& v) {
    if (v.is_array()) {
        if (v.size() != 4) return fail("invalid length " + std::to_string(v.size()) + ", expected struct Rect with 4 elements");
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

Result<void> island_attach(NativeWindow window, IslandWindowOps ops) {
    if (window == 0) return fail("no se pudo crear la ventana de la isla");
    {
        auto& a = attached();
        std::lock_guard lock(a.mutex);
        if (a.window) return fail("la ventana de la isla ya está registrada");
        NativeWindow w = window;
        if (!ops.show) ops.show = [w] { island_os::show(w); };
        if (!ops.hide) ops.hide = [w] { island_os::hide(w); };
        if (!ops.place) ops.place = [w](const IslandPlacement& p) { island_os::place(w, p); };
        if (!ops.keep_above) ops.keep_above = [w] { island_os::keep_above(w); };
        if (!ops.set_focusable) ops.set_focusable = [w](bool f) { island_os::set_focusable(w, f); };
        if (!ops.focus) ops.focus = [w] { island_os::focus(w); };
        a.window = window;
        a.ops = std::move(ops);
    }
    apply_island_style();
    if (auto at = current()) {
        bool focusable = island_flags().focusable;
        on_main([ops = at->ops, focusable] { ops.set_focusable(focusable); });
    }
    set_island_topmost();
    // The layout first: a new profile position must be in place before the
    // rules may show the island there.
    add_settings_listener(layout_island);
    add_settings_listener(refresh_foreground);
    return {};
}

std::optional<NativeWindow> island_window() {
    auto& a = attached();
    std::lock_guard lock(a.mutex);
    return a.window;
}

void layout_island() {
    auto at = current();
    if (!at) return;
    auto settings = native_settings();
    auto position = chosen_position(settings, active_profile());
    auto plan = plan_layout(position, island_os::monitors());
    if (!plan) return;
    on_main([ops = at->ops, placement = plan->window] { ops.place(placement); });
    store_island_origin(plan->window.x, plan->window.y, plan->scale);
    // The input region is relative to the window but scaled: a new scale
    // changes it.
    apply_island_style();
    emit_json("island://layout", layout_payload(*plan));
}

void hide_island() {
    if (auto at = current()) on_main([ops = at->ops] { ops.hide(); });
}

void show_island() {
    if (auto at = current()) on_main([ops = at->ops] {
            ops.show();
            ops.keep_above();
        });
}

void set_island_topmost() {
    if (auto at = current()) on_main([ops = at->ops] { ops.keep_above(); });
}

void apply_island_style() {
    auto window = island_window();
    if (!window) return;
    island_os::set_input_region(*window, island_input_region(island_geometry(), island_flags().click_through));
}

namespace {

Result<json> cmd_set_hit_rect(const CommandCall& call) {
    auto rect = VENNO_TRY(call.args.record("rect", read_hit_rect));
    store_island_hit_rect(rect);
    // While hovered the input region is the hit box, so it follows at once.
    if (!island_flags().click_through) apply_island_style();
    return json(nullptr);
}

Result<json> cmd_track_cursor(const CommandCall& call) {
    island_flags().cursor_tracking = VENNO_TRY(call.args.boolean("enabled"));
    return json(nullptr);
}

Result<json> cmd_watch_outside(const CommandCall& call) {
    island_flags().outside_watching = VENNO_TRY(call.args.boolean("enabled"));
    return json(nullptr);
}

Result<json> cmd_set_focusable(const CommandCall& call) {
    bool focusable = VENNO_TRY(call.args.boolean("focusable"));
    island_flags().focusable = focusable;
    if (call.window != "island") return json(nullptr);
    if (auto at = current()) {
        apply_island_style();
        on_main([ops = at->ops, focusable] {
            ops.set_focusable(focusable);
            if (focusable) ops.focus();
        });
    }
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

constexpr CommandEntry kIslandCommands[] = {
    {"island_set_hit_rect", CommandMode::Sync, cmd_set_hit_rect},
    {"island_track_cursor", CommandMode::Sync, cmd_track_cursor},
    {"island_watch_outside", CommandMode::Sync, cmd_watch_outside},
    {"island_set_focusable", CommandMode::Sync, cmd_set_focusable},
    {"island_reposition", CommandMode::Sync, cmd_reposition},
    {"island_hide", CommandMode::Sync, cmd_hide},
    {"foreground_current", CommandMode::Sync, foreground_current_command},
};

}  // namespace

std::span<const CommandEntry> island_commands() { return kIslandCommands; }

void hide_island_by_user() {
    island_flags().user_hidden = true;
    hide_island();
}

void show_island_by_user() {
    island_flags().user_hidden = false;
    refresh_foreground();
}

void toggle_island_by_user() {
    if (island_flags().user_hidden)
        show_island_by_user();
    else
        hide_island_by_user();
}

}  // namespace venno
