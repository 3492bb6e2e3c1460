/*
 * Tests for the island's layout and input. plan_layout turns a Position and a MonitorList into a
 * window placement in device px, plus an anchor, alignment and scale for the page.
 * island_input_shape, island_visible_shape and outline_pixels build the X shapes from the page's
 * hit rectangle and outline. hit_box_in_window, hit_box_on_screen and island_point convert between
 * page, window and screen coordinates. The last tests drive Island through its JSON commands, its
 * flags and its translucency listener.
 */
#include "window/island_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "support/call.h"
#include "window/island_commands.h"
#include "window/island.h"

namespace venno {
namespace {

// A single monitor 1080 tall at the given x, with index 0 as the primary.
MonitorList one_monitor(std::uint32_t width, double scale, std::int32_t x = 0) {
    return MonitorList{{MonitorInfo{x, 0, width, 1080, scale}}, 0};
}

// window is in device px; anchor_x is in page px from the window's left edge.
struct LayoutCase {
    const char* name;
    Position position;
    MonitorList monitors;
    IslandPlacement window;
    double anchor_x;
    const char* align;
};

// Traces: 1280 / 1.5 is about 853 page px, under 900, so the window spans the monitor and the
// anchor sits at half that width. Right: 100 + 2560 - 900 = 1760, and the anchor is 900 - 24 =
// 876. Custom 10: 10 - 450 is clamped to x 0, so the anchor stays at 10. Custom 5000: x is clamped
// to 1920 - 900 = 1020, and the anchor is clamped to the 900 px width. "Left" and "middle" do not
// match, so the window is centred at (1920 - 900) / 2 = 510.
TEST(IslandLayout, PlacesTheWindowAndTheAnchor) {
    const MonitorList two{{MonitorInfo{0, 0, 1920, 1080, 1.0}, MonitorInfo{1920, 0, 2560, 1440, 1.0}}, 1};
    const LayoutCase cases[] = {
        {"narrow scaled monitor: the whole width",
         {},
         one_monitor(1280, 1.5),
         {0, 0, 1280, 960},
         1280 / 1.5 / 2,
         "center"},
        {"right with margin", {"right", 6, 24, 0, 0}, one_monitor(2560, 1.0, 100), {1760, 0, 900, 640}, 876, "right"},
        {"left with margin", {"left", 6, 30, 0, 0}, one_monitor(1920, 1.0), {0, 0, 900, 640}, 30, "left"},
        {"negative marginX counts as 0", {"left", 6, -10, 0, 0}, one_monitor(1920, 1.0), {0, 0, 900, 640}, 0, "left"},
        {"custom near the edge is bounded",
         {"custom", 6, 24, 10, 0},
         one_monitor(1920, 1.0),
         {0, 0, 900, 640},
         10,
         "center"},
        {"custom beyond the edge",
         {"custom", 6, 24, 5000, 0},
         one_monitor(1920, 1.0),
         {1020, 0, 900, 640},
         900,
         "center"},
        {"anchor compared with its case",
         {"Left", 6, 24, 0, 0},
         one_monitor(1920, 1.0),
         {510, 0, 900, 640},
         450,
         "center"},
        {"unknown anchor is centred",
         {"middle", 6, 24, 0, 0},
         one_monitor(1920, 1.0),
         {510, 0, 900, 640},
         450,
         "center"},
        {"second monitor by index", {"center", 6, 24, 0, 1}, two, {1920 + 830, 0, 900, 640}, 450, "center"},
        {"missing index takes the primary", {"center", 6, 24, 0, 3}, two, {1920 + 830, 0, 900, 640}, 450, "center"},
        {"no primary: the first",
         {"center", 6, 24, 0, 3},
         MonitorList{two.monitors, std::nullopt},
         {510, 0, 900, 640},
         450,
         "center"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = plan_layout(c.position, c.monitors);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->window, c.window);
        EXPECT_NEAR(plan->anchor_x, c.anchor_x, 1e-9);
        EXPECT_EQ(plan->align, c.align);
        // marginTop is not applied to the window; it passes through for the page to use.
        EXPECT_EQ(plan->margin_top, c.position.margin_top);
    }
}

// The sixth MonitorInfo value is the toolkit's grid factor. Traces: 1920 at 200% is 960 page px,
// so the window is 1800 device px at (1920 - 1800) / 2 = 60, and 640 * 2 = 1280 tall. At 150% with
// grid 1 it is 1350 wide at 285. The 1600-wide monitor at 200% is 800 page px, so the window takes
// that whole width and the anchor is 400.
TEST(IslandLayout, OneScaleFromPageToDevicePixels) {
    // The toolkit's own scale factor (grid) times the page zoom: the window
    // covers 900 page px, wherever the monitor's device px put them.
    struct ScaleCase {
        const char* name;
        MonitorInfo monitor;
        Position position;
        IslandPlacement window;
        double anchor_x;
    };
    Position custom;
    custom.anchor = "custom";
    custom.custom_x = 300.25;
    const ScaleCase cases[] = {
        {"200 %: 1920 device px are 960 page px", {0, 0, 1920, 1080, 2.0, 2}, {}, {60, 0, 1800, 1280}, 450},
        {"200 % on a 4K monitor", {0, 0, 3840, 2160, 2.0, 2}, {}, {1020, 0, 1800, 1280}, 450},
        {"150 % font zoom, no toolkit factor", {0, 0, 1920, 1080, 1.5, 1}, {}, {285, 0, 1350, 960}, 450},
        {"narrower than 900 page px: the monitor's width", {0, 0, 800, 600, 1.0, 1}, {}, {0, 0, 800, 640}, 400},
        {"narrow at 200 %", {100, 0, 1600, 1200, 2.0, 2}, {}, {100, 0, 1600, 1280}, 400},
        {"custom near the left edge at 200 %", {0, 0, 3840, 2160, 2.0, 2}, custom, {0, 0, 1800, 1280}, 300.25},
    };
    // The array above already holds its own copy of custom, so this new value only reaches the
    // plan computed after the loop.
    custom.custom_x = 1000.6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = plan_layout(c.position, MonitorList{{c.monitor}, 0});
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->window, c.window);
        EXPECT_NEAR(plan->anchor_x, c.anchor_x, 1e-9);
        EXPECT_EQ(plan->scale, c.monitor.scale);
        EXPECT_LE(plan->window.width, c.monitor.width);
    }
    // Off the grid: the window moves to a whole toolkit unit and the anchor
    // follows, so the pill stays centred at customX on the monitor.
    auto plan = plan_layout(custom, MonitorList{{MonitorInfo{0, 0, 3840, 2160, 2.0, 2}}, 0});
    ASSERT_TRUE(plan);
    // With grid 2 the window's x is even, and the anchor absorbs the rounding: x + anchor_x * 2
    // stays at 1000.6 * 2 = 2001.2.
    EXPECT_EQ(plan->window.x % 2, 0);
    EXPECT_NEAR(plan->window.x + plan->anchor_x * 2.0, 1000.6 * 2.0, 1e-9);
}

