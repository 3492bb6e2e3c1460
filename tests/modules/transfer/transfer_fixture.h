#pragma once
// A phone transfer service for tests: a private Downloads folder, no LAN
// address, a real server on the transfer ports (inside the test's own
// network namespace), and clients that speak to it over 127.0.0.1 as a
// phone would.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "kernel/ascii.h"
#include "kernel/fd.h"
#include "kernel/paths.h"
#include "modules/transfer/server.h"
#include "modules/transfer/session.h"
#include "support/call.h"
#include "support/event_recorder.h"
#include "support/scratch.h"

namespace venno::testing {

struct HttpAnswer {
    // Stays 0 whenever `curl_easy_perform` fails, because the response code is read only on
    // `CURLE_OK`.
    long status = 0;  // 0: no answer (the connection failed or was cut)
    std::string body;
    // A header that repeats keeps only its last value. Lines without a colon, such as the status
    // line, are skipped.
    std::map<std::string, std::string> headers;  // names in lower case
};

struct HttpRequest {
    std::string method = "GET";
    std::string path;  // sent as it is: no dot-segment or case changes
    std::optional<std::string> body;
    // Takes precedence over `body`'s plain POST, and HEAD ignores both.
    bool chunked = false;
    std::string user_agent = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)";
    // Passed as `CURLOPT_INTERFACE` with the `host!` prefix, so libcurl binds the client to that
    // address.
    std::string source = "";  // the device's address (any 127.x.y.z); empty: 127.0.0.1
};

inline std::size_t collect_body(char* data, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    // Returning anything other than `size * n` would make libcurl abort the transfer.
    return size * n;
}

// Example: "Content-Type:  text/html\r\n" is stored under "content-type" as "text/html". Only
// leading spaces are stripped, not tabs.
inline std::size_t collect_header(char* data, std::size_t size, std::size_t n, void* out) {
    std::string line(data, size * n);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        auto value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        (*static_cast<std::map<std::string, std::string>*>(out))[ascii_lower(line.substr(0, colon))] = value;
    }
    return size * n;
}

struct ChunkSource {
    const std::string* bytes;
    std::size_t at = 0;
};

// Returns 0 once `at` reaches the end of `bytes`, which libcurl takes as the end of the body and
// closes the chunked stream.
inline std::size_t feed_chunk(char* buffer, std::size_t size, std::size_t n, void* in) {
    auto* source = static_cast<ChunkSource*>(in);
    std::size_t take = std::min(size * n, source->bytes->size() - source->at);
    std::memcpy(buffer, source->bytes->data() + source->at, take);
    source->at += take;
    return take;
}

