/*
 * Tests the shared HTTP client against a local server whose routes echo what they received,
 * redirect, block, fail or cut their bodies short. Each test builds a request with the HttpRequest
 * builder, sends it through the process-wide http_client() and checks either the response or the
 * error's fields: timed_out, body_failed, too_large, status, status_at and message. The fixture's
 * /slow route parks its handler on a condition variable until the test releases it, so tests can
 * time out or end exchanges while a request is in flight. The later tests use their own servers
 * and a hand-made proxy for keep-alive, tunnels and credentials across origins.
 */
#include "kernel/http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>
#include <vector>

#include "support/local_server.h"

namespace venno {
namespace {

using namespace std::chrono_literals;

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& r = server.routes();
        // Answers with the User-Agent, Authorization and the q and langpair parameters as the
        // server decoded them, so tests compare what actually arrived.
        r.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            json seen = {{"ua", req.get_header_value("User-Agent")},
                         {"auth", req.get_header_value("Authorization")},
                         {"q", req.get_param_value("q")},
                         {"langpair", req.get_param_value("langpair")}};
            res.set_content(seen.dump(), "application/json");
        });
        // Returns the body unchanged and reports the Content-Type it saw in X-Seen-Type.
        r.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Seen-Type", req.get_header_value("Content-Type"));
            res.set_content(req.body, "application/json");
        });
        // Answers only once the test lets it (after the client gave up).
        r.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // slow_arrived tells a waiting test the request reached the handler; the wait then
            // holds the handler until release_slow sets slow_released.
            std::unique_lock lock(slow_mutex);
            ++slow_arrived;
            slow_cv.notify_all();
            slow_cv.wait(lock, [this] { return slow_released; });
            res.set_content("late", "text/plain");
        });
        // The target carries q=after, which the echo shows only if the redirect was followed.
        r.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo?q=after"); });
        // Redirects to itself, so a client following redirects must stop at its own limit.
        r.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        r.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html>no</html>", "text/html");
        });
        r.Get("/cut", [](const httplib::Request&, httplib::Response& res) { testing::answer_cut_off(res); });
        r.Get("/cut-after-redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/cut"); });
        // 4096 bytes, more than the 1000-byte cap one test sets.
        r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(4096, 'x'), "text/plain");
        });
        server.start();
    }

    // Releases any handler still parked in /slow so it can finish before the server stops.
    void TearDown() override { release_slow(); }

    // The flag is set under the mutex so a handler checking its predicate cannot miss the wakeup.
    void release_slow() {
        std::lock_guard lock(slow_mutex);
        slow_released = true;
        slow_cv.notify_all();
    }

    std::mutex slow_mutex;
    std::condition_variable slow_cv;
    bool slow_released = false;
    // Count of /slow requests that reached their handler, read and written under slow_mutex.
    int slow_arrived = 0;
    // Last, so it stops before what its handlers use goes away.
    testing::LocalServer server;
};

TEST_F(HttpClientTest, SendsItsUserAgentAndFormEncodedQuery) {
    // The query holds a space, an ampersand, a non-ASCII letter and a pipe; they come back intact
    // only if each was encoded.
    auto res = http_client().send(
        HttpRequest::get(server.url("/echo")).param("q", "hola mundo & más").param("langpair", "es|en"));
    ASSERT_TRUE(res) << res.error().message;
    EXPECT_EQ(res->status, 200);
    auto body = res->json_body();
    ASSERT_TRUE(body);
    // No User-Agent was set on this request, so this is the client's default.
    EXPECT_EQ((*body)["ua"], "VennoIsland/0.1 (+https://venno.es)");
    EXPECT_EQ((*body)["q"], "hola mundo & más");
    EXPECT_EQ((*body)["langpair"], "es|en");
    EXPECT_EQ(res->header("Content-Type"), "application/json");
    // The server sends a length for content set this way, so content_length() finds a value.
    EXPECT_TRUE(res->content_length().has_value());
}

TEST_F(HttpClientTest, ARequestsOwnUserAgentAndBearerAreSent) {
    // A User-Agent on the request replaces the default, and bearer adds the Bearer prefix, as the
    // echoed auth shows.
    auto res = http_client().send(
        HttpRequest::get(server.url("/echo")).header("User-Agent", "VennoIsland-Monitor/0.1").bearer("k-123"));
    ASSERT_TRUE(res);
    auto body = *res->json_body();
    EXPECT_EQ(body["ua"], "VennoIsland-Monitor/0.1");
    EXPECT_EQ(body["auth"], "Bearer k-123");
}

