#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "kernel/connection_gate.h"
#include "kernel/files.h"
#include "kernel/threads.h"

namespace venno {

using Clock = std::chrono::steady_clock;

struct ConnectionGate::Waiting {
    GateConnection connection;
    Clock::time_point deadline;
    Clock::time_point since;
    std::size_t scanned = 0;  // bytes already searched for the head's end
    bool head = false;
    bool draining = false;  // answered: what comes is discarded until the client closes
};

namespace {

constexpr int kAcceptsPerWake = 64;
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

enum class Verdict { more, serve, drop };

int wait_ms(Clock::time_point until, Clock::time_point now) {
    if (until <= now) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::min<long long>(ms, 60'000));
}

}  // namespace

std::string socket_address_text(const sockaddr_storage& address, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
            ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    return text;
}

ConnectionGate::ConnectionGate(GateLimits limits, Serve serve) : limits_(std::move(limits)), serve_(std::move(serve)) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ConnectionGate::~ConnectionGate() {
    stop();
    shutdown();
    if (listener_ >= 0) ::close(listener_);
    if (wake_ >= 0) ::close(wake_);
}

Result<int> ConnectionGate::bind(const std::string& host, int port, bool reuse_address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) return fail(::gai_strerror(rc));
    int err = EADDRNOTAVAIL;
    int fd = -1;
    for (auto* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        int yes = 1;
        if (reuse_address) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            err = errno;
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) return fail(os_error_text(err));
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    adopt(fd);
    int bound_port = 0;
    socket_address_text(bound, bound_port);
    return bound_port;
}

void ConnectionGate::adopt(int listener) {
    if (listener_ >= 0) ::close(listener_);
    listener_ = listener;
}

Result<void> ConnectionGate::start() {
    if (wake_ < 0) return fail(os_error_text(errno));
    try {
        for (std::size_t i = 0; i < limits_.workers; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error& e) {
        shutdown();
        return fail(e.what());
    }
    return {};
}

void ConnectionGate::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_requested_ = true;
    }
    if (wake_ >= 0) {
        std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }
}

void ConnectionGate::shutdown() {
    std::deque<GateConnection> queued;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    has_work_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    std::vector<std::pair<GateConnection, bool>> back;
    {
        std::lock_guard lock(mutex_);
        queued.swap(ready_);
        back.swap(returned_);
    }
    for (auto& c : queued) release(c.fd);
    for (auto& [c, draining] : back) release(c.fd);
}

void ConnectionGate::cut_requests() {
    std::lock_guard lock(mutex_);
    cut_ = true;
    for (int fd : serving_) ::shutdown(fd, SHUT_RDWR);
}

void ConnectionGate::release(int fd) {
    ::close(fd);
    std::lock_guard lock(mutex_);
    --open_;
}

void ConnectionGate::hand_over(GateConnection connection) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            ready_.push_back(std::move(connection));
            has_work_.notify_one();
            return;
        }
    }
    release(connection.fd);
}

void ConnectionGate::finish(GateConnection connection, GateNext next) {
    {
        std::lock_guard lock(mutex_);
        // Off the list before the socket can close and its number be reused.
        if (auto it = std::ranges::find(serving_, connection.fd); it != serving_.end()) serving_.erase(it);
        if (next != GateNext::close && running_ && !stop_requested_) {
            returned_.emplace_back(std::move(connection), next == GateNext::drain);
            std::uint64_t one = 1;
            (void)!::write(wake_, &one, sizeof one);
            return;
        }
        --open_;
    }
    ::close(connection.fd);
}

void ConnectionGate::work() {
    if (!limits_.thread_name.empty()) set_os_thread_name(limits_.thread_name);
    for (;;) {
        GateConnection connection;
        {
            std::unique_lock lock(mutex_);
            has_work_.wait(lock, [&] { return !ready_.empty() || stopping_; });
            if (stopping_) return;
            connection = std::move(ready_.front());
            ready_.pop_front();
            serving_.push_back(connection.fd);
            if (cut_) ::shutdown(connection.fd, SHUT_RDWR);
        }
        GateNext next = GateNext::close;
        try {
            next = serve_(connection);
        } catch (...) {
            next = GateNext::close;
        }
        connection.served += 1;
        finish(std::move(connection), next);
    }
}

