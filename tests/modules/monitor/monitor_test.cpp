#include "modules/monitor/monitor.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kernel/files.h"
#include "support/call.h"
#include "support/local_server.h"
#include "support/scratch.h"

namespace venno {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testing::LocalServer;
using testing::ScratchDir;

// A check whose clock reads the given offsets in turn (start, answer, start,
// answer ...) and whose pauses only count.
struct Seam {
    MonitorEnv env = monitor_defaults();
    std::shared_ptr<int> pauses = std::make_shared<int>(0);
    std::function<void()> on_pause;

    explicit Seam(std::vector<milliseconds> clock = {}) {
        env.website_limit = 20s;
        env.tcp_limit = 10s;
        if (!clock.empty()) {
            env.now = [clock, n = std::make_shared<std::size_t>(0)] {
                auto at = clock[std::min(*n, clock.size() - 1)];
                ++*n;
                return std::chrono::steady_clock::time_point{} + at;
            };
        }
        env.pause = [this](milliseconds d) {
            EXPECT_EQ(d, 1500ms);
            ++*pauses;
            if (on_pause) on_pause();
        };
    }
};

// A port nothing listens on: bound, never listening, so connections are refused.
struct ClosedPort {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    ClosedPort() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    void release() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    ~ClosedPort() { release(); }
};

void answer_status(LocalServer& server) {
    server.routes().Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("x", "text/plain");
    });
}

TEST(MonitorWebsite, ClassifiesTheAnswerByCodeAndTimeToHeaders) {
    LocalServer server;
    answer_status(server);
    server.start();
    struct Case {
        int code;
        milliseconds latency;
        const char* status;
    } cases[] = {
        {200, 2999ms, "online"}, {200, 3001ms, "degraded"}, {404, 5ms, "degraded"},
        {503, 5ms, "offline"},   {301, 5ms, "online"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Seam seam({0ms, c.latency});
        auto r = check_website(server.url("/status/" + std::to_string(c.code)), seam.env);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->http_code, c.code);
        EXPECT_EQ(r->latency_ms, c.latency.count());
        EXPECT_EQ(r->tls_valid, std::nullopt);  // plain HTTP
        EXPECT_EQ(r->error, std::nullopt);
        EXPECT_EQ(r->attempts, 1);
        EXPECT_EQ(*seam.pauses, 0);
    }
}

TEST(MonitorWebsite, SendsItsOwnUserAgentToTheRootOfAServer) {
    LocalServer server;
    std::string agent, path;
    server.routes().Get("/", [&](const httplib::Request& req, httplib::Response& res) {
        agent = req.get_header_value("User-Agent");
        path = req.path;
        res.set_content("ok", "text/plain");
    });
    server.start();
    Seam seam;
    auto r = check_server(" 127.0.0.1 ", server.port(), "http", seam.env);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->http_code, 200);
    EXPECT_EQ(agent, "VennoIsland-Monitor/0.1");
    EXPECT_EQ(path, "/");
}

TEST(MonitorWebsite, ASecondAttemptFollowsAFailure) {
    ClosedPort closed;
    LocalServer server;
    answer_status(server);
    Seam seam;
    // The port refuses the first attempt; during the pause a server takes it.
    seam.on_pause = [&] {
        closed.release();
        server.start(closed.port);
    };
    auto r = check_website("http://127.0.0.1:" + std::to_string(closed.port) + "/status/200", seam.env);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(server.port(), closed.port);
    EXPECT_EQ(r->status, "online");
    EXPECT_EQ(r->attempts, 2);
    EXPECT_EQ(r->error, std::nullopt);
    EXPECT_EQ(*seam.pauses, 1);
}

TEST(MonitorWebsite, TwoFailuresAnswerTheSecondText) {
    LocalServer server;
    std::atomic<bool> release{false};
    server.routes().Get("/", [&](const httplib::Request&, httplib::Response& res) {
        while (!release) std::this_thread::sleep_for(10ms);
        res.set_content("late", "text/plain");
    });
    server.start();
    Seam seam;
    seam.env.website_limit = 300ms;
    // Attempt 1 runs out of time; attempt 2 finds the server gone.
    seam.on_pause = [&] {
        release = true;
        server.stop();
    };
    auto r = check_website(server.url(), seam.env);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, "offline");
    EXPECT_EQ(r->attempts, 2);
    EXPECT_EQ(r->http_code, std::nullopt);
    EXPECT_EQ(r->latency_ms, std::nullopt);
    EXPECT_EQ(r->tls_valid, std::nullopt);
    ASSERT_TRUE(r->error);
    EXPECT_NE(r->error->find("for url (" + server.url() + ")"), std::string::npos) << *r->error;
    EXPECT_EQ(r->error->find("imed out"), std::string::npos) << *r->error;  // not the first text
    EXPECT_EQ(*seam.pauses, 2);                                             // the pause follows the last failure too
}

