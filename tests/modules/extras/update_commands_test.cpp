/*
 * Tests the updater commands end to end against a local HTTP server serving the update feed.
 * FeedHost starts the server and routes only the stable channel's latest.json to the given body,
 * with an empty object for every other channel. It also points VENNO_UPDATES_URL at the server for
 * its lifetime, so the service's program_update_host fetches from there. Commands are taken from
 * the service once and called by name through call_command.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "lib/update_host.h"
#include "modules/extras/update_commands.h"
#include "support/call.h"
#include "support/event_recorder.h"
#include "support/local_server.h"

namespace venno {
namespace {

using testing::LocalServer;

// The feed host is the test server for the whole test.
struct FeedHost {
    LocalServer server;
    std::string body;
    // The callback passed in ignores the function it receives, so nothing it is asked to run
    // happens during a test.
    UpdateService service{program_update_host([](std::function<void()>) {})};
    // Declared after service because members initialize in declaration order; this reads the
    // already constructed service.
    const std::vector<CommandEntry> commands = service.commands();
    explicit FeedHost(std::string feed) : body(std::move(feed)) {
        // The regex captures the channel segment; only stable gets the body, so a request on any
        // other feed name sees {}.
        server.routes().Get(R"(/island/updates/(\w+)/latest\.json)",
                            [this](const httplib::Request& req, httplib::Response& res) {
                                res.set_content(req.matches[1] == "stable" ? body : "{}", "application/json");
                            });
        // The server is started before its URL is exported, so the address is final when the
        // service reads it.
        server.start();
        ::setenv("VENNO_UPDATES_URL", server.url("").c_str(), 1);
    }
    // Unset so tests that run later fall back to the configured host.
    ~FeedHost() { ::unsetenv("VENNO_UPDATES_URL"); }
};

json platforms() {
    // Both Linux architectures get an entry, so an offer is found on either build; these package
    // URLs are never fetched, since only checks and a refused install run here.
    return {{"linux-x86_64", {{"url", "http://127.0.0.1:1/p"}, {"signature", "s"}}},
            {"linux-aarch64", {{"url", "http://127.0.0.1:1/p"}, {"signature", "s"}}}};
}

TEST(UpdaterCommands, CheckAnswersUpdateInfo) {
    FeedHost host(
        json{{"version", "9.9.9"}, {"notes", "Notas"}, {"pub_date", "2025-05-01T09:30:00Z"}, {"platforms", platforms()}}
            .dump());
    // Nightly has no feed of its own and reads stable, so the body is served; current is the
    // running program's version, and the date comes back reformatted for display.
    auto answer = testing::call_command(host.commands, "updater_check", json{{"channel", "nightly"}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, (json{{"available", true},
                                  {"current", "0.2.0"},
                                  {"version", "9.9.9"},
                                  {"notes", "Notas"},
                                  {"date", "2025-05-01 9:30:00.0 +00:00:00"}}));
}

TEST(UpdaterCommands, NothingNewerIsNoUpdateAndNoProgress) {
    // The feed's version equals the running one, so check reports nothing available and install
    // refuses before any progress event.
    FeedHost host(json{{"version", "0.2.0"}, {"platforms", platforms()}}.dump());
    testing::EventRecorder events;
    auto check = testing::call_command(host.commands, "updater_check", json{{"channel", "stable"}});
    ASSERT_TRUE(check.ok) << check.error;
    EXPECT_EQ(check.value["available"], false);
    auto install = testing::call_command(host.commands, "updater_install", json{{"channel", "stable"}});
    EXPECT_EQ(install.error, "No hay actualización");
    EXPECT_TRUE(events.payloads("updater://progress").empty());
}

TEST(UpdaterCommands, FailuresOfTheQueryArePrefixedOnlyByCheck) {
    // 1.2 lacks a patch number, so parsing the feed fails: check prefixes the error with its own
    // text, and install returns it bare.
    FeedHost host(json{{"version", "1.2"}, {"platforms", platforms()}}.dump());
    auto check = testing::call_command(host.commands, "updater_check", json{{"channel", "stable"}});
    EXPECT_EQ(check.error, "No se pudo comprobar: invalid version `1.2`");
    auto install = testing::call_command(host.commands, "updater_install", json{{"channel", "stable"}});
    EXPECT_EQ(install.error, "invalid version `1.2`");

    // Once stopped, the server refuses connections, so the beta request fails while sending and
    // still carries check's prefix.
    host.server.stop();
    auto unreachable = testing::call_command(host.commands, "updater_check", json{{"channel", "beta"}});
    EXPECT_TRUE(unreachable.error.starts_with("No se pudo comprobar: error sending request")) << unreachable.error;
    // A missing channel is rejected by argument parsing before the command body runs.
    EXPECT_EQ(testing::call_command(host.commands, "updater_check", json::object()).error,
              "invalid args `channel` for command `updater_check`: command updater_check missing required key channel");
}

// The commands know the program only through the host they are given.
TEST(UpdaterCommands, AnswerFromTheInstalledHost) {
    FeedHost feed(json{{"version", "1.5.0"}, {"platforms", platforms()}}.dump());
    // A default UpdateHost has no host, and check answers with that error.
    UpdateService empty{UpdateHost{}};
    const auto refused = empty.commands();
    EXPECT_EQ(testing::call_command(refused, "updater_check", json{{"channel", "stable"}}).error,
              "the updater has no host");

    // VENNO_UPDATES_URL, set by feed, overrides this endpoint, so check reads feed's 1.5.0; that
    // equals the host's version, so nothing is available.
    UpdateService given{{.version = "1.5.0",
                         .endpoint = "https://updates.invalid",
                         .signing_key = [] { return std::string(); },
                         .restart = [](std::function<void()>) {}}};
    const auto commands = given.commands();
    auto check = testing::call_command(commands, "updater_check", json{{"channel", "stable"}});
    ASSERT_TRUE(check.ok) << check.error;
    EXPECT_EQ(check.value["current"], "1.5.0");
    EXPECT_EQ(check.value["available"], false);
}

}  // namespace
}  // namespace venno