TEST_F(HttpClientTest, PostsJsonBodies) {
    json payload = {{"model", "m"}, {"messages", json::array({{{"role", "user"}, {"content", "hola"}}})}};
    auto res = http_client().send(HttpRequest::post(server.url("/echo")).json_body(payload));
    ASSERT_TRUE(res);
    // Header lookup ignores case: the route set X-Seen-Type.
    EXPECT_EQ(res->header("x-seen-type"), "application/json");
    // The echoed body parses back to the same value, so json_body sent and read it without change.
    EXPECT_EQ(*res->json_body(), payload);
}

TEST_F(HttpClientTest, FollowsRedirectsButNotForever) {
    auto res = http_client().send(HttpRequest::get(server.url("/moved")));
    ASSERT_TRUE(res);
    EXPECT_EQ((*res->json_body())["q"], "after");

    // /loop never lands, so the send fails with a message naming the original URL.
    auto loop = http_client().send(HttpRequest::get(server.url("/loop")));
    ASSERT_FALSE(loop);
    EXPECT_TRUE(loop.error().message.starts_with("error following redirect for url (" + server.url("/loop") + ")"))
        << loop.error().message;
}

TEST_F(HttpClientTest, StatusErrorsAreResponsesAndNonJsonBodiesAreErrors) {
    // A 404 still arrives as a response; ok() is false and only reading the HTML body as JSON
    // fails.
    auto res = http_client().send(HttpRequest::get(server.url("/missing")));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_FALSE(res->ok());
    auto parsed = res->json_body();
    ASSERT_FALSE(parsed);
    EXPECT_TRUE(parsed.error().starts_with("error decoding response body")) << parsed.error();
}

TEST_F(HttpClientTest, RequestTimeLimitIsReportedAsSuch) {
    // The 200 ms limit ends the request while the handler waits; release_slow comes only after
    // send returns, so the server never answers in time.
    auto res = http_client().send(HttpRequest::get(server.url("/slow")).time_limit(200ms));
    release_slow();
    ASSERT_FALSE(res);
    EXPECT_TRUE(res.error().timed_out);
    EXPECT_TRUE(res.error().message.starts_with("error sending request for url (" + server.url("/slow") + ")"));
}

// The way out cuts what is still arriving; what starts afterwards is not
// touched.
TEST_F(HttpClientTest, EndingExchangesCutsTheRunningOnesOnly) {
    // The send runs on another thread with a long limit, so only end_http_exchanges can end it
    // within the test.
    auto running = std::async(
        std::launch::async, [&] { return http_client().send(HttpRequest::get(server.url("/slow")).time_limit(120s)); });
    {
        std::unique_lock lock(slow_mutex);
        // Waits until the handler holds the request so the end comes mid-exchange; the 60 s bound
        // keeps a broken client from hanging the test.
        ASSERT_TRUE(slow_cv.wait_for(lock, 60s, [this] { return slow_arrived > 0; }));
    }
    end_http_exchanges();
    auto res = running.get();
    release_slow();
    ASSERT_FALSE(res);
    // Being ended is reported apart from a timeout, with its own message suffix.
    EXPECT_FALSE(res.error().timed_out);
    EXPECT_EQ(res.error().message,
              "error sending request for url (" + server.url("/slow") + "): ended as the program quits");
    // A request after the end succeeds, so ending touches only exchanges already running.
    auto later = http_client().send(HttpRequest::get(server.url("/echo")));
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_EQ(later->status, 200);
}

TEST_F(HttpClientTest, RefusedConnectionNamesTheAddress) {
    std::string url = server.url("/echo");
    // Stopping the server leaves nothing listening on the port, so the connection is refused.
    server.stop();
    auto res = http_client().send(HttpRequest::get(url));
    ASSERT_FALSE(res);
    EXPECT_FALSE(res.error().timed_out);
    EXPECT_TRUE(res.error().message.starts_with("error sending request for url (" + url + ")"));
}

