/*
 * Works out where the island window sits on a monitor and which of its pixels take input or show,
 * using arithmetic alone. plan_layout picks a monitor, measures its width in logical px, sets a
 * window at most kIslandMaxWidth wide by the requested anchor, then converts back to device px
 * snapped to the toolkit's grid; layout_payload carries what the page is told. The hit-box
 * functions grow the page's hit rectangle and express it relative to the window or the screen, and
 * island_input_shape turns it into whole pixels. outline_pixels rasterizes rounded rectangles into
 * row runs, which island_visible_shape collects when the window cannot be translucent.
 */
#include "window/island_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace venno {
namespace {

// Unlike std::clamp this stays defined when hi < lo, giving lo.
double bounded(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// The monitor origin plus the offset is summed in 64 bits, so it can leave the 32-bit range
// without wrapping.
std::int32_t clamp_i32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Down to a whole number of toolkit units.
std::int64_t on_grid(std::int64_t v, std::uint32_t grid) {
    // A grid of 0 or 1 means no snapping.
    if (grid <= 1) return v;
    const std::int64_t g = grid;
    // Integer division truncates toward zero, so negatives are first shifted to round down: v = 7,
    // g = 2 gives 6; v = -3, g = 2 gives -4 / 2 * 2 = -4.
    return (v >= 0 ? v : v - (g - 1)) / g * g;
}

// Falls back from the requested index to the primary and then to the first monitor, so monitor 3
// of 2 picks the primary; null only for an empty list.
const MonitorInfo* chosen_monitor(const Position& position, const MonitorList& list) {
    if (position.monitor < list.monitors.size()) return &list.monitors[position.monitor];
    if (list.primary && *list.primary < list.monitors.size()) return &list.monitors[*list.primary];
    if (!list.monitors.empty()) return &list.monitors.front();
    return nullptr;
}

}  // namespace

std::int32_t saturate_i32(double v) {
    // Infinities fall through to the saturating branches; the bounds convert exactly to double.
    if (std::isnan(v)) return 0;
    v = std::round(v);
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

std::uint32_t saturate_u32(double v) {
    if (std::isnan(v)) return 0;
    v = std::round(v);
    // Negative values, -0.4 included after rounding, give 0.
    if (v <= 0.0) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

std::optional<LayoutPlan> plan_layout(const Position& position, const MonitorList& list) {
    const MonitorInfo* monitor = chosen_monitor(position, list);
    if (monitor == nullptr) return std::nullopt;

    // A non-positive scale counts as 1. Example: a 2560 device px monitor at scale 2 gives W =
    // 1280 and w = 900; "right" gives o = 380, anchor_x = 900 - margin; the centre gives c = 640,
    // o = 190, anchor_x = 450; custom_x 100 gives o = bounded(-350, 0, 380) = 0, anchor_x = 100.
    const double s = monitor->scale > 0.0 ? monitor->scale : 1.0;
    const double W = static_cast<double>(monitor->width) / s;
    const double w = std::min(W, kIslandMaxWidth);
    const double margin_x = std::max(position.margin_x, 0.0);

    LayoutPlan plan;
    double o = 0.0;
    double c = 0.0;
    // anchor_x is measured from the window's left edge, not the monitor's. Any anchor other than
    // "left", "right" or "custom" centres.
    if (position.anchor == "left") {
        plan.anchor_x = margin_x;
        plan.align = "left";
    } else if (position.anchor == "right") {
        o = W - w;
        plan.anchor_x = w - margin_x;
        plan.align = "right";
    } else {
        c = position.anchor == "custom" ? bounded(position.custom_x, 0.0, W) : W / 2.0;
        o = bounded(c - w / 2.0, 0.0, W - w);
        plan.anchor_x = c - o;
        plan.align = "center";
    }

    // Example: o = 190.5 at s = 2 gives 381 device px, and grid 2 snaps it to 380.
    const std::int64_t offset = on_grid(saturate_i32(o * s), monitor->grid);
    plan.window.x = clamp_i32(static_cast<std::int64_t>(monitor->x) + offset);
    // The window keeps the monitor's top; margin_top is left to the page.
    plan.window.y = monitor->y;
    plan.window.width = static_cast<std::uint32_t>(on_grid(saturate_u32(w * s), monitor->grid));
    plan.window.height = static_cast<std::uint32_t>(on_grid(saturate_u32(kIslandHeight * s), monitor->grid));
    // The toolkit puts the window on its grid: a centred pill follows it, so
    // it stays at c on the monitor.
    if (monitor->grid > 1 && plan.align == "center") plan.anchor_x = c - static_cast<double>(offset) / s;
    plan.margin_top = position.margin_top;
    plan.scale = s;
    return plan;
}

// Only what the page needs; the window's placement is not included.
json layout_payload(const LayoutPlan& plan) {
    return json{
        {"anchorX", plan.anchor_x}, {"align", plan.align}, {"marginTop", plan.margin_top}, {"scale", plan.scale}};
}

Position chosen_position(const Native& settings, const std::optional<std::string>& active_profile) {
    // The first profile with a matching id wins.
    if (active_profile)
        for (const auto& profile : settings.profiles)
            if (profile.id == *active_profile) return profile.position;
    return settings.position;
}

std::optional<Box> hit_box_in_window(const IslandGeometry& g) {
    // The negated test also rejects a NaN width. Example: hit {10, -60, 100, 40} at s = 2 gives
    // left 12, top max(-64, -50) × 2 = -100, right 228, bottom -32.
    if (!(g.hit.w > 0.0)) return std::nullopt;
    const double s = g.scale;
    return Box{(g.hit.x - 4.0) * s, std::max(g.hit.y - 4.0, -50.0) * s, (g.hit.x + g.hit.w + 4.0) * s,
               (g.hit.y + g.hit.h + 4.0) * s};
}

std::optional<Box> hit_box_on_screen(const IslandGeometry& g) {
    auto box = hit_box_in_window(g);
    if (!box) return std::nullopt;
    return Box{box->left + g.origin_x, box->top + g.origin_y, box->right + g.origin_x, box->bottom + g.origin_y};
}

std::pair<double, double> island_point(const IslandGeometry& g, double sx, double sy) {
    // Example: origin 100, s = 2, screen x 105 gives 2.5, rounded to 3.
    const double s = g.scale > 0.0 ? g.scale : 1.0;
    return {std::round((sx - g.origin_x) / s), std::round((sy - g.origin_y) / s)};
}

namespace {

std::optional<InputRect> hit_box_pixels(const IslandGeometry& geometry) {
    auto box = hit_box_in_window(geometry);
    if (!box) return std::nullopt;
    // Whole pixels covering every point the cursor thread counts as inside
    // (its edges are inclusive).
    const double left = std::floor(box->left), top = std::floor(box->top);
    // Both edges count, hence the +1: left 12.3 and right 228.0 give x 12 and width 228 - 12 + 1 =
    // 217.
    return InputRect{saturate_i32(left), saturate_i32(top), saturate_u32(std::ceil(box->right) - left + 1.0),
                     saturate_u32(std::ceil(box->bottom) - top + 1.0)};
}

}  // namespace

std::optional<InputRect> island_input_shape(const InputFacts& facts) {
    // A hidden or click-through window gets none; otherwise none also while the page declares no
    // solid rectangle.
    if (!facts.shown || facts.click_through) return std::nullopt;
    return hit_box_pixels(facts.geometry);
}

namespace {

// The corner radii CSS draws: none negative, and all shrunk alike where two
// on one side would overlap.
std::array<double, 4> drawn_radii(const std::array<double, 4>& asked, double w, double h) {
    std::array<double, 4> r{};
    // Non-finite and negative radii count as 0.
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = std::isfinite(asked[i]) ? std::max(asked[i], 0.0) : 0.0;
    double f = 1.0;
    // One factor, the smallest over the four sides, shrinks every radius: w 100, h 40, all radii
    // 30 overflow the height sides (60 > 40), so f = 2/3 and each radius becomes 20.
    auto fit = [&](double side, double a, double b) {
        if (a + b > side) f = std::min(f, side / (a + b));
    };
    fit(w, r[0], r[1]);
    fit(h, r[1], r[2]);
    fit(w, r[2], r[3]);
    fit(h, r[3], r[0]);
    for (double& v : r) v *= f;
    return r;
}

// How far a corner of radius r reaches in from its side, d (< r) across
// from the centre of its circle.
double corner_inset(double r, double d) { return r - std::sqrt(std::max(0.0, r * r - d * d)); }

}  // namespace

std::vector<InputRect> outline_pixels(const RoundedRect& part, double scale) {
    const double s = scale > 0.0 && std::isfinite(scale) ? scale : 1.0;
    const HitRect& g = part.rect;
    // A non-finite position or a size that is not a positive finite number gives no pixels.
    if (!std::isfinite(g.x) || !std::isfinite(g.y) || !(g.w > 0.0) || !(g.h > 0.0) || !std::isfinite(g.w) ||
        !std::isfinite(g.h))
        return {};
    const double left = g.x * s, top = g.y * s, right = (g.x + g.w) * s, bottom = (g.y + g.h) * s;
    const auto [tl, tr, br, bl] = drawn_radii(part.radii, g.w, g.h);
    // Only rows and columns of the window can show.
    const double width = kIslandMaxWidth * s, height = kIslandHeight * s;
    // A row counts when its centre row + 0.5 lies at or below top and above bottom: top 10.2
    // starts at row 10, bottom 20.5 ends before row 20.
    const double first_row = std::max(std::ceil(top - 0.5), 0.0);
    const double end_row = std::min(std::ceil(bottom - 0.5), std::ceil(height));

    std::vector<InputRect> rows;
    for (double row = first_row; row < end_row; ++row) {
        // The row's span at its centre, the corners taken in.
        const double y = row + 0.5;
        double from = left, to = right;
        // Radii are in logical px, so they are scaled here; top-left and bottom-left pull the
        // span's start in, top-right and bottom-right its end, and only inside their corner band.
        if (y < top + tl * s) from += corner_inset(tl * s, top + tl * s - y);
        if (y > bottom - bl * s) from += corner_inset(bl * s, y - (bottom - bl * s));
        if (y < top + tr * s) to -= corner_inset(tr * s, top + tr * s - y);
        if (y > bottom - br * s) to -= corner_inset(br * s, y - (bottom - br * s));
        // Columns follow the same centre rule; a row the corners close completely is skipped.
        const double first = std::max(std::ceil(from - 0.5), 0.0);
        const double end = std::min(std::ceil(to - 0.5), std::ceil(width));
        if (!(end > first)) continue;
        const InputRect span{static_cast<std::int32_t>(first), static_cast<std::int32_t>(row),
                             static_cast<std::uint32_t>(end - first), 1};
        InputRect* last = rows.empty() ? nullptr : &rows.back();
        // A row with the same start and width directly below the last run extends it, so a
        // square-cornered part becomes a single rectangle.
        if (last != nullptr && last->x == span.x && last->width == span.width &&
            static_cast<std::int64_t>(last->y) + last->height == span.y)
            ++last->height;
        else
            rows.push_back(span);
    }
    return rows;
}

VisibleShape island_visible_shape(const IslandGeometry& geometry, const std::optional<Outline>& outline,
                                  bool translucent) {
    // A default VisibleShape is whole.
    if (translucent) return {};
    VisibleShape shape{false, {}};
    // Not whole with no parts: nothing shows.
    if (!(geometry.hit.w > 0.0)) return shape;
    const Outline solid{RoundedRect{geometry.hit, {}}};
    // Without an outline the hit rectangle shows with square corners; an outline that is present
    // but empty shows nothing. Runs of different parts are appended unmerged and may overlap.
    for (const RoundedRect& part : outline ? *outline : solid) {
        auto pixels = outline_pixels(part, geometry.scale);
        shape.parts.insert(shape.parts.end(), pixels.begin(), pixels.end());
    }
    return shape;
}

}  // namespace venno