// An empty monitor list gives no plan at all, not a default one.
TEST(IslandLayout, NoMonitorMeansNoLayout) { EXPECT_FALSE(plan_layout({}, MonitorList{})); }

TEST(IslandLayout, PayloadPassesMarginTopThrough) {
    Position p;
    p.margin_top = -12;
    auto plan = plan_layout(p, one_monitor(1920, 2.0));
    ASSERT_TRUE(plan);
    // Every payload number is a double, marginTop included, and a negative margin is kept as it
    // is.
    EXPECT_EQ(layout_payload(*plan),
              (json{{"anchorX", 450.0}, {"align", "center"}, {"marginTop", -12.0}, {"scale", 2.0}}));
    EXPECT_EQ(plan->window, (IslandPlacement{60, 0, 1800, 1280}));
}

// The active profile's id is matched exactly, so "Game" misses. A disabled profile still supplies
// its position, and no active profile means the settings' own position.
TEST(IslandLayout, ActiveProfileSuppliesItsPosition) {
    Native s;
    s.position.anchor = "left";
    Profile off;
    off.id = "game";
    off.enabled = false;  // not consulted for the position
    off.position.anchor = "right";
    s.profiles = {off};
    EXPECT_EQ(chosen_position(s, std::nullopt).anchor, "left");
    EXPECT_EQ(chosen_position(s, std::string("game")).anchor, "right");
    EXPECT_EQ(chosen_position(s, std::string("Game")).anchor, "left");
}

