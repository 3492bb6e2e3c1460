#include "window/dropzone.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(paths_from_uri_list(list),
              (std::vector<std::string>{"/home/ana/Informe final.pdf", "/tmp/a/b", "/tmp/short", "/tmp/upper",
                                        "/tmp/bad\xEF\xBF\xBD"
                                        "byte",
                                        "/tmp/q"}));
}

TEST(DropPaths, AtMostTwoHundred) {
    std::string list;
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
    EXPECT_EQ(island_point(g, 301, 15), (std::pair<double, double>{101, 3}));
    EXPECT_EQ(drop_event("enter", {"/a"}, 1, 2), (json{{"kind", "enter"}, {"paths", {"/a"}}, {"x", 1.0}, {"y", 2.0}}));
}

TEST(DropZone, RepeatedRequestsChangeNothing) {
    const DropZoneRequest shown{10, 0, 300, 60, true};
    EXPECT_TRUE(set_drop_zone(shown));
    EXPECT_FALSE(set_drop_zone(shown));
    EXPECT_EQ(drop_zone_request(), shown);
    EXPECT_TRUE(set_drop_zone(DropZoneRequest{}));
    EXPECT_FALSE(set_drop_zone(DropZoneRequest{}));
}

}  // namespace
}  // namespace venno
