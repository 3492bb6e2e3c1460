// The connection gate against real sockets on 127.0.0.x: what reaches a
// worker, what is answered at the door, what is refused, and what comes back
// between requests.
#include "kernel/connection_gate.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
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

// Everything the server sends until it closes (or resets) the connection.
std::string all_text(int fd) {
    std::string text;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kBound) != 1) return text + "(none)";
        char buffer[65536];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Takes the request at the front of the bytes buffered; whether it asked to
// close.
bool take_request(GateConnection& c) {
    auto end = c.buffered.find("\r\n\r\n");
    const bool close = c.buffered.substr(0, end).find("close") != std::string::npos;
    c.buffered.erase(0, end == std::string::npos ? end : end + 4);
    return close;
}

// A gate on a free loopback port, run on a thread of its own until the test
// ends. Its worker answers each head with the number of requests served on
// the connection before it, and keeps the connection unless asked to close.
struct Gate {
    ConnectionGate gate;
    std::thread thread;
    int port = 0;

    explicit Gate(GateLimits limits, ConnectionGate::Serve serve = nullptr, ConnectionGate::Answer answer = nullptr)
        : gate(std::move(limits),
               serve ? std::move(serve)
                     : [](GateConnection& c) {
                           const bool close = take_request(c);
                           const std::string answer = std::to_string(c.served) + ";";
                           (void)::send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
                           return close ? GateNext::close : GateNext::next_request;
                       },
               std::move(answer)) {
        auto bound = gate.bind("127.0.0.1", 0, false);
        if (!bound) throw std::runtime_error(bound.error());
        port = *bound;
        if (auto started = gate.start(); !started) throw std::runtime_error(started.error());
        thread = std::thread([this] { gate.run(); });
    }
    ~Gate() {
        gate.stop();
        thread.join();
    }
};

// A reply's head and body go out in separate writes; Nagle's rule would hold
// the body of a kept connection's reply until the client acknowledged the head.
TEST(ConnectionGate, WorkersWriteWithoutNaglesDelay) {
    GateLimits limits;
    limits.workers = 1;
    Gate server(limits, [](GateConnection& c) {
        int on = 0;
        socklen_t len = sizeof on;
        const bool read = ::getsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0;
        take_request(c);
        const std::string answer = read && on ? "nodelay;" : "nagle;";
        (void)::send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        return GateNext::close;
    });
    int client = connect_from("127.0.0.1", server.port);
    send_text(client, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(next_text(client), "nodelay;");
    ::close(client);
}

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

// Several loops at the door share the limits. Which connection a loop takes
// first is a race, so only how many are refused is certain: one beyond the
// address's share, and one for the newcomer past the total.
TEST(ConnectionGate, LimitsHoldAcrossLoops) {
    struct Case {
        const char* name;
        std::vector<std::string> sources;  // the last connects once the others wait
        std::size_t per_address;
        std::size_t max_connections;
    };
    const Case cases[] = {
        {"three from one address that may hold two", {"127.0.0.2", "127.0.0.2", "127.0.0.2"}, 2, 100},
        {"four from four addresses, three in all", {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}, 16, 3},
    };
    for (const auto& c : cases) {
        GateLimits limits;
        limits.loops = 3;
        limits.per_address = c.per_address;
        limits.max_connections = c.max_connections;
        Gate server(limits);
        std::vector<int> fds;
        for (const auto& source : c.sources) {
            fds.push_back(connect_from(source, server.port));
            send_text(fds.back(), "GET / HTTP/1.1\r\n");
        }
        // The one refused is closed while the others still wait for their
        // heads; those are served once their heads end.
        std::vector<pollfd> watched;
        for (int fd : fds) watched.push_back({fd, POLLIN, 0});
        ASSERT_GE(::poll(watched.data(), watched.size(), kBound), 1) << c.name;
        int refused = 0;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (watched[i].revents != 0) {
                refused += 1;
                EXPECT_EQ(next_text(fds[i]), "") << c.name;
            } else {
                send_text(fds[i], "Connection: close\r\n\r\n");
                EXPECT_EQ(all_text(fds[i]), "0;") << c.name;
            }
        }
        EXPECT_EQ(refused, 1) << c.name;
        for (int fd : fds) ::close(fd);
    }
}

