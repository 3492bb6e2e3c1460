#include "modules/sandbox/preview_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>

#include "kernel/http.h"
#include "support/call.h"
#include "support/slow_clients.h"

namespace venno {
namespace {

using testing::call_command;

// Sends one request through the shared HTTP client. A POST carries a small form body, and Origin
// is added only when given. A transport failure is recorded as a test failure and returns a
// default HttpResponse, so the caller's checks still run and fail instead of crashing.
HttpResponse fetch(const std::string& url, const std::string& method = "GET",
                   std::optional<std::string> origin = std::nullopt) {
    HttpRequest request = HttpRequest::get(url);
    request.method = method;
    if (method == "POST") request.body = "a=1";
    if (origin) request.header("Origin", *origin);
    auto response = http_client().send(request);
    EXPECT_TRUE(response) << response.error().message;
    return response.value_or(HttpResponse{});
}

// Wrong paths, foreign origins and evicted pages must all get this same 404. None of the four
// headers that a served page carries may appear on it.
void expect_not_found(const HttpResponse& r, std::string_view what) {
    EXPECT_EQ(r.status, 404) << what;
    EXPECT_EQ(r.body, "No encontrado") << what;
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=UTF-8") << what;
    for (auto name : {"content-security-policy", "x-content-type-options", "referrer-policy", "cache-control"})
        EXPECT_FALSE(r.header(name)) << what << ": " << name;
}

// Whether a thread of this process bears the name.
bool has_thread(std::string_view wanted) {
    // Each thread of the process has a directory here whose comm file holds its name. This is
    // specific to Linux.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == wanted) return true;
    }
    return false;
}

// The thread names itself once it runs, which a loaded machine may delay.
bool thread_shows_up(std::string_view wanted) {
    // Polls every 10 ms and gives up after 30 s.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!has_thread(wanted)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class PreviewServer : public ::testing::Test {
protected:
    std::string put(const std::string& html, const std::string& kind = "preview") {
        auto address = sandbox.put(html, kind);
        EXPECT_TRUE(address) << address.error();
        return address.value_or("");
    }
    // Pages are reached only on the loopback address at the service's port.
    std::string base() const { return "http://127.0.0.1:" + std::to_string(sandbox.port()); }

    SandboxService sandbox{"venno://island"};
    std::vector<CommandEntry> table = sandbox.commands();
};

TEST_F(PreviewServer, ServesStoredPagesThroughTheCommandWithTheirKindsPolicy) {
    auto answer = call_command(table, "sandbox_put", {{"html", "<p>hola</p>"}, {"kind", "plugin"}});
    ASSERT_TRUE(answer.ok) << answer.error;
    const std::string address = answer.value.get<std::string>();
    ASSERT_TRUE(address.starts_with(base() + "/s/")) << address;
    // The id follows "/s/", which accounts for the extra 3 characters. It must be 32 lowercase hex
    // characters.
    const std::string id = address.substr(base().size() + 3);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;

    auto page = fetch(address);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<p>hola</p>");
    EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.header("content-security-policy"), kPluginPolicy);
    // Pins the length of the policy text, so any edit to the constant fails here.
    EXPECT_EQ(kPluginPolicy.size(), 133u);
    EXPECT_EQ(page.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(page.header("referrer-policy"), "no-referrer");
    EXPECT_EQ(page.header("cache-control"), "no-store");
    // Fetched again, and by POST: the same page.
    EXPECT_EQ(fetch(address).body, "<p>hola</p>");
    EXPECT_EQ(fetch(address, "POST").body, "<p>hola</p>");

    // Every kind but exactly "plugin" is a preview.
    for (std::string kind : {"Plugin", "PLUGIN", "", "preview", "otro"})
        EXPECT_EQ(fetch(put("x", kind)).header("content-security-policy"), kPreviewPolicy) << kind;

    // The command gives kind no default, so leaving it out fails argument validation with the
    // message below.
    answer = call_command(table, "sandbox_put", {{"html", "x"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error,
              "invalid args `kind` for command `sandbox_put`: command sandbox_put missing required key kind");
}

TEST_F(PreviewServer, AnswersOnlyPagePathsAndForgetsNothingElse) {
    const std::string address = put("<b>p</b>");
    // The id is the last path segment of the address.
    const std::string id = address.substr(address.rfind('/') + 1);
    EXPECT_EQ(fetch(address + "?v=2").status, 200);
    EXPECT_EQ(fetch(address + "?").status, 200);
    // Routing is exact. A trailing slash, an uppercase S, a truncated or extended id, a missing
    // id, or a prefix before /s/ each give the 404, while a query string is ignored.
    for (const std::string& url : {address + "/", base() + "/S/" + id, base() + "/s/", base() + "/", base() + "/s",
                                   base() + "/s/" + id.substr(1), base() + "/s/" + id + "x", base() + "/x/s/" + id})
        expect_not_found(fetch(url), url);
    // HEAD and other methods get the same routes.
    EXPECT_EQ(fetch(address, "PUT").status, 200);
    // An unknown path is refused the same way under any method.
    expect_not_found(fetch(base() + "/nada", "DELETE"), "DELETE");
}

TEST_F(PreviewServer, RefusesRequestsFromForeignOrigins) {
    const std::string address = put("<form method=post></form>");
    // Only four cases are accepted: "null" from the sandboxed frame, the server's own origin, the
    // island's origin, and no Origin at all. The matches are exact strings, so the localhost
    // alias, another port and a case variant are all refused.
    EXPECT_EQ(fetch(address, "POST", "null").status, 200) << "the sandboxed frame itself";
    EXPECT_EQ(fetch(address, "POST", base()).status, 200) << "its own origin";
    EXPECT_EQ(fetch(address, "POST", "venno://island").status, 200) << "the island's page";
    EXPECT_EQ(fetch(address, "POST").status, 200) << "no Origin at all";
    const std::string localhost = "http://localhost:" + std::to_string(sandbox.port());
    for (const std::string& origin : {std::string("https://evil.example"), std::string("http://127.0.0.1:1"), localhost,
                                      std::string("venno://island.evil"), std::string("NULL")})
        expect_not_found(fetch(address, "POST", origin), origin);
}

TEST_F(PreviewServer, PagesAreBoundedInSizeAndNumber) {
    // A page of exactly kSandboxMaxPageBytes is stored whole. One byte more is refused with
    // kSandboxTooLarge.
    std::string exact(kSandboxMaxPageBytes, 'a');
    const std::string address = put(exact);
    EXPECT_EQ(fetch(address).body.size(), kSandboxMaxPageBytes);
    auto refused = sandbox.put(exact + "a", "preview");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kSandboxTooLarge);

    // The first of 61 pages is evicted once 60 newer ones are stored.
    const std::string first = put("primera");
    std::vector<std::string> later;
    // With a capacity of 60, "first" is followed by 60 newer pages. It is therefore the oldest
    // when the last one arrives and is evicted, while p0 through p59 remain.
    for (std::size_t i = 0; i < kSandboxCapacity; ++i) later.push_back(put("p" + std::to_string(i)));
    expect_not_found(fetch(first), "evicted");
    EXPECT_EQ(fetch(later.front()).body, "p0");
    EXPECT_EQ(fetch(later.back()).body, "p" + std::to_string(kSandboxCapacity - 1));
}

TEST_F(PreviewServer, EvictsTheOldestCreatedPage) {
    SandboxPages store;
    auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kSandboxCapacity; ++i)
        store.put("id" + std::to_string(i), {"", "preview", t0 + std::chrono::seconds(i == 7 ? -1 : int(i))});
    store.put("new", {"", "preview", t0 + std::chrono::hours(1)});
    EXPECT_EQ(store.pages.size(), kSandboxCapacity);
    EXPECT_FALSE(store.find("id7"));
    EXPECT_TRUE(store.find("id0"));
    EXPECT_TRUE(store.find("new"));
}

TEST_F(PreviewServer, PageIdsComeFromTheRawTarget) {
    struct Case {
        std::string_view target, id;
    } cases[] = {
        {"/s/abc", "abc"},
        {"/s/abc?x#y", "abc"},
        {"/s/abc#frag", "abc"},
        {"/s/", ""},
        {"/s", ""},
        {"/S/abc", ""},
        {"/", ""},
        {"/s/a%62c", "a%62c"},
        {"http://127.0.0.1/s/abc", ""},
    };
    // sandbox_page_id reads the raw target. It needs a literal "/s/" prefix and stops at ? or #.
    // It does no percent-decoding, so "a%62c" comes back unchanged, and an absolute-form URL
    // yields an empty id.
    for (const auto& c : cases) EXPECT_EQ(sandbox_page_id(c.target), c.id) << c.target;
}

// Clients that connect and never finish a request hold no worker; pages are
// still served beside them.
TEST_F(PreviewServer, SilentClientsDoNotStallOthers) {
    const std::string address = put("vivo");
    std::vector<int> silent;
    // Opens three connections that never complete a request. Two send nothing, and the third sends
    // half a request line.
    for (int i = 0; i < 3; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(sandbox.port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        if (i == 2) {
            ASSERT_GT(::write(fd, "GET /s/", 7), 0);  // half a request line
        }
        silent.push_back(fd);
    }
    // Both fetches must succeed while those three connections are still open.
    EXPECT_EQ(fetch(address).body, "vivo");
    EXPECT_EQ(fetch(address).body, "vivo");
    for (int fd : silent) ::close(fd);
}

// Local clients that trickle a head, or never end one, hold no worker: a page
// is served while the attack goes on (which, left to hold the workers,
// outlasts the bound given to the page).
TEST_F(PreviewServer, SlowClientsNeverHoldThePages) {
    const std::string address = put("vivo");
    const std::string path = address.substr(address.find("/s/"));
    // Each attack uses 40 loopback connections. One adds a header line every 3 s; the other sends
    // a 100-byte padding line every second and never ends the head.
    const testing::SlowAttack attacks[] = {
        {"40 connections, a header line every 3 s",
         {"127.0.0.1"},
         40,
         "GET " + path + " HTTP/1.1\r\n",
         "X-Slow: 1\r\n",
         std::chrono::seconds(3)},
        {"40 heads that never end",
         {"127.0.0.1"},
         40,
         "GET " + path + " HTTP/1.1\r\n",
         "X-Pad: " + std::string(100, 'p') + "\r\n",
         std::chrono::seconds(1)},
    };
    const std::string page = "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    for (const auto& attack : attacks) {
        testing::SlowClients attackers(sandbox.port(), attack);
        int answered = 0;
        // While the attackers run, all four complete requests must get a full 200 response that
        // ends in the page body.
        for (const auto& answer : testing::bounded_exchanges(sandbox.port(), page, 4, std::chrono::seconds(30)))
            answered += answer.starts_with("HTTP/1.1 200 ") && answer.ends_with("\r\n\r\nvivo") ? 1 : 0;
        EXPECT_EQ(answered, 4) << attack.name;
    }
}

// The server runs on its named thread from the first page on; when the
// service goes, the thread ends and the port closes.
TEST_F(PreviewServer, RunsOnItsNamedThreadUntilTheServiceGoes) {
    int port = 0;
    {
        // The server thread appears only after the first put, so it is absent right after
        // construction.
        SandboxService own("");
        EXPECT_FALSE(has_thread("venno-sandbox"));
        ASSERT_TRUE(own.put("x", "preview"));
        port = own.port();
        EXPECT_TRUE(thread_shows_up("venno-sandbox"));
    }
    // Destroying the service at the end of the block must have ended its thread.
    EXPECT_FALSE(has_thread("venno-sandbox"));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connecting must fail, since nothing listens on the old port any more.
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ::close(fd);
}

}  // namespace
}  // namespace venno
