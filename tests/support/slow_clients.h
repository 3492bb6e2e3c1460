#pragma once
// Slow-client attacks on a server on 127.0.0.1, and a request whose every
// wait is bounded, to show that a prompt client is still answered beside them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace venno::testing {

// A non-blocking socket from `source` (any 127.x.y.z address: all of them are
// this machine) to 127.0.0.1:port, its connection under way; -1 on failure.
inline int connect_from(const std::string& source, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct SlowAttack {
    const char* name;
    std::vector<std::string> sources;  // the attackers' addresses, taken in turn
    int connections;
    std::string opening;  // sent first, e.g. a request line
    std::string line;     // then sent again and again, never ending the head
    std::chrono::milliseconds every;
};

// Keeps `connections` attackers talking until destroyed: each sends its
// opening, then one more line every interval; one the server closes is
// opened again, so the pressure never lets up. Construction returns once the
// server has taken every attacker's connection (it got the opening, or closed
// it), or after 30 s when it cannot take them all.
class SlowClients {
public:
    SlowClients(int port, SlowAttack attack) : port_(port), attack_(std::move(attack)) {
        slots_.resize(static_cast<std::size_t>(attack_.connections));
        std::promise<void> in_place;
        auto started = in_place.get_future();
        thread_ = std::thread([this, done = std::move(in_place)]() mutable { loop(done); });
        started.wait();
    }
    ~SlowClients() {
        stop_ = true;
        thread_.join();
        for (auto& s : slots_)
            if (s.fd >= 0) ::close(s.fd);
    }
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

private:
    struct Slot {
        int fd = -1;
        bool opened = false;   // the opening went out
        bool reached = false;  // the server took a connection of this slot
    };

    // Sends the opening, or with `talk` the next line; with `talk` a slot
    // whose connection the server closed connects again.
    void step(bool talk) {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            Slot& s = slots_[i];
            if (s.fd >= 0) {
                char byte;
                ssize_t got = ::recv(s.fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)) {
                    ::close(s.fd);
                    s = Slot{-1, false, true};
                }
            }
            if (s.fd < 0 && talk) s.fd = connect_from(attack_.sources[i % attack_.sources.size()], port_);
            if (s.fd < 0 || (s.opened && !talk)) continue;
            const std::string& bytes = s.opened ? attack_.line : attack_.opening;
            if (::send(s.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0) s.opened = s.reached = true;
        }
    }

    bool all_reached() const {
        for (const auto& s : slots_)
            if (!s.reached) return false;
        return true;
    }

    void loop(std::promise<void>& in_place) {
        using Clock = std::chrono::steady_clock;
        const auto give_up = Clock::now() + std::chrono::seconds(30);
        auto next = Clock::now();
        bool told = false;
        while (!stop_) {
            const auto now = Clock::now();
            const bool talk = now >= next;
            if (talk) next = now + attack_.every;
            step(talk);
            if (!told && (all_reached() || now >= give_up)) {
                in_place.set_value();
                told = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the attackers' own pace
        }
        if (!told) in_place.set_value();
    }

    int port_;
    SlowAttack attack_;
    std::vector<Slot> slots_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Sends the bytes from 127.0.0.1 and reads until the server closes, every
// step bounded by one deadline; answers what arrived (empty when nothing did).
inline std::string bounded_exchange(int port, const std::string& bytes, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto left_ms = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(left.count(), 0));
    };
    int fd = connect_from("127.0.0.1", port);
    if (fd < 0) return {};
    std::string out;
    std::size_t sent = 0;
    while (left_ms() > 0) {
        pollfd p{fd, static_cast<short>(sent < bytes.size() ? POLLOUT : POLLIN), 0};
        if (::poll(&p, 1, left_ms()) <= 0) break;
        if (sent < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN) break;
            if (n > 0) sent += static_cast<std::size_t>(n);
            continue;
        }
        char buffer[4096];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// The same from `count` clients at once, as a browser opens several.
inline std::vector<std::string> bounded_exchanges(int port, const std::string& bytes, int count,
                                                  std::chrono::seconds bound) {
    std::vector<std::future<std::string>> pending;
    for (int i = 0; i < count; ++i)
        pending.push_back(std::async(std::launch::async, [&] { return bounded_exchange(port, bytes, bound); }));
    std::vector<std::string> answers;
    for (auto& p : pending) answers.push_back(p.get());
    return answers;
}

}  // namespace venno::testing
