// The connection gate against real sockets on 127.0.0.x: what reaches a
// worker, what is refused, and what comes back between requests.
#include "kernel/connection_gate.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "support/slow_clients.h"

namespace venno {
namespace {

using testing::connect_from;

constexpr int kBound = 30'000;  // ms: every wait of these tests ends by then

// Waits for the socket to connect, then sends the bytes.
void send_text(int fd, std::string_view bytes) {
    pollfd p{fd, POLLOUT, 0};
    ASSERT_EQ(::poll(&p, 1, kBound), 1);
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// The next bytes the server sends, "" when it closes, "(none)" when nothing
// comes within the bound.
std::string next_text(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kBound) != 1) return "(none)";
    char buffer[256];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}

// A gate on a free loopback port, run on a thread of its own until the test
// ends. Its worker answers each head with the number of requests served on
// the connection before it, and keeps the connection unless asked to close.
struct Gate {
    ConnectionGate gate;
    std::thread thread;
    std::atomic<bool> stop{false};
    int port = 0;

    explicit Gate(GateLimits limits)
        : gate(std::move(limits), [](GateConnection& c) {
              auto end = c.buffered.find("\r\n\r\n");
              const bool close = c.buffered.substr(0, end).find("close") != std::string::npos;
              c.buffered.erase(0, end == std::string::npos ? end : end + 4);
              const std::string answer = std::to_string(c.served) + ";";
              (void)::send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
              return close ? GateNext::close : GateNext::next_request;
          }) {
        auto bound = gate.bind("127.0.0.1", 0, false);
        if (!bound) throw std::runtime_error(bound.error());
        port = *bound;
        if (auto started = gate.start(); !started) throw std::runtime_error(started.error());
        thread = std::thread([this] { gate.run([this] { return !stop.load(); }); });
    }
    ~Gate() {
        stop = true;
        thread.join();
    }
};

TEST(ConnectionGate, KeptConnectionsWaitAtTheGateNotOnAWorker) {
    GateLimits limits;
    limits.workers = 1;
    Gate server(limits);
    int kept = connect_from("127.0.0.1", server.port);
    send_text(kept, "GET /a HTTP/1.1\r\n\r\n");
    EXPECT_EQ(next_text(kept), "0;");
    // The one worker is free while the first connection idles.
    int other = connect_from("127.0.0.1", server.port);
    send_text(other, "GET /b HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(next_text(other), "0;");
    EXPECT_EQ(next_text(other), "");
    // Two requests in one write: the second waits with the connection.
    send_text(kept, "GET /c HTTP/1.1\r\n\r\nGET /d HTTP/1.1\r\nConnection: close\r\n\r\n");
    std::string answers;
    for (std::string piece; (piece = next_text(kept)) != "" && piece != "(none)";) answers += piece;
    EXPECT_EQ(answers, "1;2;");
    ::close(kept);
    ::close(other);
}

TEST(ConnectionGate, HeadsCutShortAreDroppedOrServedAsTheyAre) {
    struct Case {
        const char* name;
        bool serve_partial;
        std::string bytes;
        bool close_sending;
        std::string expect;
    };
    const Case cases[] = {
        {"half a head past the deadline", false, "GET / HTTP/1.1\r\nHost:", false, ""},
        {"a head past the size limit", false, "GET /" + std::string(600, 'a'), false, ""},
        {"half a head, served when asked to", true, "GET / HTTP/1.1\r\nHost:", false, "0;"},
        {"a head ended by the client closing its side", true, "GET / HTTP/1.1\r\nclose", true, "0;"},
    };
    for (const auto& c : cases) {
        GateLimits limits;
        limits.head_deadline = std::chrono::milliseconds(300);
        limits.max_head_bytes = 512;
        limits.serve_partial = c.serve_partial;
        Gate server(limits);
        int fd = connect_from("127.0.0.1", server.port);
        send_text(fd, c.bytes);
        if (c.close_sending) ::shutdown(fd, SHUT_WR);
        EXPECT_EQ(next_text(fd), c.expect) << c.name;
        ::close(fd);
    }
}

TEST(ConnectionGate, ConnectionsAreCappedPerAddressAndInAll) {
    GateLimits limits;
    limits.per_address = 2;
    limits.max_connections = 3;
    Gate server(limits);
    int first = connect_from("127.0.0.2", server.port);
    send_text(first, "GET / HTTP/1.1\r\n");
    int second = connect_from("127.0.0.2", server.port);
    send_text(second, "GET / HTTP/1.1\r\n");
    int third = connect_from("127.0.0.2", server.port);
    EXPECT_EQ(next_text(third), "") << "over the address's share";
    int other = connect_from("127.0.0.3", server.port);
    send_text(other, "GET / HTTP/1.1\r\n");
    // Full: a newcomer takes the place of the one waiting longest.
    int newcomer = connect_from("127.0.0.4", server.port);
    EXPECT_EQ(next_text(first), "") << "the longest waiting";
    send_text(newcomer, "GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(next_text(newcomer), "0;");
    send_text(second, "\r\n");
    EXPECT_EQ(next_text(second), "0;");
    for (int fd : {first, second, third, other, newcomer}) ::close(fd);
}

}  // namespace
}  // namespace venno