void ConnectionGate::run(const std::function<bool()>& keep_going) {
    {
        std::lock_guard lock(mutex_);
        running_ = !stop_requested_;
    }
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    if (poller < 0 || listener_ < 0 || wake_ < 0) {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    std::map<int, Waiting> waiting;
    // Connections waiting for a head, by address: what one device can hold
    // without asking anything.
    std::map<std::string, std::size_t> waiting_from;
    auto leave = [&](const std::string& address) {
        auto it = waiting_from.find(address);
        if (it != waiting_from.end() && --it->second == 0) waiting_from.erase(it);
    };
    auto watch = [&](int fd) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        return ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &ev) == 0;
    };
    auto forget = [&](std::map<int, Waiting>::iterator it) {
        ::epoll_ctl(poller, EPOLL_CTL_DEL, it->first, nullptr);
        return waiting.erase(it);
    };
    auto drop = [&](std::map<int, Waiting>::iterator it) {
        auto connection = std::move(it->second.connection);
        leave(connection.address);
        waiting.erase(it);  // closing the socket also takes it out of the poller
        release(connection.fd);
    };
    // Whether the bytes gathered are a request to serve.
    auto judge = [&](Waiting& w) {
        const std::string& bytes = w.connection.buffered;
        const bool full = bytes.size() >= limits_.max_head_bytes;
        if (!w.head) {
            auto end = bytes.find("\r\n\r\n", w.scanned > 3 ? w.scanned - 3 : 0);
            if (end == std::string::npos) {
                w.scanned = bytes.size();
                if (!full) return Verdict::more;
                return limits_.serve_partial ? Verdict::serve : Verdict::drop;
            }
            w.head = true;
        }
        if (!limits_.complete || limits_.complete(bytes)) return Verdict::serve;
        if (!full) return Verdict::more;
        return limits_.serve_partial ? Verdict::serve : Verdict::drop;
    };
    auto serve = [&](std::map<int, Waiting>::iterator it) {
        auto connection = std::move(it->second.connection);
        leave(connection.address);
        forget(it);
        hand_over(std::move(connection));
    };
    auto settle = [&](std::map<int, Waiting>::iterator it) {
        switch (judge(it->second)) {
            case Verdict::more: return;
            case Verdict::drop: return drop(it);
            case Verdict::serve: return serve(it);
        }
    };
    // The client stopped short of a whole request.
    auto cut_short = [&](std::map<int, Waiting>::iterator it) {
        const Waiting& w = it->second;
        if (limits_.serve_partial && !w.draining && !w.connection.buffered.empty())
            serve(it);
        else
            drop(it);
    };
    auto read_some = [&](std::map<int, Waiting>::iterator it) {
        Waiting& w = it->second;
        if (w.draining) {
            char sink[4096];
            ssize_t n = ::recv(it->first, sink, sizeof sink, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) drop(it);
            return;
        }
        std::string& bytes = w.connection.buffered;
        const std::size_t had = bytes.size();
        const std::size_t room = limits_.max_head_bytes > had ? limits_.max_head_bytes - had : 0;
        if (room == 0) return settle(it);
        bytes.resize(had + room);
        ssize_t n = ::recv(it->first, bytes.data() + had, room, MSG_DONTWAIT);
        bytes.resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n > 0) return settle(it);
        if (n == 0) return cut_short(it);
        if (errno != EAGAIN && errno != EINTR) drop(it);
    };
    // A new connection is read at once: most clients send their request
    // with it, and such a request neither waits nor counts at the gate. One
    // still waiting beyond its address's share goes.
    auto admit = [&](GateConnection connection, std::chrono::milliseconds within, bool draining, bool fresh) {
        const int fd = connection.fd;
        const std::string address = connection.address;
        auto now = Clock::now();
        if (!watch(fd)) return release(fd);
        ++waiting_from[address];
        auto [it, added] = waiting.insert_or_assign(fd, Waiting{std::move(connection), now + within, now});
        it->second.draining = draining;
        if (fresh)
            read_some(it);
        else if (!draining && !it->second.connection.buffered.empty())
            settle(it);
        if (!fresh) return;
        auto still = waiting.find(fd);
        if (still != waiting.end() && waiting_from[address] > limits_.per_address) drop(still);
    };
    bool paused = false;
    Clock::time_point resume_at{};
    auto accept_some = [&] {
        for (int i = 0; i < kAcceptsPerWake; ++i) {
            sockaddr_storage peer{};
            socklen_t len = sizeof peer;
            int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    // Out of descriptors or memory: stop accepting a moment
                    // instead of spinning on the pending connection.
                    ::epoll_ctl(poller, EPOLL_CTL_DEL, listener_, nullptr);
                    paused = true;
                    resume_at = Clock::now() + kAcceptPause;
                }
                return;
            }
            GateConnection connection;
            connection.fd = fd;
            int peer_port = 0;
            connection.address = socket_address_text(peer, peer_port);
            bool full = false;
            {
                std::lock_guard lock(mutex_);
                full = open_ >= limits_.max_connections;
            }
            if (full) {
                // Room is made by the connection that has waited longest
                // without a whole head; with none waiting, the newcomer goes.
                auto oldest = waiting.end();
                for (auto it = waiting.begin(); it != waiting.end(); ++it)
                    if (oldest == waiting.end() || it->second.since < oldest->second.since) oldest = it;
                if (oldest == waiting.end()) {
                    ::close(fd);
                    continue;
                }
                drop(oldest);
            }
            {
                std::lock_guard lock(mutex_);
                ++open_;
            }
            admit(std::move(connection), limits_.head_deadline, false, true);
        }
    };

    bool serving = false;
    {
        std::lock_guard lock(mutex_);
        serving = running_;
    }
    if (serving) {
        ::fcntl(listener_, F_SETFL, ::fcntl(listener_, F_GETFL) | O_NONBLOCK);
        serving = watch(listener_) && watch(wake_);
    }
    epoll_event events[64];
    while (serving && keep_going()) {
        auto now = Clock::now();
        auto until = now + limits_.tick;
        for (const auto& [fd, w] : waiting) until = std::min(until, w.deadline);
        if (paused) until = std::min(until, resume_at);
        int n = ::epoll_wait(poller, events, static_cast<int>(std::size(events)), wait_ms(until, now));
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == wake_) {
                std::uint64_t count = 0;
                (void)!::read(wake_, &count, sizeof count);
                std::vector<std::pair<GateConnection, bool>> back;
                bool stop = false;
                {
                    std::lock_guard lock(mutex_);
                    back.swap(returned_);
                    stop = stop_requested_;
                }
                if (stop) serving = false;
                for (auto& [c, draining] : back)
                    admit(std::move(c), draining ? limits_.head_deadline : limits_.idle_deadline, draining, false);
            } else if (fd == listener_) {
                accept_some();
            } else if (auto it = waiting.find(fd); it != waiting.end()) {
                read_some(it);
            }
        }
        now = Clock::now();
        if (paused && resume_at <= now) {
            paused = false;
            watch(listener_);
        }
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (it->second.deadline <= now) {
                auto next = std::next(it);
                cut_short(it);
                it = next;
            } else {
                ++it;
            }
        }
    }
    std::vector<std::pair<GateConnection, bool>> back;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        back.swap(returned_);
    }
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    while (!waiting.empty()) drop(waiting.begin());
    for (auto& [c, draining] : back) release(c.fd);
    if (poller >= 0) ::close(poller);
}

}  // namespace venno
