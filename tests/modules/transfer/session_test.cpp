// The session's commands and lifecycle: limits, the order of its events,
// extension, expiry on an injected clock, and ports already taken.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "kernel/clock.h"
#include "kernel/fd.h"

#include "modules/transfer/server.h"
#include "support/call.h"
#include "system/network.h"
#include "transfer_fixture.h"

namespace venno::testing {
namespace {

using SessionTest = TransferTest;
using Clock = std::chrono::steady_clock;

std::vector<bool> active_states(const EventRecorder& events) {
    std::vector<bool> out;
    for (const auto& state : events.payloads("transfer://state")) out.push_back(state["active"].get<bool>());
    return out;
}

TEST_F(SessionTest, StartAnswersTheStateInItsDocumentedOrder) {
    auto answer = call("transfer_start", {{"paths", json::array()}, {"texts", {"  hola  ", " \n "}}});
    ASSERT_TRUE(answer.ok) << answer.error;
    const auto& v = answer.value;
    std::string url = v["url"];
    // No LAN probe outside the program (and no route out of this namespace).
    EXPECT_TRUE(url.starts_with("http://127.0.0.1:4780") || url.starts_with("http://127.0.0.1:4781") ||
                url.starts_with("http://127.0.0.1:4782"))
        << url;
    auto token = url.substr(url.rfind("/t/") + 3);
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(v["texts"], json::array({"  hola  "}));
    EXPECT_EQ(v["maxMb"], 2048);
    EXPECT_EQ(v["saveDir"], save_dir().string());
    EXPECT_TRUE(v["qrSvg"].get<std::string>().starts_with("<svg "));
    // The reply text keeps the record's own key order.
    auto keys = ordered_json::parse(service_->snapshot().dump());
    std::vector<std::string> order;
    for (auto& [key, _] : keys.items()) order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::string>{"active", "url", "qrSvg", "expiresAt", "files", "texts", "received",
                                               "clients", "maxMb", "saveDir"}));