// One request with libcurl, the path exactly as written.
inline HttpAnswer http(int port, const HttpRequest& request) {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    std::string url = "http://127.0.0.1:" + std::to_string(port) + request.path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps segments like "/../" unnormalised, so the server sees the path exactly as written.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    // Bypasses any proxy that the environment might set.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
    const std::string from = "host!" + request.source;
    if (!request.source.empty()) curl_easy_setopt(curl, CURLOPT_INTERFACE, from.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
    // An empty `Expect:` suppresses libcurl's `Expect: 100-continue`, so the body goes out without
    // waiting for an interim reply.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    ChunkSource source{request.body ? &*request.body : nullptr};
    if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.chunked) {
        headers = curl_slist_append(headers, "Transfer-Encoding: chunked");
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, feed_chunk);
        curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    } else if (request.body) {
        // `CURLOPT_POSTFIELDS` does not copy the data, so `request.body` must live until the
        // perform. It does, since `request` is borrowed for the whole call. The explicit size lets
        // bodies containing NUL bytes go out whole.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }
    // Other verbs keep the body setup chosen above and only rename the method on the wire.
    if (request.method != "GET" && request.method != "POST" && request.method != "HEAD")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

inline HttpAnswer http_get(int port, const std::string& path) {
    // Aggregate order: method, path, body. The user agent and source keep their defaults.
    return http(port, HttpRequest{"GET", path, std::nullopt});
}

inline HttpAnswer http_post(int port, const std::string& path, std::string body) {
    return http(port, HttpRequest{"POST", path, std::move(body)});
}

// A connected TCP socket to the server, -1 when it cannot connect.
inline int raw_connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the bytes and reads the answer until the server closes.
inline std::string raw_exchange(int port, const std::string& bytes) {
    int fd = raw_connect(port);
    if (fd < 0) return {};
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Stops at orderly close (0) or on an error (-1), keeping whatever had already arrived.
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// Threads of this process that the transfer service started.
inline int transfer_threads() {
    int count = 0;
    std::error_code ec;
    // The error_code overloads end the loop quietly instead of throwing if /proc cannot be read.
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        // A thread may end while it is looked at: its name reads as nothing.
        Fd comm(::open((it->path() / "comm").c_str(), O_RDONLY | O_CLOEXEC));
        // At most 31 bytes are read, so `name` stays NUL-terminated. The kernel's comm text ends
        // in a newline, hence the "\n" in the comparison.
        char name[32] = {};
        const ssize_t n = comm ? ::read(comm.get(), name, sizeof name - 1) : -1;
        const bool ours =
            n > 0 && std::string_view(name, static_cast<std::size_t>(n)) == std::string(kTransferThread) + "\n";
        count += ours ? 1 : 0;
    }
    return count;
}

// Waits (within a minute) for the condition to hold; whether it did.
template <typename Condition>
bool eventually(Condition condition) {
    // Polls every 20 ms. The condition is checked before the deadline, so a condition that already
    // holds returns true at once.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        downloads_ = scratch_ / "Descargas";
        std::filesystem::create_directories(downloads_);
        // The test environment must provide `XDG_CONFIG_HOME`. The user-dirs file has to exist
        // before `use({})` so that the first service sees the scratch Downloads folder.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(config, nullptr);
        std::filesystem::create_directories(config);
        write_file(std::filesystem::path(config) / "user-dirs.dirs",
                   "XDG_DOWNLOAD_DIR=\"" + downloads_.string() + "\"\n");
        use({});
    }

    // Ends the session and joins its threads.
    void TearDown() override { service_.reset(); }

    // A new service in place of the current one, with these neighbours; the
    // desktop's Downloads folder (the one above) unless given.
    void use(TransferNeighbours neighbours) {
        if (!neighbours.downloads) neighbours.downloads = downloads_dir;
        // The old service is destroyed before the new one is built, so its session, threads and
        // port end first. `commands_` is then refreshed so `call` reaches the new service.
        service_.reset();
        service_ = std::make_unique<TransferService>(std::move(neighbours));
        commands_ = service_->commands();
    }

    Answer call(const std::string& name, json args = json::object()) {
        return call_command(commands_, name, std::move(args));
    }

    // Starts a session; remembers its port and token.
    json start(json args = json::object()) {
        // Both lists default to empty. This path calls `service_->start` directly, bypassing the
        // command layer's required-key checks.
        if (!args.contains("paths")) args["paths"] = json::array();
        if (!args.contains("texts")) args["texts"] = json::array();
        TransferStart request;
        request.paths = args["paths"].get<std::vector<std::string>>();
        request.texts = args["texts"].get<std::vector<std::string>>();
        if (args.contains("ttlMin")) request.ttl_min = args["ttlMin"].get<std::uint64_t>();
        if (args.contains("maxMb")) request.max_mb = args["maxMb"].get<std::uint64_t>();
        auto state = service_->start(request);
        EXPECT_TRUE(state) << (state ? "" : state.error());
        // On failure the test is marked failed and an empty json comes back, while `token_` and
        // `port_` keep their previous values.
        if (!state) return json();
        json out = json::parse(state->dump());
        std::string url = out["url"];
        token_ = url.substr(url.size() - 32);
        auto colon = url.rfind(':');
        port_ = std::stoi(url.substr(colon + 1, url.find('/', colon) - colon - 1));
        return out;
    }

    std::string route(const std::string& tail = "") const { return "/t/" + token_ + tail; }

    std::filesystem::path save_dir() const { return downloads_ / "Venno Transfer"; }

    std::filesystem::path shared(const std::string& name, const std::string& bytes) {
        auto path = scratch_ / name;
        write_file(path, bytes);
        return path;
    }

    // Declared first, so it is destroyed last, after `service_` has stopped using the folders
    // inside it.
    ScratchDir scratch_;
    std::filesystem::path downloads_;
    std::unique_ptr<TransferService> service_;
    std::vector<CommandEntry> commands_;
    std::string token_;
    int port_ = 0;
};

}  // namespace venno::testing
