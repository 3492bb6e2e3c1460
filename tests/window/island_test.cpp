#include "window/island.h"

#include <gtest/gtest.h>

#include "support/call.h"

namespace venno {
namespace {

MonitorList one_monitor(std::uint32_t width, double scale, std::int32_t x = 0) {
    return MonitorList{{MonitorInfo{x, 0, width, 1080, scale}}, 0};
}

struct LayoutCase {
    const char* name;
    Position position;
    MonitorList monitors;
    IslandPlacement window;
    double anchor_x;
    const char* align;
};

TEST(IslandLayout, PlacesTheWindowAndTheAnchor) {
    const MonitorList two{{MonitorInfo{0, 0, 1920, 1080, 1.0}, MonitorInfo{1920, 0, 2560, 1440, 1.0}}, 1};
    const LayoutCase cases[] = {
        {"narrow scaled monitor: the whole width", {}, one_monitor(1280, 1.5), {0, 0, 1280, 960}, 1280 / 1.5 / 2, "center"},
        {"right with margin", {"right", 6, 24, 0, 0}, one_monitor(2560, 1.0, 100), {1760, 0, 900, 640}, 876, "right"},
        {"left with margin", {"left", 6, 30, 0, 0}, one_monitor(1920, 1.0), {0, 0, 900, 640}, 30, "left"},
        {"negative marginX counts as 0", {"left", 6, -10, 0, 0}, one_monitor(1920, 1.0), {0, 0, 900, 640}, 0, "left"},
        {"custom near the edge is bounded", {"custom", 6, 24, 10, 0}, one_monitor(1920, 1.0), {0, 0, 900, 640}, 10, "center"},
        {"custom beyond the edge", {"custom", 6, 24, 5000, 0}, one_monitor(1920, 1.0), {1020, 0, 900, 640}, 900, "center"},
        {"anchor compared with its case", {"Left", 6, 24, 0, 0}, one_monitor(1920, 1.0), {510, 0, 900, 640}, 450, "center"},
        {"unknown anchor is centred", {"middle", 6, 24, 0, 0}, one_monitor(1920, 1.0), {510, 0, 900, 640}, 450, "center"},
        {"second monitor by index", {"center", 6, 24, 0, 1}, two, {1920 + 830, 0, 900, 640}, 450, "center"},
        {"missing index takes the primary", {"center", 6, 24, 0, 3}, two, {1920 + 830, 0, 900, 640}, 450, "center"},
        {"no primary: the first", {"center", 6, 24, 0, 3}, MonitorList{two.monitors, std::nullopt}, {510, 0, 900, 640}, 450, "center"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = plan_layout(c.position, c.monitors);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->window, c.window);
        EXPECT_NEAR(plan->anchor_x, c.anchor_x, 1e-9);
        EXPECT_EQ(plan->align, c.align);
        EXPECT_EQ(plan->margin_top, c.position.margin_top);
    }
}

TEST(IslandLayout, NoMonitorMeansNoLayout) { EXPECT_FALSE(plan_layout({}, MonitorList{})); }

TEST(IslandLayout, PayloadPassesMarginTopThrough) {
    Position p;
    p.margin_top = -12;
    auto plan = plan_layout(p, one_monitor(1920, 2.0));
    ASSERT_TRUE(plan);
    EXPECT_EQ(layout_payload(*plan), (json{{"anchorX", 450.0}, {"align", "center"}, {"marginTop", -12.0}, {"scale", 2.0}}));
    EXPECT_EQ(plan->window, (IslandPlacement{60, 0, 1800, 1280}));
}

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

TEST(IslandLayout, SaturatesIntoRange) {
    EXPECT_EQ(saturate_i32(2.5), 3);
    EXPECT_EQ(saturate_i32(-2.5), -3);
    EXPECT_EQ(saturate_i32(1e20), INT32_MAX);
    EXPECT_EQ(saturate_i32(std::nan("")), 0);
    EXPECT_EQ(saturate_u32(-4), 0u);
}

TEST(IslandInput, RegionIsTheHitBoxOnlyWhileClickable) {
    IslandGeometry g;
    g.hit = {300, 0, 300, 40};
    g.origin_x = 500;  // the region is relative to the window
    EXPECT_FALSE(island_input_region(g, true));
    auto r = island_input_region(g, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (InputRegion{296, -4, 309, 49}));
    g.hit.w = 0;
    EXPECT_FALSE(island_input_region(g, false));
}

TEST(IslandCommands, HitRectTakesObjectsAndFourNumbers) {
    auto ok = testing::call_command("island_set_hit_rect", {{"rect", {{"x", 1}, {"y", 2.5}, {"w", 3}, {"h", 4}}}});
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(island_geometry().hit, (HitRect{1, 2.5, 3, 4}));
    ok = testing::call_command("island_set_hit_rect", {{"rect", {5, 6, 7, 8}}});
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(island_geometry().hit, (HitRect{5, 6, 7, 8}));

    for (json bad : {json{{"x", 1}, {"y", 2}, {"w", 3}}, json{1, 2, 3}, json{1, 2, 3, "4"}, json("rect")}) {
        auto answer = testing::call_command("island_set_hit_rect", {{"rect", bad}});
        EXPECT_FALSE(answer.ok) << bad;
        EXPECT_TRUE(answer.error.starts_with("invalid args `rect` for command `island_set_hit_rect`")) << answer.error;
        EXPECT_EQ(island_geometry().hit, (HitRect{5, 6, 7, 8}));
    }
}

TEST(IslandCommands, FlagsFollowTheirCommands) {
    auto& flags = island_flags();
    ASSERT_TRUE(testing::call_command("island_track_cursor", {{"enabled", true}}).ok);
    EXPECT_TRUE(flags.cursor_tracking);
    ASSERT_TRUE(testing::call_command("island_watch_outside", {{"enabled", true}}).ok);
    EXPECT_TRUE(flags.outside_watching);
    ASSERT_TRUE(testing::call_command("island_track_cursor", {{"enabled", false}}).ok);
    ASSERT_TRUE(testing::call_command("island_watch_outside", {{"enabled", false}}).ok);
    EXPECT_FALSE(flags.cursor_tracking);
    EXPECT_FALSE(flags.outside_watching);
    auto missing = testing::call_command("island_set_focusable", {});
    EXPECT_EQ(missing.error, "invalid args `focusable` for command `island_set_focusable`: command island_set_focusable missing required key focusable");
}

}  // namespace
}  // namespace venno
