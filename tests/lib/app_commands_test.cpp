#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "lib/app_commands.h"
#include "support/call.h"

namespace venno {
namespace {

namespace fs = std::filesystem;

TEST(OpenUrl, OnlyHttpsLinksAreOpened) {
    for (std::string_view url : {"http://example.com", "HTTPS://example.com", "https:/x", "https:", "",
                                 "file:///etc/passwd", " https://example.com", "javascript:alert(1)"}) {
        auto answer = testing::call_command("open_url", json{{"url", url}});
        EXPECT_FALSE(answer.ok) << url;
        EXPECT_EQ(answer.error, kHttpsOnly) << url;
    }
    EXPECT_EQ(testing::call_command("open_url", json::object()).error,
              "invalid args `url` for command `open_url`: command open_url missing required key url");
    EXPECT_TRUE(is_https_link("https://"));
}

// The desktop's default https handler is a script of this test that writes
// the one argument it got into a FIFO: the link must arrive whole, with no
// shell having touched it.
TEST(OpenUrl, HandsTheLinkToTheDefaultHandlerAsOneArgument) {
    const fs::path data = std::getenv("XDG_DATA_HOME"), config = std::getenv("XDG_CONFIG_HOME");
    const fs::path apps = data / "applications";
    fs::create_directories(apps);
    fs::create_directories(config);
    const fs::path fifo = data / "browser.fifo", script = data / "browser.sh";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << fifo.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(apps / "venno-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/https;\n";
    std::ofstream(config / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=venno-test-browser.desktop\n";

    auto received = std::async(std::launch::async, [&] {
        std::ifstream in(fifo);  // opens once the handler writes
        return std::string(std::istreambuf_iterator<char>(in), {});
    });
    const std::string url = "https://example.com/a?q=$(touch%20pwned)&b=`id`;c='d'|e";
    auto answer = testing::call_command("open_url", json{{"url", url}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, json(nullptr));
    if (received.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0) close(unblock);
        FAIL() << "the handler never ran";
    }
    EXPECT_EQ(received.get(), url);
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(ProcessStats, ReadFromProcStatus) {
    const std::string status =
        "Name:\tvenno-island\nVmPeak:\t  900000 kB\nVmRSS:\t  163840 kB\nRssAnon:\t   40960 kB\n"
        "RssFile:\t  122880 kB\nVmSwap:\t    1024 kB\n";
    ProcessStats stats = parse_proc_status(status);
    EXPECT_EQ(stats.working_set, 163840u * 1024);
    EXPECT_EQ(stats.private_bytes, (40960u + 1024u) * 1024);

    ProcessStats empty = parse_proc_status("Name:\tx\nXVmRSS:\t5 kB\n");
    EXPECT_EQ(empty.working_set, 0u);
    EXPECT_EQ(empty.private_bytes, 0u);

    auto answer = testing::call_command("app_process_stats");
    ASSERT_TRUE(answer.ok);
    EXPECT_GT(answer.value.at("workingSet").get<std::uint64_t>(), 0u);
    EXPECT_GT(answer.value.at("privateBytes").get<std::uint64_t>(), 0u);
    EXPECT_EQ(answer.value.size(), 2u);
}

}  // namespace
}  // namespace venno
