/*
 * Implements the island's accessors, layout, showing, hiding and shaping over one locked state.
 * Every read copies a part of state_ out under its lock, and every window operation is posted to
 * the main loop through on_main_with_window, which does nothing before attach. Layout and shapes
 * are compared with the last applied values (applied_layout_, applied_shape_) so an unchanged one
 * costs no request, while the force variants always send. attach adopts the window once and
 * registers settings listeners that reach the island only through self_. Showing for the user goes
 * through the foreground watcher's refresh rather than show().
 */
#include "window/island.h"

#include <algorithm>
#include <tuple>

#include "kernel/events.h"
#include "kernel/settings/settings.h"
#include "kernel/threads.h"
#include "window/cursor.h"

namespace venno {

// Window operations the toolkit owns are handed to the main loop and never
// awaited, so a caller holding a lock cannot deadlock against it.
template <class Fn>
void Island::on_main_with_window(Fn fn) const {
    // The window is copied when the call is made; before attach there is none and fn is dropped
    // without running.
    if (auto w = window()) run_on_main([w = *w, fn = std::move(fn)] { fn(w); });
}

Island::Island() = default;

Island::~Island() {
    // The watcher is stopped and joined first, so its thread no longer shows or hides the island
    // while the window is released.
    foreground_.stop();
    if (auto w = window()) island_os::release(*w, *this);
}

IslandGeometry Island::geometry() const {
    return state_.with_locked([](const IslandState& s) { return s.geometry; });
}

IslandFlags Island::flags() const {
    return state_.with_locked([](const IslandState& s) { return s.flags; });
}

std::optional<IslandWindow> Island::window() const {
    return state_.with_locked([](const IslandState& s) { return s.window; });
}

void Island::add_cursor_watch(CursorWatch& watch) {
    cursor_watches_.with_locked([&](std::vector<CursorWatch*>& watches) { watches.push_back(&watch); });
}

void Island::remove_cursor_watch(CursorWatch& watch) {
    cursor_watches_.with_locked([&](std::vector<CursorWatch*>& watches) { std::erase(watches, &watch); });
}

void Island::ask_cursor_watches_to_look() {
    cursor_watches_.with_locked([](const std::vector<CursorWatch*>& watches) {
        for (CursorWatch* watch : watches) watch->look();
    });
}

MonitorList Island::monitors() const { return island_os::monitors(toolkit_scale_.snapshot()); }

void Island::apply_layout(bool force) {
    if (!window()) return;
    // The position depends on the profile the last foreground evaluation chose; no plan means no
    // monitor was found, and then nothing is applied or announced.
    auto plan = plan_layout(chosen_position(native_settings(), foreground_.active_profile()), monitors());
    if (!plan) return;
    // Comparison and store under one lock: of two threads applying the same plan, only one moves
    // the window. layout() passes force, which skips the comparison.
    const bool changed = applied_layout_.with_locked([&](std::optional<LayoutPlan>& applied) {
        if (!force && applied == plan) return false;
        applied = plan;
        return true;
    });
    if (changed) {
        on_main_with_window([placement = plan->window](const IslandWindow& w) { island_os::place(w, placement); });
        state_.with_locked([&](IslandState& s) {
            s.geometry.origin_x = plan->window.x;
            // Written right after the move is posted, not after the main loop has carried it out.
            s.geometry.origin_y = plan->window.y;
            s.geometry.scale = plan->scale;
        });
        // The input shape is relative to the window but scaled: a new scale
        // changes it.
        apply_style();
    }
    // Every layout is announced, also one that moved nothing: the page may
    // have missed or dropped the last (a reload), and settles on the same.
    emit_json("island://layout", layout_payload(*plan));
}

Result<void> Island::attach(IslandWindow window) {
    // An id of 0 is what realize gives for a toolkit window that has no native window.
    if (window.id == 0) return fail("ventana island");
    // Check and set under one lock, so a second attach fails without replacing the adopted window.
    const bool adopted = state_.with_locked([&](IslandState& s) {
        if (s.window) return false;
        s.window = window;
        return true;
    });
    if (!adopted) return fail("la ventana de la isla ya está registrada");
    island_os::adopt(window, *this);
    apply_style();
    const bool focusable = flags().focusable;
    on_main_with_window([focusable](const IslandWindow& w) { island_os::set_focusable(w, focusable); });
    set_topmost();
    // The layout first: a new profile position must be in place before the
    // rules may show the island there.
    add_settings_listener([self = std::weak_ptr<Island*>(self_)] {
        // The weak pointer stops locking once the island and its self_ are destroyed, after which
        // the listener does nothing.
        if (auto island = self.lock()) (*island)->apply_layout(false);
    });
    add_settings_listener([self = std::weak_ptr<Island*>(self_)] {
        // refresh forgets the cached state, so the next evaluation applies and emits even when its
        // verdict is unchanged.
        if (auto island = self.lock()) (*island)->foreground_.refresh();
    });
    return {};
}

Result<void> Island::attach_toolkit_window(void* toolkit_window) {
    if (toolkit_window == nullptr) return fail("ventana island");
    return attach(IslandWindow{island_os::realize(toolkit_window), toolkit_window});
}

void Island::layout() { apply_layout(true); }

void Island::hide() {
    if (!window()) return;
    // shown is part of the input facts, so it must change before apply_style computes the shape.
    state_.with_locked([](IslandState& s) { s.shown = false; });
    apply_style();
    on_main_with_window([](const IslandWindow& w) { island_os::hide(w); });
}

void Island::show() {
    if (!window()) return;
    state_.with_locked([](IslandState& s) { s.shown = true; });
    apply_style();
    on_main_with_window([](const IslandWindow& w) {
        island_os::show(w);
        island_os::keep_above(w);
    });
}

void Island::set_topmost() {
    on_main_with_window([](const IslandWindow& w) { island_os::keep_above(w); });
}

bool Island::on_top() const {
    auto w = window();
    return w && island_os::on_top(*w);
}

void Island::apply_shape(bool force) {
    // Window, input facts and visible shape are copied in one locked read, so they all describe
    // the same state.
    const auto [w, facts, visible] = state_.with_locked([](const IslandState& s) {
        return std::tuple{s.window, InputFacts{s.geometry, s.flags.click_through, s.shown},
                          island_visible_shape(s.geometry, s.outline, s.composited && s.page_translucent)};
    });
    if (!w) return;
    const auto shape = island_input_shape(facts);
    applied_shape_.with_locked([&](AppliedShape& applied) {
        // On the first call set is false, so both shapes are sent whatever they are.
        if (force || !applied.set || applied.visible != visible) island_os::set_visible_shape(*w, visible);
        if (force || !applied.set || applied.shape != shape) island_os::set_input_shape(*w, shape);
        applied = {true, shape, visible};
    });
}

void Island::apply_style() { apply_shape(false); }
void Island::reapply_style() { apply_shape(true); }

void Island::on_translucency_change(std::function<void(bool translucent)> listener) {
    translucency_listener_ = std::move(listener);
}

template <class Change>
void Island::change_drawing(Change change) {
    state_.with_locked([&](IslandState& s) {
        // Translucent only when both flags hold: with composited true and page_translucent false
        // it is not, and setting page_translucent to true calls the listener with true.
        const bool before = s.composited && s.page_translucent;
        change(s);
        const bool now = s.composited && s.page_translucent;
        // Under the lock: two changes on two threads reach the listener in
        // the order they were made.
        if (now != before && translucency_listener_) translucency_listener_(now);
    });
    apply_style();
}

void Island::set_composited(bool composited) {
    change_drawing([composited](IslandState& s) { s.composited = composited; });
}

void Island::set_page_translucent(bool translucent) {
    change_drawing([translucent](IslandState& s) { s.page_translucent = translucent; });
}

void Island::set_focusable(bool focusable) {
    apply_style();
    on_main_with_window([focusable](const IslandWindow& w) {
        island_os::set_focusable(w, focusable);
        if (focusable) island_os::focus(w);
    });
}

void Island::hide_by_user() {
    state_.with_locked([](IslandState& s) { s.flags.user_hidden = true; });
    hide();
}

void Island::show_by_user() {
    // Only the flag is cleared here; whether the island actually shows is left to the foreground
    // rules that refresh re-runs.
    state_.with_locked([](IslandState& s) { s.flags.user_hidden = false; });
    foreground_.refresh();
}

void Island::toggle_by_user() {
    if (flags().user_hidden)
        show_by_user();
    else
        hide_by_user();
}

}  // namespace venno
