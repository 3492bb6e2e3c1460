/*
 * Tests for the drop window and for how the X watcher threads end. A uri-list from a drag becomes
 * local paths, capped at kMaxDropPaths. Screen points map into island coordinates and become drop
 * event JSON. DropZone::set reports whether a request changed anything. The last test destroys a
 * DropZone and an Island while their watchers wait on X, and checks that each one ends.
 */
#include "window/dropzone.h"

#include <gtest/gtest.h>

#include <memory>

#include "window/island.h"
#include "window/xtest.h"  // last: Xlib's macros clash with names above

namespace venno {
namespace {

TEST(DropPaths, LocalFileUrisOnly) {
    const std::string list =
        "# comment\r\n"
        "file:///home/ana/Informe%20final.pdf\r\n"
        "file://localhost/tmp/a%2Fb\r\n"
        "file:/tmp/short\r\n"
        "FILE:///tmp/upper\n"
        "file://other-host/tmp/remote\r\n"
        "https://example.invalid/page\r\n"
        "file:///tmp/with%00nul\r\n"
        "file:///tmp/bad%ffbyte\r\n"
        "file:///tmp/q?x=1\r\n"
        "\r\n";
    // Dropped entries: the comment line, the blank line, a remote host, a non-file scheme and the
    // %00 escape. Accepted: localhost, the one-slash form, an upper-case scheme and a bare \n
    // ending. Escapes are decoded, so %2F becomes a slash. An invalid byte is replaced by a fixed
    // three-byte sequence, and a query after ? is cut off.
    EXPECT_EQ(paths_from_uri_list(list),
              (std::vector<std::string>{"/home/ana/Informe final.pdf", "/tmp/a/b", "/tmp/short", "/tmp/upper",
                                        "/tmp/bad\xEF\xBF\xBD"
                                        "byte",
                                        "/tmp/q"}));
}

TEST(DropPaths, AtMostTwoHundred) {
    std::string list;
    // Of 250 entries only the first 200 are kept, in order, so the last kept is f199.
    for (int i = 0; i < 250; ++i) list += "file:///tmp/f" + std::to_string(i) + "\r\n";
    auto paths = paths_from_uri_list(list);
    ASSERT_EQ(paths.size(), kMaxDropPaths);
    EXPECT_EQ(paths.back(), "/tmp/f199");
}

TEST(DropEvents, IslandCoordinatesAndPayload) {
    IslandGeometry g;
    g.origin_x = 100;
    g.origin_y = 10;
    g.scale = 2;
    // (301 - 100) / 2 = 100.5 and (15 - 10) / 2 = 2.5; both halves round away from zero, giving
    // 101 and 3.
    EXPECT_EQ(island_point(g, 301, 15), (std::pair<double, double>{101, 3}));
    EXPECT_EQ(drop_event("enter", {"/a"}, 1, 2), (json{{"kind", "enter"}, {"paths", {"/a"}}, {"x", 1.0}, {"y", 2.0}}));
}

TEST(DropZone, RepeatedRequestsChangeNothing) {
    Island island;
    DropZone zone(island);
    const DropZoneRequest shown{10, 0, 300, 60, true};
    // set returns true only when the request differs from the one held, so a repeat returns false
    // and request() reads back the last one.
    EXPECT_TRUE(zone.set(shown));
    EXPECT_FALSE(zone.set(shown));
    EXPECT_EQ(zone.request(), shown);
    EXPECT_TRUE(zone.set(DropZoneRequest{}));
    EXPECT_FALSE(zone.set(DropZoneRequest{}));
}

// Looks for w among the root's direct children; the array Xlib allocates is freed, and a failed
// query counts as not found.
bool root_holds(xtest::X& x, Window w) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(x.d, x.root, &root, &parent, &children, &n)) return false;
    const bool found = std::find(children, children + n, w) != children + n;
    if (children != nullptr) XFree(children);
    return found;
}

// Each watcher waits on its X connection with nothing to do; its owner going
// away wakes it and joins it (a watcher that kept waiting would hang here),
// and what it made on the server goes with it.
TEST(WindowWatchers, EndWithTheirOwner) {
    xtest::X x;
    ASSERT_NE(x.d, nullptr);

    auto zone_owner = std::make_unique<Island>();
    auto zone = std::make_unique<DropZone>(*zone_owner);
    ASSERT_TRUE(zone->start());
    // The window id is set by the watcher thread once it has connected, so the test polls for it.
    ASSERT_TRUE(x.wait([&] { return zone->window() != 0; }));
    const Window drop_window = zone->window();
    ASSERT_TRUE(zone->set(DropZoneRequest{10, 10, 50, 50, true}));
    ASSERT_TRUE(x.wait([&] { return x.viewable(drop_window); }));
    // Destroying the zone must wake and join its thread; the drop window must then disappear from
    // the root's children.
    zone.reset();
    EXPECT_TRUE(x.wait([&] { return !root_holds(x, drop_window); }));

    auto island = std::make_unique<Island>();
    ASSERT_TRUE(island->foreground().start());
    // Waiting for a cached value means the foreground watcher has run at least once before the
    // island is destroyed.
    ASSERT_TRUE(x.wait([&] { return island->foreground().cached().has_value(); }));
    island.reset();
    XCloseDisplay(x.d);
}

}  // namespace
}  // namespace venno