// Taken only once it has said something, a connection made and not written
// on yet is not counted against its address: a device's connection that
// trickles its head is not refused because another of its connections has
// not spoken yet. One that stays silent is taken after a while all the same,
// and counted then.
TEST(ConnectionGate, ConnectionsCountOnceTheyHaveSpoken) {
    GateLimits limits;
    limits.per_address = 1;
    limits.accept_on_data = true;
    Gate server(limits);
    int silent = connect_from("127.0.0.2", server.port);
    int slow = connect_from("127.0.0.2", server.port);
    send_text(slow, "GET / HTTP/1.1\r\n");
    // Another device's request, taken after both: once it is answered the
    // gate has seen the slow head.
    int prompt = connect_from("127.0.0.3", server.port);
    send_text(prompt, "GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(all_text(prompt), "0;");
    send_text(slow, "Connection: close\r\n\r\n");
    EXPECT_EQ(all_text(slow), "0;");
    // Two silent ones from one address: the second taken is one too many.
    int other = connect_from("127.0.0.2", server.port);
    pollfd watched[] = {{silent, POLLIN, 0}, {other, POLLIN, 0}};
    ASSERT_GE(::poll(watched, 2, kBound), 1);
    const bool silent_refused = watched[0].revents != 0;
    EXPECT_EQ(next_text(silent_refused ? silent : other), "");
    int kept = silent_refused ? other : silent;
    send_text(kept, "GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(all_text(kept), "0;");
    for (int fd : {silent, slow, prompt, other}) ::close(fd);
}

// Requests the door answers itself wait on no client: not on one that
// trickles its head, nor on one that does not read its reply, nor on a
// worker that is busy. A reply goes out as its client takes it, and requests
// that came together on one connection are answered in turn.
TEST(ConnectionGate, TheDoorAnswersWithoutWaitingOnAnyClient) {
    const std::string big(32 * 1024 * 1024, 'x');  // more than the socket buffers hold
    std::promise<void> worker_busy;
    std::promise<void> release;
    auto released = release.get_future().share();
    GateLimits limits;
    limits.workers = 1;
    Gate server(
        limits,
        [&worker_busy, released](GateConnection& c) {
            take_request(c);
            worker_busy.set_value();
            released.wait();
            (void)::send(c.fd, "w;", 2, MSG_NOSIGNAL);
            return GateNext::close;
        },
        [&big](GateConnection& c, std::string& reply, GateNext& next) {
            if (!c.buffered.starts_with("GET /door")) return false;
            const bool wants_big = c.buffered.starts_with("GET /door/big");
            next = take_request(c) ? GateNext::close : GateNext::next_request;
            reply = wants_big ? big : "d" + std::to_string(c.served) + ";";
            return true;
        });
    int slow_worker = connect_from("127.0.0.2", server.port);
    send_text(slow_worker, "GET /work HTTP/1.1\r\n\r\n");
    worker_busy.get_future().wait();
    int trickle = connect_from("127.0.0.3", server.port);
    send_text(trickle, "GET /door HTTP/1.1\r\nHost:");
    int not_reading = connect_from("127.0.0.4", server.port);
    send_text(not_reading, "GET /door/big HTTP/1.1\r\nConnection: close\r\n\r\n");

    int phone = connect_from("127.0.0.5", server.port);
    send_text(phone, "GET /door HTTP/1.1\r\n\r\nGET /door HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(all_text(phone), "d0;d1;");

    const auto taken = all_text(not_reading);
    EXPECT_TRUE(taken == big) << "the whole reply, once read: " << taken.size() << " bytes";
    release.set_value();
    EXPECT_EQ(all_text(slow_worker), "w;");
    for (int fd : {slow_worker, trickle, not_reading, phone}) ::close(fd);
}

// Sends `size` bytes on the connection, as far as it takes them; answers
// how many went before it failed (the server closed it) or stalled.
std::size_t send_body(int fd, std::size_t size) {
    const std::string chunk(64 * 1024, 'b');
    std::size_t sent = 0;
    while (sent < size) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, kBound) != 1) break;
        ssize_t n = ::send(fd, chunk.data(), std::min(chunk.size(), size - sent), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

// A worker may answer before the body has come (a refusal) and leave the
// connection to drain: the client sends its body whole and reads the answer
// with no reset, up to the drain's size; one that goes on sending beyond it
// is closed.
TEST(ConnectionGate, AnAnswerBeforeItsBodyDrainsWithinItsBounds) {
    constexpr std::size_t kDrain = 1 << 20;
    struct Case {
        const char* name;
        std::size_t body;
        bool whole;  // whether it all goes and the answer is read
    };
    const Case cases[] = {
        {"a body within the drain's size", kDrain / 2, true},
        {"a body far beyond it", 64 * kDrain, false},
    };
    for (const auto& c : cases) {
        GateLimits limits;
        limits.workers = 1;
        limits.drain_deadline = std::chrono::milliseconds(kBound);
        limits.drain_bytes = kDrain;
        Gate server(limits, [](GateConnection& connection) {
            take_request(connection);
            (void)::send(connection.fd, "refused;", 8, MSG_NOSIGNAL);
            ::shutdown(connection.fd, SHUT_WR);
            return GateNext::drain;
        });
        int fd = connect_from("127.0.0.1", server.port);
        send_text(fd, "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(c.body) + "\r\n\r\n");
        const std::size_t sent = send_body(fd, c.body);
        if (c.whole) {
            EXPECT_EQ(sent, c.body) << c.name;
            EXPECT_EQ(all_text(fd), "refused;") << c.name;
        } else {
            EXPECT_LT(sent, c.body) << c.name;
        }
        ::close(fd);
    }
}

}  // namespace
}  // namespace venno