TEST_F(HttpClientTest, ABodyCutShortIsABodyErrorNotASendingError) {
    // Also after a redirect: the first response's headers must not count.
    for (std::string path : {"/cut", "/cut-after-redirect"}) {
        const auto before = std::chrono::steady_clock::now();
        auto res = http_client().send(HttpRequest::get(server.url(path)));
        const auto after = std::chrono::steady_clock::now();
        ASSERT_FALSE(res) << path;
        // The status line and headers came before the body broke, so the failure is flagged as a
        // body error.
        EXPECT_TRUE(res.error().body_failed) << path;
        // What had arrived stays known: the status, and when it came.
        EXPECT_EQ(res.error().status, 200) << path;
        // status_at lies between the times taken around send, so it records when the status came
        // rather than a default.
        EXPECT_TRUE(res.error().status_at >= before && res.error().status_at <= after) << path;
        EXPECT_TRUE(res.error().message.starts_with("error reading response body for url (" + server.url(path) + ")"))
            << res.error().message;
    }
    std::string url = server.url("/cut");
    server.stop();
    // With nothing listening no response ever came, so body_failed stays false.
    auto refused = http_client().send(HttpRequest::get(url));
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().body_failed);
}

TEST_F(HttpClientTest, BodyCapIsCheckedWhileReading) {
    auto req = HttpRequest::get(server.url("/big"));
    // The 4096-byte body exceeds 1000, so the send fails flagged too_large.
    req.max_body = 1000;
    auto res = http_client().send(req);
    ASSERT_FALSE(res);
    EXPECT_TRUE(res.error().too_large);
}

TEST_F(HttpClientTest, HeaderValuesWithLineBreaksAreRefusedBeforeSending) {
    // The CR LF inside the key would end the header line and start another; the client refuses the
    // value instead.
    auto res = http_client().send(HttpRequest::get(server.url("/echo")).bearer("key\r\nX-Injected: 1"));
    ASSERT_FALSE(res);
    EXPECT_NE(res.error().message.find("invalid header value"), std::string::npos);
}

TEST_F(HttpClientTest, OnlyHttpSchemesAreSpoken) {
    // A file: URL is refused rather than read.
    auto res = http_client().send(HttpRequest::get("file:///etc/passwd"));
    ASSERT_FALSE(res);
}

TEST_F(HttpClientTest, ManyThreadsShareTheClient) {
    // Every thread must get this same client object.
    const HttpClient* first = &http_client();
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            EXPECT_EQ(&http_client(), first);
            for (int i = 0; i < 5; ++i) {
                // Each thread and round sends its own q, t * 10 + i, so thread 3 round 4 sends 34;
                // values are distinct because i stays below 10, and a mixed-up response would not
                // match.
                auto res =
                    http_client().send(HttpRequest::get(server.url("/echo")).param("q", std::to_string(t * 10 + i)));
                if (res && (*res->json_body())["q"] == std::to_string(t * 10 + i)) ++ok;
            }
        });
    for (auto& t : threads) t.join();
    // 16 threads times 5 requests: all 80 must match.
    EXPECT_EQ(ok.load(), 80);
}

TEST(HttpConnections, EachThreadReusesItsKeptAliveConnection) {
    testing::LocalServer server;
    // A high keep-alive count keeps the server from closing connections during the 20 requests.
    server.routes().set_keep_alive_max_count(100);
    std::mutex mutex;
    std::set<int> ports;  // one per client connection
    server.routes().Get("/port", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        // The client's port tells one connection from another.
        ports.insert(req.remote_port);
        res.set_content("ok", "text/plain");
    });
    server.start();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) EXPECT_TRUE(http_client().send(HttpRequest::get(server.url("/port"))));
        });
    for (auto& t : threads) t.join();
    std::lock_guard lock(mutex);
    EXPECT_LE(ports.size(), 4u);  // never a new connection per request
}