// Halves round away from zero, values out of range clamp to the limit, NaN becomes 0 and negatives
// become 0 when unsigned.
TEST(IslandLayout, SaturatesIntoRange) {
    EXPECT_EQ(saturate_i32(2.5), 3);
    EXPECT_EQ(saturate_i32(-2.5), -3);
    EXPECT_EQ(saturate_i32(1e20), INT32_MAX);
    EXPECT_EQ(saturate_i32(std::nan("")), 0);
    EXPECT_EQ(saturate_u32(-4), 0u);
}

TEST(IslandInput, ShapeIsTheHitBoxOnlyWhileShownAndHovered) {
    IslandGeometry pill;
    pill.hit = {300, 0, 300, 40};
    pill.origin_x = 500;  // the shape is relative to the window
    IslandGeometry scaled = pill;
    scaled.scale = 2;
    IslandGeometry fractional = pill;
    fractional.hit = {300.5, 6.25, 120.5, 33.5};
    fractional.scale = 1.5;
    IslandGeometry empty = pill;
    empty.hit.w = 0;
    IslandGeometry far_above = pill;
    far_above.hit.y = -100;
    far_above.hit.h = 200;
    struct ShapeCase {
        const char* name;
        InputFacts facts;
        std::optional<InputRect> shape;
    };
    const ShapeCase cases[] = {
        {"at rest: every click goes through", {pill, true, true}, std::nullopt},
        {"hovered: the hit box, 4 px out", {pill, false, true}, InputRect{296, -4, 309, 49}},
        {"hovered at 200 %: device px", {scaled, false, true}, InputRect{592, -8, 617, 97}},
        {"fractional edges: whole px around them", {fractional, false, true}, InputRect{444, 3, 195, 64}},
        {"top at most 50 px above the window", {far_above, false, true}, InputRect{296, -50, 309, 155}},
        {"no solid rectangle", {empty, false, true}, std::nullopt},
        {"hidden, even while hovered", {pill, false, false}, std::nullopt},
        {"hidden at rest", {pill, true, false}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(island_input_shape(c.facts), c.shape);
    }
}

// A default VisibleShape leaves the whole window showing. When opaque, the rects are the outline's
// parts, or the hit rect without an outline, in device px. A zero-width hit rect shows nothing,
// whatever the outline.
TEST(IslandInput, UnlessTranslucentOnlyWhatThePageDrawsShows) {
    IslandGeometry pill;
    pill.hit = {300, 0, 300, 40};
    IslandGeometry scaled = pill;
    scaled.scale = 2;
    IslandGeometry empty = pill;
    empty.hit.w = 0;
    // A square-cornered box and a menu beside it.
    const Outline two{{{300, 0, 300, 40}, {}}, {{620, 10, 100, 50}, {}}};
    struct VisibleCase {
        const char* name;
        IslandGeometry geometry;
        std::optional<Outline> outline;
        bool translucent;
        VisibleShape shape;
    };
    const VisibleCase cases[] = {
        {"translucent: the whole window", pill, two, true, {}},
        {"translucent, nothing solid: still the whole window", empty, std::nullopt, true, {}},
        {"opaque, no outline: the solid rectangle exactly",
         pill,
         std::nullopt,
         false,
         {false, {InputRect{300, 0, 300, 40}}}},
        {"opaque at 200 %: device px", scaled, std::nullopt, false, {false, {InputRect{600, 0, 600, 80}}}},
        {"opaque: each part of the outline",
         pill,
         two,
         false,
         {false, {InputRect{300, 0, 300, 40}, InputRect{620, 10, 100, 50}}}},
        {"opaque, an empty outline: nothing shows", pill, Outline{}, false, {false, {}}},
        {"opaque, nothing solid: nothing shows", empty, two, false, {false, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(island_visible_shape(c.geometry, c.outline, c.translucent), c.shape);
    }
}

// Whether a device pixel's centre lies inside a rounded rectangle given in
// device px, corner by corner: the definition the rows must match.
bool inside(double x, double y, double left, double top, double right, double bottom, const std::array<double, 4>& r) {
    // Edges are half-open, like pixel ranges: a centre on the right or bottom edge is outside.
    if (x < left || x >= right || y < top || y >= bottom) return false;
    const struct {
        double cx, cy, radius;
        bool here;
    } corners[] = {
        {left + r[0], top + r[0], r[0], x < left + r[0] && y < top + r[0]},
        {right - r[1], top + r[1], r[1], x > right - r[1] && y < top + r[1]},
        {right - r[2], bottom - r[2], r[2], x > right - r[2] && y > bottom - r[2]},
        {left + r[3], bottom - r[3], r[3], x < left + r[3] && y > bottom - r[3]},
    };
    // A corner only counts for centres inside its radius square, and there the centre must lie
    // within the radius of the corner's circle centre.
    for (const auto& c : corners)
        if (c.here && std::hypot(x - c.cx, y - c.cy) > c.radius) return false;
    return true;
}

// The part is given in page px and the radii in device px as drawn. A radius of 30 on a box 20
// tall shrinks to 10 on every corner alike, and a negative radius becomes 0.
TEST(IslandInput, OutlinePixelsAreThoseWhoseCentresLieInside) {
    struct PixelCase {
        const char* name;
        RoundedRect part;
        double scale;
        std::array<double, 4> device_radii;  // as drawn, device px
    };
    const PixelCase cases[] = {
        {"a pill: radius half its height", {{360, 6, 180, 32}, {16, 16, 16, 16}}, 1.0, {16, 16, 16, 16}},
        {"a panel at 150 %, fractional edges", {{300.5, 6.25, 380.25, 400}, {34, 34, 34, 34}}, 1.5, {51, 51, 51, 51}},
        {"a notch: square top corners, at 200 %", {{350, 0, 200, 32}, {0, 0, 16, 16}}, 2.0, {0, 0, 32, 32}},
        {"radii too large for the box shrink alike", {{10, 10, 40, 20}, {30, 30, 30, 30}}, 1.0, {10, 10, 10, 10}},
        {"negative radii are none", {{10, 10, 40, 20}, {-5, 0, 0, 0}}, 1.0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double s = c.scale;
        // The box's edges in device px, the same ones the reference test uses.
        const double left = c.part.rect.x * s, top = c.part.rect.y * s;
        const double right = (c.part.rect.x + c.part.rect.w) * s, bottom = (c.part.rect.y + c.part.rect.h) * s;
        const auto rows = outline_pixels(c.part, s);
        std::size_t covered = 0;
        // Summing areas counts a pixel twice if rects overlap, which the equality with expected
        // below would catch.
        for (const auto& r : rows) covered += std::size_t{r.width} * r.height;
        std::size_t expected = 0;
        // The scan runs two pixels past each edge, so any rect reaching outside the box fails.
        for (int y = static_cast<int>(top) - 2; y < bottom + 2; ++y)
            for (int x = static_cast<int>(left) - 2; x < right + 2; ++x) {
                const bool want = inside(x + 0.5, y + 0.5, left, top, right, bottom, c.device_radii);
                expected += want ? 1 : 0;
                const bool got = std::ranges::any_of(rows, [&](const InputRect& r) {
                    return x >= r.x && x < r.x + static_cast<int>(r.width) && y >= r.y &&
                           y < r.y + static_cast<int>(r.height);
                });
                ASSERT_EQ(got, want) << "pixel " << x << "," << y;
            }
        // Each curved row is its own rect and the straight middle is one, so there are at most 2 *
        // the largest radius + 3 rects.
        EXPECT_EQ(covered, expected) << "no pixel twice";
        // Rows of one span are one rectangle: the straight middle is one.
        EXPECT_LE(rows.size(),
                  static_cast<std::size_t>(
                      2 * std::max({c.device_radii[0], c.device_radii[1], c.device_radii[2], c.device_radii[3]}) + 3));
    }
}

// The window is 900 × 640 page px, which is 1800 × 1280 device px at scale 2.
TEST(IslandInput, OutlinePixelsStayInTheWindow) {
    // Far outside, huge, or not a box at all: nothing beyond the window's
    // own pixels, however large the numbers.
    EXPECT_TRUE(outline_pixels({{-5000, -5000, 100, 100}, {}}, 1.0).empty());
    // A zero or negative width gives no rects, not an inverted one.
    EXPECT_TRUE(outline_pixels({{10, 10, 0, 30}, {}}, 1.0).empty());
    EXPECT_TRUE(outline_pixels({{10, 10, -4, 30}, {}}, 1.0).empty());
    const auto huge = outline_pixels({{-1e12, -1e12, 4e12, 4e12}, {1e12, 1e12, 1e12, 1e12}}, 2.0);
    for (const auto& r : huge) {
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + static_cast<std::int64_t>(r.width), 1800);
        EXPECT_LE(r.y + static_cast<std::int64_t>(r.height), 1280);
    }
    // With no radii, a box covering the whole window gives a single rect exactly the window's
    // size.
    EXPECT_EQ(outline_pixels({{-1e12, -1e12, 4e12, 4e12}, {}}, 2.0), (std::vector<InputRect>{{0, 0, 1800, 1280}}));
}

// The box is left, top, right, bottom with 4 page px around it. 10 * 2 - 8 = 12, 2 * 2 - 8 = -4,
// 110 * 2 + 8 = 228 and 32 * 2 + 8 = 72. Adding the origin (1020, 40) gives the screen box, and
// island_point inverts it: (1032 - 1020) / 2 = 6 and (36 - 40) / 2 = -2.
TEST(IslandInput, HitBoxOnScreenIsTheWindowsOneMoved) {
    IslandGeometry g;
    g.hit = {10, 2, 100, 30};
    g.origin_x = 1020;
    g.origin_y = 40;
    g.scale = 2;
    ASSERT_TRUE(hit_box_in_window(g));
    EXPECT_EQ(*hit_box_in_window(g), (Box{12, -4, 228, 72}));
    EXPECT_EQ(*hit_box_on_screen(g), (Box{1032, 36, 1248, 112}));
    EXPECT_EQ(island_point(g, 1032, 36), (std::pair<double, double>{6, -2}));
}

// rect may be an object with x, y, w and h, or an array of four numbers.
TEST(IslandCommands, HitRectTakesObjectsAndFourNumbers) {
    Island island;
    const auto commands = island.commands();
    auto ok =
        testing::call_command(commands, "island_set_hit_rect", {{"rect", {{"x", 1}, {"y", 2.5}, {"w", 3}, {"h", 4}}}});
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(island.geometry().hit, (HitRect{1, 2.5, 3, 4}));
    ok = testing::call_command(commands, "island_set_hit_rect", {{"rect", {5, 6, 7, 8}}});
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(island.geometry().hit, (HitRect{5, 6, 7, 8}));

    // Rejected: a missing h, three numbers, a string among the numbers and a plain string. Each
    // rejection keeps the previous hit rect.
    for (json bad : {json{{"x", 1}, {"y", 2}, {"w", 3}}, json{1, 2, 3}, json{1, 2, 3, "4"}, json("rect")}) {
        auto answer = testing::call_command(commands, "island_set_hit_rect", {{"rect", bad}});
        EXPECT_FALSE(answer.ok) << bad;
        EXPECT_TRUE(answer.error.starts_with("invalid args `rect` for command `island_set_hit_rect`")) << answer.error;
        EXPECT_EQ(island.geometry().hit, (HitRect{5, 6, 7, 8}));
    }
}

// Each outline part takes x, y, w and h plus an optional r of four radii; a missing r becomes the
// default radii.
TEST(IslandCommands, HitRectTakesTheOutlineAlong) {
    Island island;
    const auto commands = island.commands();
    // The outline is read under the state's lock, since it lives in the shared IslandState.
    auto outline = [&] { return island.state().with_locked([](const IslandState& s) { return s.outline; }); };
    const json rect{{"x", 300}, {"y", 6}, {"w", 200}, {"h", 40}};
    const json parts = json::array({{{"x", 300}, {"y", 6}, {"w", 200}, {"h", 40}, {"r", {20, 20, 20, 20}}},
                                    {{"x", 480}, {"y", 30}, {"w", 100}, {"h", 80}}});
    auto ok = testing::call_command(commands, "island_set_hit_rect", {{"rect", rect}, {"outline", parts}});
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(outline(), (Outline{{{300, 6, 200, 40}, {20, 20, 20, 20}}, {{480, 30, 100, 80}, {}}}));

    // Without one, the rectangle alone is what the page draws.
    ASSERT_TRUE(testing::call_command(commands, "island_set_hit_rect", {{"rect", rect}}).ok);
    EXPECT_EQ(outline(), std::nullopt);

    json too_many = json::array();
    // The loop runs kOutlineMaxParts + 1 times, one part over the limit.
    for (std::size_t i = 0; i <= kOutlineMaxParts; ++i) too_many.push_back(parts[1]);
    for (json bad : {json("x"), json::array({{{"x", 1}, {"y", 2}, {"w", 3}}}),
                     json::array({{{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}, {"r", {1, 2, 3}}}}), too_many}) {
        auto answer =
            testing::call_command(commands, "island_set_hit_rect", {{"rect", {5, 6, 7, 8}}, {"outline", bad}});
        EXPECT_FALSE(answer.ok) << bad;
        EXPECT_TRUE(answer.error.starts_with("invalid args `outline` for command `island_set_hit_rect`"))
            << answer.error;
        // The whole command is checked before anything changes: the valid rect 5, 6, 7, 8 is not
        // applied either.
        EXPECT_EQ(island.geometry().hit, (HitRect{300, 6, 200, 40})) << "nothing changed";
    }
}

// The window is translucent only while it is composited and the page is translucent. Both start
// true, so the first call changes nothing. Compositing off reports false, the next two calls keep
// it opaque, and the translucent page reports true.
TEST(IslandDrawing, TheListenerHearsEachChangeOfTranslucency) {
    Island island;
    std::vector<bool> heard;
    island.on_translucency_change([&](bool translucent) { heard.push_back(translucent); });
    island.set_composited(true);  // as it starts: nothing to tell
    island.set_composited(false);
    island.set_page_translucent(false);  // still opaque
    island.set_composited(true);         // the page still cannot be translucent
    island.set_page_translucent(true);
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST(IslandCommands, FlagsFollowTheirCommands) {
    Island island;
    const auto commands = island.commands();
    ASSERT_TRUE(testing::call_command(commands, "island_track_cursor", {{"enabled", true}}).ok);
    EXPECT_TRUE(island.flags().cursor_tracking);
    ASSERT_TRUE(testing::call_command(commands, "island_watch_outside", {{"enabled", true}}).ok);
    EXPECT_TRUE(island.flags().outside_watching);
    EXPECT_FALSE(island.flags().outside_takes_drops);
    // takesDrops must be a bool; the 1 below is rejected and the earlier true is kept.
    ASSERT_TRUE(testing::call_command(commands, "island_watch_outside", {{"enabled", true}, {"takesDrops", true}}).ok);
    EXPECT_TRUE(island.flags().outside_takes_drops);
    EXPECT_FALSE(testing::call_command(commands, "island_watch_outside", {{"enabled", true}, {"takesDrops", 1}}).ok);
    EXPECT_TRUE(island.flags().outside_takes_drops);
    ASSERT_TRUE(testing::call_command(commands, "island_set_focusable", {{"focusable", true}}).ok);
    EXPECT_TRUE(island.flags().focusable);
    ASSERT_TRUE(testing::call_command(commands, "island_track_cursor", {{"enabled", false}}).ok);
    ASSERT_TRUE(testing::call_command(commands, "island_watch_outside", {{"enabled", false}}).ok);
    ASSERT_TRUE(testing::call_command(commands, "island_set_focusable", {{"focusable", false}}).ok);
    // Disabling watch_outside without takesDrops clears outside_takes_drops as well, so every flag
    // is back to its default.
    EXPECT_EQ(island.flags(), IslandFlags{});
    auto missing = testing::call_command(commands, "island_set_focusable", {});
    EXPECT_EQ(missing.error,
              "invalid args `focusable` for command `island_set_focusable`: command island_set_focusable missing "
              "required key focusable");
}

}  // namespace
}  // namespace venno
