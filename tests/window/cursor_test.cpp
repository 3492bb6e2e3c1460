#include "window/cursor.h"

#include <gtest/gtest.h>

#include <map>

namespace venno {
namespace {

using namespace std::chrono_literals;

IslandGeometry pill() {
    IslandGeometry g;
    g.hit = {300, 0, 300, 40};
    return g;
}

struct Poller {
    CursorClock::time_point t0 = CursorClock::time_point() + 10s;
    CursorTracker tracker{t0};
    CursorClock::time_point now = t0;
    IslandGeometry geometry = pill();
    bool shown = true;
    bool tracking = false;
    bool outside = false;
    bool takes_drops = false;

    CursorActions at(std::optional<ScreenPoint> p, bool button = false, std::chrono::milliseconds after = 40ms) {
        now += after;
        return cursor_step(tracker, CursorInputs{p, geometry, shown, tracking, outside, takes_drops, button, now});
    }
};

TEST(CursorHitBox, EdgesAreInclusiveAndFourPixelsOut) {
    const auto box = hit_box_on_screen(pill());
    const std::pair<ScreenPoint, bool> cases[] = {
        {{298, 44}, true},  {{604, 20}, true},  {{296, -4}, true},
        {{295, 20}, false}, {{298, 45}, false}, {{605, 0}, false},
    };
    for (auto [p, inside] : cases) EXPECT_EQ(inside_hit_box(box, p), inside) << p.x << "," << p.y;
    EXPECT_FALSE(inside_hit_box(std::nullopt, {400, 20}));
}

TEST(CursorHitBox, TopNeverMoreThanFiftyAboveTheWindow) {
    IslandGeometry g = pill();
    g.hit.y = -100;
    g.hit.h = 200;
    g.scale = 2;
    g.origin_y = 1000;
    EXPECT_EQ(hit_box_on_screen(g)->top, 1000 - 100);
}

TEST(CursorHover, NeitherHoverNorPointerFailureInsideAHiddenIsland) {
    Poller p;
    p.shown = false;
    EXPECT_FALSE(p.at(ScreenPoint{400, 20}).hover);
    EXPECT_FALSE(p.at(std::nullopt).hover);
    p.shown = true;
    EXPECT_EQ(p.at(ScreenPoint{400, 20}).hover, true);
    p.shown = false;  // hidden under the pointer: hover ends after its grace
    EXPECT_FALSE(p.at(ScreenPoint{400, 20}).hover);
    EXPECT_EQ(p.at(ScreenPoint{400, 20}, false, 120ms).hover, false);
}

TEST(CursorHover, GraceOfOneHundredTwentyMilliseconds) {
    Poller p;
    EXPECT_EQ(p.at(ScreenPoint{400, 20}).hover, true);
    EXPECT_FALSE(p.at(ScreenPoint{400, 300}).hover);  // first poll outside: leave time set
    EXPECT_FALSE(p.at(ScreenPoint{400, 300}, false, 80ms).hover);
    EXPECT_FALSE(p.at(ScreenPoint{400, 20}).hover);  // back within the grace: nothing sent
    EXPECT_FALSE(p.at(ScreenPoint{400, 300}).hover);
    EXPECT_FALSE(p.at(ScreenPoint{400, 300}, false, 119ms).hover);
    EXPECT_EQ(p.at(ScreenPoint{400, 300}, false, 1ms).hover, false);
    EXPECT_FALSE(p.at(ScreenPoint{400, 300}).hover);  // sent once
    EXPECT_FALSE(p.at(std::nullopt).hover);
}

// Woken by pointer events, the watch also needs these two wake-ups with
// nothing moving; none otherwise.
TEST(CursorWakeUps, OnlyForTheHoverGraceAndAHeldBackReport) {
    Poller p;
    EXPECT_FALSE(p.at(ScreenPoint{1500, 900}).again_at);
    EXPECT_FALSE(p.at(ScreenPoint{400, 20}).again_at);  // hovered
    auto left = p.at(ScreenPoint{400, 300});
    ASSERT_TRUE(left.again_at);
    EXPECT_EQ(*left.again_at, p.now + kHoverGrace);
    auto ended = p.at(ScreenPoint{400, 300}, false, kHoverGrace);
    EXPECT_EQ(ended.hover, false);
    EXPECT_FALSE(ended.again_at);

    p.tracking = true;
    auto reported = p.at(ScreenPoint{400, 300});
    ASSERT_TRUE(reported.cursor);
    EXPECT_FALSE(reported.again_at);
    const auto reported_at = p.now;
    auto held = p.at(ScreenPoint{401, 300}, false, 10ms);
    EXPECT_FALSE(held.cursor);
    ASSERT_TRUE(held.again_at);
    EXPECT_EQ(*held.again_at, reported_at + kCursorReportGap);
    auto sent = p.at(ScreenPoint{401, 300}, false, 50ms);
    EXPECT_TRUE(sent.cursor);
    EXPECT_FALSE(sent.again_at);
    // The sooner of the two: left, with a report just sent.
    p.at(ScreenPoint{400, 20});
    p.at(ScreenPoint{400, 300});
    auto both = p.at(ScreenPoint{402, 300}, false, 10ms);
    ASSERT_TRUE(both.again_at);
    EXPECT_EQ(*both.again_at, std::min(p.now - 10ms + kHoverGrace, p.now - 10ms + kCursorReportGap));
}

TEST(CursorReports, AtMostEverySixtyMillisecondsAndOnlyNewPoints) {
    Poller p;
    p.geometry.origin_x = 100;
    p.geometry.scale = 2;
    EXPECT_FALSE(p.at(ScreenPoint{301, 11}).cursor);  // not asked for
    p.tracking = true;
    auto first = p.at(ScreenPoint{301, 11}, false, 60ms);
    ASSERT_TRUE(first.cursor);
    EXPECT_EQ(*first.cursor, (std::pair<double, double>{101, 6}));  // halves round away from zero
    EXPECT_FALSE(p.at(ScreenPoint{305, 11}, false, 10ms).cursor);   // too soon after the last report...
    EXPECT_FALSE(p.at(ScreenPoint{305, 11}, false, 10ms).cursor);
    EXPECT_TRUE(p.at(ScreenPoint{305, 11}, false, 40ms).cursor);    // ...so it is tried again
    EXPECT_FALSE(p.at(ScreenPoint{305, 11}, false, 100ms).cursor);  // same point
}

TEST(CursorOutsideClicks, OncePerPressBeginningOutsideAsItGoesDown) {
    Poller p;
    EXPECT_FALSE(p.at(ScreenPoint{10, 500}, true).check_outside_click);  // not watching
    EXPECT_FALSE(p.at(ScreenPoint{10, 500}, false).check_outside_click);
    p.outside = true;
    EXPECT_TRUE(p.at(ScreenPoint{10, 500}, true).check_outside_click);
    EXPECT_FALSE(p.at(ScreenPoint{10, 500}, true).check_outside_click);   // held
    EXPECT_FALSE(p.at(ScreenPoint{10, 500}, false).check_outside_click);  // released
    EXPECT_FALSE(p.at(ScreenPoint{400, 20}, true).check_outside_click);   // inside
    EXPECT_FALSE(p.at(ScreenPoint{400, 20}, false).check_outside_click);
    // Presses are not remembered while not watching, so one held as the
    // watching starts counts then.
    p.outside = false;
    EXPECT_FALSE(p.at(ScreenPoint{10, 500}, true).check_outside_click);
    p.outside = true;
    EXPECT_TRUE(p.at(ScreenPoint{10, 500}, true).check_outside_click);
    // Another program's drag that ends on the island's drop window closed
    // the view as it began: nothing said it would take the files.
    EXPECT_FALSE(p.at(ScreenPoint{10, 500}, false).check_outside_click);
    EXPECT_TRUE(p.at(ScreenPoint{100, 500}, true).check_outside_click);
    ASSERT_TRUE(p.at(ScreenPoint{280, 60}, true).drop_zone);
    EXPECT_FALSE(p.at(ScreenPoint{280, 60}, false).check_outside_click);
}

// An open view that takes dropped files: the press may be a drag bringing
// files to it from another program.
TEST(CursorOutsideClicks, OncePerPressBeginningOutsideWhenItEndsWhileTheViewTakesDrops) {
    Poller p;
    p.takes_drops = true;
    EXPECT_FALSE(p.at(ScreenPoint{10, 500}, true).check_outside_click);  // not watching
    EXPECT_FALSE(p.at(ScreenPoint{10, 500}, false).check_outside_click);
    p.outside = true;
    // Presses are not remembered while not watching, so a held one counts.
    EXPECT_FALSE(p.at(ScreenPoint{10, 500}, true).check_outside_click);
    EXPECT_TRUE(p.at(ScreenPoint{10, 500}, false).check_outside_click);
    EXPECT_FALSE(p.at(ScreenPoint{10, 500}, true).check_outside_click);
    EXPECT_FALSE(p.at(ScreenPoint{10, 500}, true).check_outside_click);  // held
    EXPECT_TRUE(p.at(ScreenPoint{10, 500}, false).check_outside_click);
    EXPECT_FALSE(p.at(ScreenPoint{10, 500}, false).check_outside_click);  // once
    EXPECT_FALSE(p.at(ScreenPoint{400, 20}, true).check_outside_click);   // inside
    EXPECT_FALSE(p.at(ScreenPoint{400, 20}, false).check_outside_click);
    // Files dragged from outside onto the island: no click outside.
    EXPECT_FALSE(p.at(ScreenPoint{100, 500}, true).check_outside_click);
    ASSERT_TRUE(p.at(ScreenPoint{280, 60}, true).drop_zone);
    EXPECT_FALSE(p.at(ScreenPoint{280, 60}, false).check_outside_click);
}

TEST(CursorDropZone, ShownForDragsFromOutsideOnly) {
    Poller p;
    p.at(ScreenPoint{100, 500}, true);  // press far away
    auto near = p.at(ScreenPoint{280, 60}, true);
    ASSERT_TRUE(near.drop_zone);
    EXPECT_EQ(*near.drop_zone, (DropZoneRequest{272, 0, 356, 68, true}));
    auto released = p.at(ScreenPoint{280, 60}, false);
    ASSERT_TRUE(released.drop_zone);
    EXPECT_EQ(*released.drop_zone, DropZoneRequest{});

    Poller inside;
    inside.at(ScreenPoint{400, 20}, true);  // press on the pill
    EXPECT_FALSE(inside.at(ScreenPoint{400, 20}, true).drop_zone);
    EXPECT_FALSE(inside.at(ScreenPoint{400, 60}, true).drop_zone);

    Poller far;
    EXPECT_FALSE(far.at(ScreenPoint{1500, 20}, true).drop_zone);  // held away: unchanged
    EXPECT_TRUE(far.at(ScreenPoint{1500, 20}, false).drop_zone);  // released: hidden
    EXPECT_TRUE(far.at(std::nullopt, false).drop_zone);
    EXPECT_FALSE(far.at(std::nullopt, true).drop_zone);
}

TEST(CursorDropZone, NeverOverAHiddenIsland) {
    // Hidden by the user, over a full-screen program or by the overlay rules:
    // a drag near the top centre goes to the window below.
    Poller p;
    p.shown = false;
    p.at(ScreenPoint{100, 500}, true);  // press far away
    for (ScreenPoint at : {ScreenPoint{280, 60}, ScreenPoint{400, 20}, ScreenPoint{450, 0}}) {
        auto over = p.at(at, true);
        ASSERT_TRUE(over.drop_zone);
        EXPECT_EQ(*over.drop_zone, DropZoneRequest{}) << at.x << "," << at.y;
    }
    // Shown again with the same drag still held: it opens.
    p.shown = true;
    auto shown = p.at(ScreenPoint{400, 20}, true);
    ASSERT_TRUE(shown.drop_zone);
    EXPECT_TRUE(shown.drop_zone->show);
    // Hidden while open: it closes at the next poll, button still down.
    p.shown = false;
    auto hidden = p.at(ScreenPoint{400, 20}, true);
    ASSERT_TRUE(hidden.drop_zone);
    EXPECT_EQ(*hidden.drop_zone, DropZoneRequest{});
}

TEST(CursorPolling, SlowOnlyWhenFarAndIdle) {
    Poller p;
    EXPECT_EQ(p.at(ScreenPoint{1500, 900}).sleep, kPollFar);
    EXPECT_EQ(p.at(ScreenPoint{400, 263}).sleep, kPollNear);  // 219 px below the box
    EXPECT_EQ(p.at(ScreenPoint{400, 264}).sleep, kPollFar);
    p.tracking = true;
    EXPECT_EQ(p.at(ScreenPoint{1500, 900}).sleep, kPollNear);
    p.tracking = false;
    p.outside = true;
    EXPECT_EQ(p.at(ScreenPoint{1500, 900}).sleep, kPollNear);
    p.outside = false;
    p.shown = false;  // nothing to be near
    EXPECT_EQ(p.at(ScreenPoint{400, 20}).sleep, kPollFar);
}

std::map<std::uint32_t, std::uint32_t> g_parents;
std::uint32_t parent_of(std::uint32_t pid) {
    auto it = g_parents.find(pid);
    return it == g_parents.end() ? 0 : it->second;
}

TEST(CursorOutsideClicks, OwnWindowsAndDescendantsAreNotOutside) {
    g_parents = {{100, 1}, {200, 100}, {300, 200}, {400, 300}, {500, 400}, {600, 500}, {700, 600}, {50, 50}};
    const std::uint32_t self = 100;
    EXPECT_TRUE(click_is_outside({.none = true}, self, parent_of));
    EXPECT_FALSE(click_is_outside({.island = true}, self, parent_of));
    EXPECT_FALSE(click_is_outside({.pid = 100}, self, parent_of));
    EXPECT_FALSE(click_is_outside({.pid = 200}, self, parent_of));
    EXPECT_FALSE(click_is_outside({.pid = 600}, self, parent_of));  // five levels down
    EXPECT_FALSE(click_is_outside({.pid = 700}, self, parent_of));  // six
    g_parents[800] = 700;
    EXPECT_TRUE(click_is_outside({.pid = 800}, self, parent_of));  // seven: too far
    EXPECT_TRUE(click_is_outside({.pid = 50}, self, parent_of));   // its own parent
    EXPECT_TRUE(click_is_outside({.pid = 999}, self, parent_of));  // unknown
    EXPECT_TRUE(click_is_outside({.pid = 1}, self, parent_of));
}

}  // namespace
}  // namespace venno
