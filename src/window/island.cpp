#include "window/island.h"

#include <tuple>

#include "kernel/events.h"
#include "kernel/settings/settings.h"
#include "kernel/threads.h"
#include "window/foreground.h"

namespace venno {
namespace {

// Window operations the toolkit owns are handed to the main loop and never
// awaited, so a caller holding a lock cannot deadlock against it.
template <class Fn>
void on_main_with_window(Fn fn) {
    if (auto window = island_window()) run_on_main([window = *window, fn = std::move(fn)] { fn(window); });
}

// The shapes last set, so that an unchanged one costs no request.
// Computing and setting happen under its lock: two threads applying at once
// cannot leave the older shape in force.
struct AppliedShape {
    bool set = false;
    std::optional<InputRect> shape;
    VisibleShape visible;
};

Guarded<AppliedShape>& applied_shape() {
    static auto* applied = new Guarded<AppliedShape>;
    return *applied;
}

// The layout last applied. Settings are written many times a second while the
// page mirrors its stores; most writes leave the position alone, and moving
// the window and redrawing the page for them would stall the main loop.
Guarded<std::optional<LayoutPlan>>& applied_layout() {
    static auto* applied = new Guarded<std::optional<LayoutPlan>>;
    return *applied;
}

void apply_layout(bool force) {
    if (!island_window()) return;
    auto plan = plan_layout(chosen_position(native_settings(), active_profile()), island_os::monitors());
    if (!plan) return;
    const bool changed = applied_layout().with_locked([&](std::optional<LayoutPlan>& applied) {
        if (!force && applied == plan) return false;
        applied = plan;
        return true;
    });
    if (!changed) return;
    on_main_with_window([placement = plan->window](const IslandWindow& w) { island_os::place(w, placement); });
    island_state().with_locked([&](IslandState& s) {
        s.geometry.origin_x = plan->window.x;
        s.geometry.origin_y = plan->window.y;
        s.geometry.scale = plan->scale;
    });
    // The input shape is relative to the window but scaled: a new scale
    // changes it.
    apply_island_style();
    emit_json("island://layout", layout_payload(*plan));
}

void layout_island_on_change() { apply_layout(false); }

}  // namespace

Result<void> island_attach(IslandWindow window) {
    if (window.id == 0) return fail("ventana island");
    const bool adopted = island_state().with_locked([&](IslandState& s) {
        if (s.window) return false;
        s.window = window;
        return true;
    });
    if (!adopted) return fail("la ventana de la isla ya está registrada");
    island_os::adopt(window);
    apply_island_style();
    const bool focusable = island_flags().focusable;
    on_main_with_window([focusable](const IslandWindow& w) { island_os::set_focusable(w, focusable); });
    set_island_topmost();
    // The layout first: a new profile position must be in place before the
    // rules may show the island there.
    add_settings_listener(layout_island_on_change);
    add_settings_listener(refresh_foreground);
    return {};
}

Result<void> island_attach_toolkit_window(void* toolkit_window) {
    if (toolkit_window == nullptr) return fail("ventana island");
    return island_attach(IslandWindow{island_os::realize(toolkit_window), toolkit_window});
}

void layout_island() { apply_layout(true); }

void hide_island() {
    if (!island_window()) return;
    island_state().with_locked([](IslandState& s) { s.shown = false; });
    apply_island_style();
    on_main_with_window([](const IslandWindow& w) { island_os::hide(w); });
}

void show_island() {
    if (!island_window()) return;
    island_state().with_locked([](IslandState& s) { s.shown = true; });
    apply_island_style();
    on_main_with_window([](const IslandWindow& w) {
        island_os::show(w);
        island_os::keep_above(w);
    });
}

void set_island_topmost() {
    on_main_with_window([](const IslandWindow& w) { island_os::keep_above(w); });
}

bool island_on_top() {
    auto window = island_window();
    return window && island_os::on_top(*window);
}

namespace {

void apply_shape(bool force) {
    const auto [window, facts, translucent] = island_state().with_locked([](const IslandState& s) {
        return std::tuple{s.window, InputFacts{s.geometry, s.flags.click_through, s.shown},
                          s.composited && s.page_translucent};
    });
    if (!window) return;
    const auto shape = island_input_shape(facts);
    const auto visible = island_visible_shape(facts.geometry, translucent);
    applied_shape().with_locked([&](AppliedShape& applied) {
        if (force || !applied.set || applied.visible != visible) island_os::set_visible_shape(*window, visible);
        if (force || !applied.set || applied.shape != shape) island_os::set_input_shape(*window, shape);
        applied = {true, shape, visible};
    });
}

}  // namespace

void apply_island_style() { apply_shape(false); }
void reapply_island_style() { apply_shape(true); }

void set_island_composited(bool composited) {
    island_state().with_locked([composited](IslandState& s) { s.composited = composited; });
    apply_island_style();
}

void set_island_page_translucent(bool translucent) {
    island_state().with_locked([translucent](IslandState& s) { s.page_translucent = translucent; });
    apply_island_style();
}

void set_island_focusable(bool focusable) {
    apply_island_style();
    on_main_with_window([focusable](const IslandWindow& w) {
        island_os::set_focusable(w, focusable);
        if (focusable) island_os::focus(w);
    });
}

void hide_island_by_user() {
    island_state().with_locked([](IslandState& s) { s.flags.user_hidden = true; });
    hide_island();
}

void show_island_by_user() {
    island_state().with_locked([](IslandState& s) { s.flags.user_hidden = false; });
    refresh_foreground();
}

void toggle_island_by_user() {
    if (island_flags().user_hidden)
        show_island_by_user();
    else
        hide_island_by_user();
}

}  // namespace venno