    auto missing = call("transfer_start", {{"paths", json::array()}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error,
              "invalid args `texts` for command `transfer_start`: command transfer_start missing required key texts");
}

TEST_F(SessionTest, LifetimeAndSizeLimitsAreClamped) {
    struct Case {
        std::optional<std::uint64_t> given;
        std::uint64_t minutes, mb;
    };
    const Case cases[] = {{std::nullopt, 15, 2048}, {0, 1, 1}, {1000, 240, 1000}, {50000, 240, 20480}};
    for (const auto& c : cases) {
        EXPECT_EQ(transfer_lifetime_minutes(c.given), c.minutes);
        EXPECT_EQ(transfer_max_mb(c.given), c.mb);
    }
    auto before = static_cast<std::int64_t>(now_unix_ms());
    auto v = start({{"ttlMin", 1}});
    auto expires = v["expiresAt"].get<std::int64_t>();
    EXPECT_GE(expires, before + 60'000);
    EXPECT_LE(expires, static_cast<std::int64_t>(now_unix_ms()) + 60'000);
}

TEST_F(SessionTest, TextsAndPathsKeepTheirOrderAndDuplicates) {
    auto file = shared("a.txt", "12345");
    std::string long_text(150'000, 'x');
    auto v =
        start({{"paths", {file.string(), file.string(), (scratch_ / "missing").string()}}, {"texts", {long_text}}});
    ASSERT_EQ(v["files"].size(), 2u);
    EXPECT_EQ(v["files"][1], json::parse(R"({"downloads":0,"name":"a.txt","size":5})"));
    EXPECT_EQ(v["texts"][0].get<std::string>().size(), 100'000u);

    auto added = call("transfer_add", {{"paths", {file.string()}}, {"texts", {"   ", " b "}}});
    ASSERT_TRUE(added.ok);
    EXPECT_EQ(added.value["files"].size(), 3u);
    EXPECT_EQ(added.value["texts"].back(), " b ");
    EXPECT_EQ(added.value["url"], v["url"]);

    service_->stop();
    auto none = call("transfer_add", {{"paths", json::array()}, {"texts", json::array()}});
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, "No hay ninguna sesión activa");
}

TEST_F(SessionTest, TwoStartsEndTheFirstSessionEverywhere) {
    EventRecorder events;
    start();
    const int first_port = port_;
    const std::string first = route("/state");
    start();
    EXPECT_EQ(active_states(events), (std::vector<bool>{false, true, false, true}));
    // The first token is refused by whichever server answers on its port.
    auto old = http_get(first_port, first);
    EXPECT_TRUE(old.status == 404 || old.status == 0) << old.status;
    EXPECT_EQ(http_get(port_, first).status, 404);
    EXPECT_EQ(http_get(port_, route("/state")).status, 200);
}

TEST_F(SessionTest, ExtendAddsAtMostTwoHoursACall) {
    start();
    auto at = [this] { return json::parse(service_->snapshot().dump())["expiresAt"].get<std::int64_t>(); };
    const auto base = at();
    EXPECT_EQ(call("transfer_extend", {{"minutes", 500}}).value["expiresAt"], base + 120 * 60'000);
    for (int i = 0; i < 3; ++i) call("transfer_extend", {{"minutes", 60}});
    EXPECT_EQ(at(), base + 300 * 60'000);

    service_->stop();
    EventRecorder events;
    auto none = call("transfer_extend", {{"minutes", 5}});
    ASSERT_TRUE(none.ok);
    EXPECT_FALSE(none.value["active"]);
    EXPECT_EQ(active_states(events), std::vector<bool>{false});
    auto stopped = call("transfer_stop");
    EXPECT_TRUE(stopped.ok);
    EXPECT_TRUE(stopped.value.is_null());
    EXPECT_EQ(active_states(events), (std::vector<bool>{false, false}));
}

TEST_F(SessionTest, ExpiryEndsOnlyItsOwnSession) {
    // An expiry check whose clock jumps ten hours once the session runs.
    auto hours = std::make_shared<std::atomic<int>>(0);
    use({.clock = {[hours] { return Clock::now() + std::chrono::hours(hours->load()); },
                   std::chrono::milliseconds(10)}});
    EventRecorder events;
    start({{"ttlMin", 1}});
    *hours = 10;
    ASSERT_TRUE(events.wait_for("transfer://expired", std::chrono::seconds(30)));
    EXPECT_FALSE(json::parse(service_->snapshot().dump())["active"]);
    auto all = events.events();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2].name, "transfer://state");
    EXPECT_FALSE(all[all.size() - 2].payload["active"]);
    EXPECT_EQ(all.back().name, "transfer://expired");
}

TEST_F(SessionTest, AStoppedOrReplacedSessionIsNeverExpired) {
    // The real checks wait an hour between two looks (and the end of the
    // test stops them mid-wait); each look is taken here by hand.
    use({.clock = {{}, std::chrono::hours(1)}});
    start();
    const std::string first = token_;
    SessionControl ended;
    ended.stop = true;
    const auto later = Clock::now() + std::chrono::hours(10);

    // Stopped mid-wait: its flag is set, nothing is sent.
    EventRecorder events;
    EXPECT_EQ(service_->expiry_step(ended, first, later), ExpiryStep::Stopped);
    // Replaced: the old timer leaves the new session alone, even past the
    // old expiry.
    start();
    events.clear();
    SessionControl old_flag_missed;  // a look that raced the restart
    EXPECT_EQ(service_->expiry_step(old_flag_missed, first, later), ExpiryStep::Stopped);
    EXPECT_TRUE(json::parse(service_->snapshot().dump())["active"]);
    EXPECT_TRUE(events.events().empty());
    // Its own session, before and after its expiry.
    SessionControl live;
    EXPECT_EQ(service_->expiry_step(live, token_, Clock::now()), ExpiryStep::Continue);
    EXPECT_EQ(service_->expiry_step(live, token_, later), ExpiryStep::Expired);
    auto names = events.events();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].name, "transfer://state");
    EXPECT_EQ(names[1].name, "transfer://expired");
}

// Whether the system may hand a client of this network namespace a port of
// the transfer range: one lingering in TIME_WAIT would hold it for a minute.
bool clients_may_take_transfer_ports() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0, high = 0;
    range >> low >> high;
    return !range || (low <= kTransferLastPort && high >= kTransferFirstPort);
}

TEST_F(SessionTest, AllPortsTakenIsRefusedAfterEndingTheOldSession) {
    // Only the ended server itself may hold a transfer port here; that is
    // awaited, and nothing else is: each port must then bind at once.
    ASSERT_FALSE(clients_may_take_transfer_ports()) << "run in a network namespace of its own (tools/testenv --netns)";
    start();
    service_->stop();
    ASSERT_TRUE(eventually([] { return transfer_threads() == 0; })) << "the ended session's threads stay";
    std::vector<Fd> taken;  // closed however the test ends
    for (int port = kTransferFirstPort; port <= kTransferLastPort; ++port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        taken.emplace_back(fd);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        int yes = 1;  // the server's past connections in TIME_WAIT do not hold the port
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // (listen() on a socket left unbound would take some other port.)
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0)
            << "port " << port << " stays taken after the session ended: " << std::strerror(errno);
        ASSERT_EQ(::listen(fd, 1), 0) << "port " << port;
    }
    auto answer = call("transfer_start", {{"paths", json::array()}, {"texts", json::array()}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "No hay puertos libres para Venno Transfer");
    EXPECT_FALSE(json::parse(service_->snapshot().dump())["active"]);
}

TEST_F(SessionTest, WithoutARouteOutTheAddressIsLoopback) {
    use({.lan_address = local_ipv4});
    auto v = start();
    EXPECT_TRUE(v["url"].get<std::string>().starts_with("http://127.0.0.1:")) << v["url"];
}

}  // namespace
}  // namespace venno::testing