// A proxy that grants the tunnel, then hangs up before anything goes through.
class HangUpProxy {
public:
    HangUpProxy() {
        // The zeroed address asks for port 0, so the system picks a free port on loopback, which
        // getsockname reads back.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            std::abort();
        port_ = ntohs(address.sin_port);
        // Serves one client: reads until the blank line that ends the request headers, grants the
        // tunnel with a 200 and hangs up at once.
        thread_ = std::thread([this] {
            int client = ::accept(listener_, nullptr, nullptr);
            // accept fails when the destructor shuts the listener down before any client came, and
            // the thread just ends.
            if (client < 0) return;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            const std::string granted = "HTTP/1.1 200 Connection established\r\n\r\n";
            (void)!::write(client, granted.data(), granted.size());
            ::close(client);
        });
    }
    // Shutting down the listener wakes a thread still blocked in accept, so the join cannot hang.
    ~HangUpProxy() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(HttpConnections, AProxyTunnelThatFailsIsASendingError) {
    // The proxy's own answer to CONNECT is not the response: a tunnel that
    // breaks before the request went through is no body error.
    HangUpProxy proxy;
    for (const char* name : {"no_proxy", "NO_PROXY"}) unsetenv(name);
    setenv("https_proxy", proxy.url().c_str(), 1);
    // The https request opens a CONNECT tunnel through the proxy, which grants it and closes, so
    // the target behind it is never contacted.
    auto res = http_client().send(HttpRequest::get("https://127.0.0.1:9/"));
    // Cleared right after the send so later tests in the process run without the proxy.
    unsetenv("https_proxy");
    ASSERT_FALSE(res);
    EXPECT_FALSE(res.error().body_failed) << res.error().message;
    EXPECT_TRUE(res.error().message.starts_with("error sending request for url (")) << res.error().message;
}

TEST(HttpHelpers, FormEncodingAndQueryJoining) {
    // Spaces become +, reserved characters %XX, é its two UTF-8 bytes, while *, -, . and _ stay
    // and ~ is encoded.
    EXPECT_EQ(form_encode("a b&c=d/é*-._~"), "a+b%26c%3Dd%2F%C3%A9*-._%7E");
    // An existing query is extended with &, values are form-encoded, a fragment stays last, and an
    // empty list leaves the URL unchanged.
    EXPECT_EQ(with_query("https://h/p", {{"a", "1"}}), "https://h/p?a=1");
    EXPECT_EQ(with_query("https://h/p?x=0", {{"a", "1"}, {"b", "2 3"}}), "https://h/p?x=0&a=1&b=2+3");
    EXPECT_EQ(with_query("https://h/p#top", {{"a", "1"}}), "https://h/p?a=1#top");
    EXPECT_EQ(with_query("https://h/p", {}), "https://h/p");
}

TEST(HttpHelpers, ServiceAddressesFollowTheEnvironment) {
    unsetenv("VENNO_TEST_SERVICE_URL");
    // With the variable unset the default is returned; once set, its value wins.
    EXPECT_EQ(service_url("VENNO_TEST_SERVICE_URL", "https://api.example"), "https://api.example");
    setenv("VENNO_TEST_SERVICE_URL", "http://127.0.0.1:9", 1);
    EXPECT_EQ(service_url("VENNO_TEST_SERVICE_URL", "https://api.example"), "http://127.0.0.1:9");
}

}  // namespace
}  // namespace venno

namespace venno {
namespace {

// A redirect to another origin must not carry the caller's key along.
TEST(HttpKeys, KeysStayWithTheOriginTheyWereMeantFor) {
    testing::LocalServer other;
    std::mutex mutex;
    std::vector<std::string> seen;  // credential headers that reached the other origin
    other.routes().Get("/land", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        for (const char* name : {"Authorization", "x-api-key"})
            if (req.has_header(name)) seen.push_back(std::string(name) + "=" + req.get_header_value(name));
        res.set_content("landed", "text/plain");
    });
    other.start();

    testing::LocalServer origin;
    std::string target = other.url("/land");
    origin.routes().Get("/away", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(target); });
    origin.start();

    // The bearer request follows the redirect to the other origin, and the route there sees no
    // Authorization.
    auto bearer = http_client().send(HttpRequest::get(origin.url("/away")).bearer("secret-1"));
    ASSERT_TRUE(bearer) << bearer.error().message;
    EXPECT_EQ(bearer->body, "landed");  // followed, without the Authorization header

    auto keyed = http_client().send(HttpRequest::get(origin.url("/away")).header("x-api-key", "secret-2"));
    ASSERT_TRUE(keyed) << keyed.error().message;
    // With x-api-key set the client returns the 302 itself, leaving the Location to the caller,
    // rather than carry the key along.
    EXPECT_EQ(keyed->status, 302);  // not followed at all
    EXPECT_EQ(keyed->header("location"), target);

    std::lock_guard lock(mutex);
    // The message is streamed only on failure, when seen holds an entry, so front() is called only
    // then.
    EXPECT_TRUE(seen.empty()) << seen.front();
}

}  // namespace
}  // namespace venno
