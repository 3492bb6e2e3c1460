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

TEST(Config, AppUrl) {
    EXPECT_EQ(app_url("/index.html"), "venno://island/index.html");
    EXPECT_EQ(app_url("index.html"), "venno://island/index.html");
    EXPECT_TRUE(app_config().dev_server.empty()) << "tests run the embedded front end";
}

}  // namespace
}  // namespace venno