TEST(MonitorWebsite, AnswersAtTheHeadersOfABodyThatNeverEnds) {
    LocalServer server;
    std::atomic<bool> stopping{false};
    server.routes().Get("/", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&](std::size_t, httplib::DataSink& sink) {
            sink.write("tick", 4);
            while (!stopping) std::this_thread::sleep_for(10ms);
            return false;
        });
    });
    server.start();
    Seam seam;
    seam.env.website_limit = 60s;
    auto r = check_website(server.url(), seam.env);
    stopping = true;
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, "online");
    EXPECT_EQ(r->http_code, 200);
    EXPECT_EQ(r->attempts, 1);
}

TEST(MonitorWebsite, FailureTextsKeepNoCredentials) {
    Seam seam;
    auto r = check_website("https://ana:secreto@127.0.0.1:1/", seam.env);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(r->error);
    EXPECT_EQ(r->error->find("secreto"), std::string::npos) << *r->error;
    EXPECT_EQ(r->error->find("ana:"), std::string::npos) << *r->error;
    EXPECT_NE(r->error->find("https://127.0.0.1:1/"), std::string::npos) << *r->error;
    EXPECT_EQ(r->tls_valid, std::nullopt);  // refused: not a certificate failure
}

// Certificates made with openssl for this run: one self-signed, one signed
// by a test authority that the client is told to trust.
class MonitorTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        const std::string d = dir_->path().string();
        const std::string ext = " -addext subjectAltName=IP:127.0.0.1";
        const std::string cmd =
            "(cd '" + d + "' && " +
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.crt -days 2 -subj /CN=127.0.0.1" +
            ext + " && " +
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 -subj /CN=VennoTestCA && " +
            "openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj /CN=127.0.0.1 && " +
            "printf 'subjectAltName=IP:127.0.0.1\\n' > leaf.ext && " +
            "openssl x509 -req -in leaf.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out leaf.crt -days 2 "
            "-extfile leaf.ext) >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        setenv("CURL_CA_BUNDLE", (d + "/ca.crt").c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("CURL_CA_BUNDLE");
        delete dir_;
    }
    static std::string file(const char* name) { return (*dir_ / name).string(); }
    static ScratchDir* dir_;
};
ScratchDir* MonitorTls::dir_ = nullptr;

TEST_F(MonitorTls, ASelfSignedCertificateIsACertificateError) {
    LocalServer server(file("self.crt"), file("self.key"));
    answer_status(server);
    server.start();
    Seam seam;
    auto r = check_website(server.url("/status/200"), seam.env);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, "offline");
    EXPECT_EQ(r->tls_valid, false);
    EXPECT_EQ(r->attempts, 2);
    ASSERT_TRUE(r->error);
    EXPECT_TRUE(r->error->starts_with("Error de certificado SSL: ")) << *r->error;
    EXPECT_NE(r->error->find("certificate"), std::string::npos) << *r->error;
}

TEST_F(MonitorTls, ATrustedServerAnsweringAnErrorStillHasAValidCertificate) {
    LocalServer server(file("leaf.crt"), file("leaf.key"));
    answer_status(server);
    server.start();
    Seam seam;
    auto r = check_website(server.url("/status/503"), seam.env);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, "offline");
    EXPECT_EQ(r->http_code, 503);
    EXPECT_EQ(r->tls_valid, true);
    EXPECT_EQ(r->error, std::nullopt);
}

TEST(MonitorAddress, WebsiteAddressesAreWrittenBackInOneForm) {
    struct Case {
        const char* in;
        const char* out;  // null: refused
    } cases[] = {
        {" example.org/x ", "https://example.org/x"},
        {"https://Example.ORG:443", "https://example.org/"},
        {"http://h.example:80/a?b=1", "http://h.example/a?b=1"},
        {"http://h.example:8080", "http://h.example:8080/"},
        {"https://example.org/a b", "https://example.org/a%20b"},
        {"exa mple.org", nullptr},
        {"https://", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto r = website_address(c.in);
        if (c.out == nullptr) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "URL no válida");
        } else {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(*r, c.out);
        }
    }
}

