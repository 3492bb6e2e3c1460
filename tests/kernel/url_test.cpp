#include <gtest/gtest.h>

#include "kernel/url.h"

namespace venno {
namespace {

TEST(Url, SplitsTheAuthorityAsABrowserDoes) {
    struct Case {
        std::string_view url;
        std::string_view scheme, host;
        std::optional<int> port;
        bool user_info;
        std::string_view path;
    } cases[] = {
        {"venno://island/index.html", "venno", "island", {}, false, "/index.html"},
        {"VENNO://Island", "venno", "island", {}, false, "/"},
        {"http://127.0.0.1:4321/s/abc?x=1#y", "http", "127.0.0.1", 4321, false, "/s/abc"},
        {"http://127.0.0.1:1@evil.example/", "http", "evil.example", {}, true, "/"},
        {"http://a:b@127.0.0.1:4321/", "http", "127.0.0.1", 4321, true, "/"},
        {"http://@127.0.0.1:4321/", "http", "127.0.0.1", 4321, true, "/"},
        {"http://evil.example/#@127.0.0.1:1/", "http", "evil.example", {}, false, "/"},
        {"http://[::1]:8080/", "http", "[::1]", 8080, false, "/"},
    };
    for (const auto& c : cases) {
        auto parts = parse_url(c.url);
        ASSERT_TRUE(parts.has_value()) << c.url;
        EXPECT_EQ(parts->scheme, c.scheme) << c.url;
        EXPECT_EQ(parts->host, c.host) << c.url;
        EXPECT_EQ(parts->port, c.port) << c.url;
        EXPECT_EQ(parts->has_user_info, c.user_info) << c.url;
        EXPECT_EQ(parts->path, c.path) << c.url;
    }
}

TEST(Url, RefusesWhatParsersReadDifferently) {
    for (std::string_view url : {
             "",
             "about:blank",
             "venno:island/index.html",
             "http:///path",
             "http://127.0.0.1:4321\\@evil.example/",
             "http://127.0.0.1:99999/",
             "http://127.0.0.1:4321 /",
             "http://127.0.0.1:4321/\n",
             "http://exa mple.com/",
         })
        EXPECT_FALSE(parse_url(url).has_value()) << url;
}

}  // namespace
}  // namespace venno
