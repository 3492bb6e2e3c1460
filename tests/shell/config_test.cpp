#include <gtest/gtest.h>

#include "shell/config.h"

namespace venno {
namespace {

TEST(Config, IslandWindowEntry) {
    const auto& c = app_config();
    EXPECT_EQ(c.identifier, "es.venno.island");
    EXPECT_EQ(c.version, "0.2.0");
    EXPECT_EQ(c.window.label, "island");
    EXPECT_EQ(c.window.title, "Venno Island");
    EXPECT_EQ(c.window.width, 900.0);
    EXPECT_EQ(c.window.height, 640.0);
    EXPECT_FALSE(c.window.visible);
    EXPECT_TRUE(c.window.transparent && c.window.always_on_top && c.window.skip_taskbar);
    EXPECT_FALSE(c.window.decorations || c.window.resizable || c.window.shadow);
    EXPECT_EQ(c.updater.pubkey.size(), 152u);
    EXPECT_TRUE(c.updater.endpoint.ends_with("/island/updates/stable/latest.json"));
    EXPECT_TRUE(c.updater.endpoint.starts_with("https://"));
}

TEST(Config, PolicyListsDirectivesInOrderWithScriptHashes) {
    const std::string base =
        "default-src 'self'; img-src 'self' data: blob: https:; media-src 'self' data: blob: https:; "
        "style-src 'self' 'unsafe-inline'; connect-src 'self' ipc:; font-src 'self' data:; "
        "frame-src http://127.0.0.1:*";
    EXPECT_EQ(content_security_policy({}), base);
    const std::string_view hashes[] = {"'sha256-AAA='", "'sha256-BBB='"};
    EXPECT_EQ(content_security_policy(hashes), base + "; script-src 'self' 'sha256-AAA=' 'sha256-BBB='");
}

TEST(Config, AppOrigin) {
    EXPECT_EQ(app_url("/index.html"), "venno://island/index.html");
    EXPECT_EQ(app_url("index.html"), "venno://island/index.html");
    struct Case {
        std::string_view url;
        bool ours;
    } cases[] = {
        {"venno://island/index.html", true},  {"venno://island/", true},
        {"venno://islandx/index.html", false}, {"venno://other/", false},
        {"http://127.0.0.1:4000/", false},     {"about:blank", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_app_url(c.url), c.ours) << c.url;
}

TEST(Config, NavigationStaysOnTheIslandsOwnPages) {
    struct Case {
        std::string_view url;
        bool allowed;
    } cases[] = {
        {"venno://island/index.html", true},      {"http://127.0.0.1:4321/s/abc", true},
        {"about:blank", true},                    {"about:srcdoc", true},
        {"file:///home/ana/foto.png", false},     {"https://example.com/", false},
        {"http://127.0.0.1.example.com/", false}, {"http://localhost:4321/", false},
        {"venno://other/index.html", false},      {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_allowed_navigation(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace venno
