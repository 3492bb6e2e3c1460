#include "window/cursor.h"

#include <algorithm>
#include <cmath>

namespace venno {

bool inside_hit_box(const std::optional<Box>& box, ScreenPoint p) {
    return box && box->left <= p.x && p.x <= box->right && box->top <= p.y && p.y <= box->bottom;
}

CursorActions cursor_step(CursorTracker& t, const CursorInputs& in) {
    CursorActions out;
    const std::optional<Box> box = in.pointer && in.shown ? hit_box_on_screen(in.geometry) : std::nullopt;
    const ScreenPoint p = in.pointer.value_or(ScreenPoint{});
    const bool inside = inside_hit_box(box, p);
    const double s = in.geometry.scale;

    bool hover = false;
    if (inside) {
        hover = true;
        t.leave_time.reset();
    } else if (t.hovered) {
        if (!t.leave_time) t.leave_time = in.now;
        hover = in.now - *t.leave_time < kHoverGrace;
    }
    if (hover != t.hovered) {
        out.hover = hover;
        t.hovered = hover;
    }

    if (in.pointer && in.tracking && p != t.last_cursor && in.now - t.last_cursor_time >= kCursorReportGap) {
        t.last_cursor = p;
        t.last_cursor_time = in.now;
        out.cursor = island_point(in.geometry, p.x, p.y);
    }

    if (in.outside_watching) {
        // A press outside counts as it goes down, as with any menu. A view
        // that takes dropped files waits for the release: the press may be
        // another program's drag bringing files to it, which must not close
        // it, and only the drop window showing below tells the two apart.
        const bool pressed = in.button_down && !t.outside_button_was_down && !inside;
        if (pressed && in.outside_takes_drops)
            t.outside_press = true;
        else if (pressed)
            out.check_outside_click = true;
        if (!in.button_down && t.outside_press) {
            out.check_outside_click = true;
            t.outside_press = false;
        }
        t.outside_button_was_down = in.button_down;
    }

    // A press is classed once, when it begins.
    if (!t.drag_button_was_down) t.drag_from_outside = !inside;
    const double m30 = 30.0 * s;
    const double m24 = 24.0 * s;
    const DropZoneRequest hidden{};
    if (box && box->left - m30 <= p.x && p.x <= box->right + m30) {
        if (!in.button_down) {
            out.drop_zone = hidden;
        } else if (p.y <= box->bottom + m30 && t.drag_from_outside) {
            const double oy = in.geometry.origin_y;
            out.drop_zone = DropZoneRequest{saturate_i32(std::trunc(box->left - m24)), saturate_i32(oy),
                                            saturate_i32(std::trunc(box->right - box->left + 2 * m24)),
                                            saturate_i32(std::trunc(box->bottom - oy + m24)), true};
            t.outside_press = false;
        }
    } else if (!in.shown) {
        // Hidden meanwhile: a drop window opened before must not stay over
        // the windows below.
        out.drop_zone = hidden;
    } else if (!in.button_down) {
        out.drop_zone = hidden;
    }
    t.drag_button_was_down = in.button_down;
    t.drag_from_outside = in.button_down && t.drag_from_outside;

    // Looked at often near the island; far from it (or with no box at all)
    // rarely.
    bool near = false;
    if (box) {
        double dx = 0.0, dy = 0.0;
        if (p.x < box->left)
            dx = box->left - p.x;
        else if (p.x > box->right)
            dx = p.x - box->right;
        if (p.y > box->bottom) dy = p.y - box->bottom;
        near = std::max(dx, dy) < 220.0 * s;
    }
    out.sleep = (near || t.hovered || in.tracking || in.outside_watching) ? kPollNear : kPollFar;

    if (t.hovered && t.leave_time) out.again_at = *t.leave_time + kHoverGrace;
    if (in.pointer && in.tracking && p != t.last_cursor) {
        const auto report_at = t.last_cursor_time + kCursorReportGap;
        out.again_at = out.again_at ? std::min(*out.again_at, report_at) : report_at;
    }
    return out;
}

bool click_is_outside(const ClickTarget& target, std::uint32_t own_pid, std::uint32_t (*parent_of)(std::uint32_t)) {
    if (target.none) return true;
    if (target.island) return false;
    if (target.pid == own_pid) return false;
    // A window of a process started by this one (the web view's own helpers)
    // is ours too.
    std::uint32_t current = target.pid;
    for (int step = 0; step < 6; ++step) {
        if (current == 0) return true;
        std::uint32_t parent = parent_of(current);
        if (parent == own_pid) return false;
        if (parent == 0 || parent == current) return true;
        current = parent;
    }
    return true;
}

}  // namespace venno