TEST(MonitorAddress, ServerHostsAreTrimmedAndChecked) {
    const std::string longest(253, 'a');
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {longest, longest}, {longest + "a", std::nullopt}, {"a b", std::nullopt},      {"a/b", std::nullopt},
        {" h ", "h"},       {"  ", std::nullopt},          {"a\u00a0b", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto r = server_host(c.in);
        if (!c.out) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "Host no válido");
        } else {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(*r, *c.out);
        }
    }
}

TEST(MonitorServer, OnlyLowerCaseWebProtocolsMakeWebChecks) {
    LocalServer server;
    answer_status(server);
    server.start();
    Seam seam;
    auto upper = check_server("127.0.0.1", server.port(), "HTTP", seam.env);
    ASSERT_TRUE(upper) << upper.error();
    EXPECT_EQ(upper->status, "online");
    EXPECT_EQ(upper->http_code, std::nullopt);  // a TCP check
    ASSERT_TRUE(upper->latency_ms);

    // Nothing listens on 8443 here: the failure names the address fetched.
    auto https = check_server("127.0.0.1", 8443, "https", seam.env);
    ASSERT_TRUE(https) << https.error();
    ASSERT_TRUE(https->error);
    EXPECT_NE(https->error->find("(https://127.0.0.1:8443/)"), std::string::npos) << *https->error;

    auto ipv6 = check_server("::1", 80, "http", seam.env);
    ASSERT_FALSE(ipv6);
    EXPECT_EQ(ipv6.error(), "URL no válida");
}

TEST(MonitorServer, TcpLatencyDecidesBetweenOnlineAndDegraded) {
    LocalServer server;
    server.start();
    for (auto [latency, status] : {std::pair{1500ms, "online"}, std::pair{1501ms, "degraded"}}) {
        Seam seam({0ms, latency});
        auto r = check_server("127.0.0.1", server.port(), "tcp", seam.env);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->status, status);
        EXPECT_EQ(r->latency_ms, latency.count());
        EXPECT_EQ(r->attempts, 1);
        EXPECT_EQ(r->tls_valid, std::nullopt);
    }
}

TEST(MonitorServer, ARefusedPortAnswersTheSystemText) {
    ClosedPort closed;
    Seam seam;
    auto r = check_server("127.0.0.1", closed.port, "tcp", seam.env);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, "offline");
    EXPECT_EQ(r->attempts, 2);
    EXPECT_EQ(r->error, os_error_text(ECONNREFUSED));
    EXPECT_EQ(*seam.pauses, 2);
}

TEST(MonitorServer, AListenerThatNeverAcceptsTimesOut) {
    // A backlog of one, filled by connections nobody accepts: later SYNs are dropped.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(c);
    }
    Seam seam;
    seam.env.tcp_limit = 500ms;
    auto r = check_server("127.0.0.1", ntohs(a.sin_port), "tcp", seam.env);
    for (int c : fillers) close(c);
    close(listener);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, "offline");
    EXPECT_EQ(r->error, "Tiempo de espera agotado");
    EXPECT_EQ(r->attempts, 2);
}

TEST(MonitorCommands, AnswerTheResultOrTheCheckError) {
    LocalServer server;
    answer_status(server);
    server.start();
    auto ok = testing::call_command("monitor_check_website", {{"url", server.url("/status/404")}});
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.value["status"], "degraded");
    EXPECT_EQ(ok.value["httpCode"], 404);
    EXPECT_TRUE(ok.value["tlsValid"].is_null());
    EXPECT_EQ(ok.value["attempts"], 1);

    struct Case {
        const char* name;
        json args;
        const char* error;
    } cases[] = {
        {"monitor_check_website", {{"url", "https://a b/"}}, "URL no válida"},
        {"monitor_check_server", {{"host", "a/b"}, {"port", 22}, {"protocol", "tcp"}}, "Host no válido"},
        {"monitor_check_server", {{"host", "h"}, {"port", 70000}, {"protocol", "tcp"}}, "port"},
        {"monitor_check_server", {{"host", "h"}, {"port", 22}}, "protocol"},
    };
    for (const auto& c : cases) {
        auto answer = testing::call_command(c.name, c.args);
        EXPECT_FALSE(answer.ok) << c.name;
        EXPECT_NE(answer.error.find(c.error), std::string::npos) << answer.error;
        EXPECT_EQ(answer.answers, 1);
    }
}

TEST(MonitorResultJson, KeepsItsKeysInOrder) {
    MonitorResult r{"offline", 503, 12, true, std::nullopt, 1};
    EXPECT_EQ(to_json(r).dump(),
              R"({"status":"offline","httpCode":503,"latencyMs":12,"tlsValid":true,"error":null,"attempts":1})");
}

}  // namespace
}  // namespace venno
