/*
 * Implements the gate on Linux with epoll and eventfd. run() builds up to one Loop per configured
 * door thread, each with its own poller over the shared non-blocking listener; a loop reads each
 * connection until judge finds it servable, then either writes answer_'s reply itself or queues it
 * in ready_ for the workers start() made. finish() puts a kept connection in returned_ and wakes
 * loop 0, which readmits it with the idle or drain deadline. One mutex guards the queues, the open
 * count, the registry of held connections shared by the loops for eviction and per-address counts,
 * and the stop flags.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "kernel/connection_gate.h"
#include "kernel/files.h"
#include "kernel/threads.h"

namespace venno {

using Clock = std::chrono::steady_clock;

// A connection a loop owns between accept and hand-over, or between its return and its next
// request; the same entry also carries a door reply being written or a drain.
struct ConnectionGate::Waiting {
    GateConnection connection;
    Clock::time_point deadline;
    std::uint64_t id = 0;     // its place among the connections held; 0: not held
    std::size_t scanned = 0;  // bytes already searched for the head's end
    bool watched = false;     // in the loop's poller
    // Set once "\r\n\r\n" was found, so later reads of the same request only consult `complete`.
    bool head = false;
    bool draining = false;  // answered: what comes is discarded until the client closes
    // Bytes discarded so far while draining, checked against drain_bytes.
    std::uint64_t drained = 0;
    // Answered at the door: the reply's bytes, those sent, and what follows.
    bool writing = false;
    std::string reply;
    std::size_t sent = 0;
    GateNext after = GateNext::close;
};

namespace {

// Caps accepts per listener wakeup so one burst of connections cannot starve those already
// waiting.
constexpr int kAcceptsPerWake = 64;
constexpr std::size_t kDrainChunk = 64 * 1024;
// How long accepting stays paused after accept4 fails for lack of descriptors or memory.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

// What judge decides: keep reading, serve now, or drop unanswered.
enum class Verdict { more, serve, drop };

// Timeout for epoll_wait up to the nearest deadline, rounded up so the wait does not return just
// short of it and spin; a deadline 2.3 ms away gives 3. Capped at 60000 so it fits the int epoll
// takes.
int wait_ms(Clock::time_point until, Clock::time_point now) {
    if (until <= now) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::min<long long>(ms, 60'000));
}

}  // namespace

// For a family other than IPv4 or IPv6 the text is empty and `port` is left as it was.
std::string socket_address_text(const sockaddr_storage& address, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        // In a mapped address the last four of the sixteen bytes hold the IPv4 address, printed
        // here in dotted form.
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
            ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    return text;
}

ConnectionGate::ConnectionGate(GateLimits limits, Serve serve, Answer answer)
    : limits_(std::move(limits)), serve_(std::move(serve)), answer_(std::move(answer)) {
    // A failed eventfd leaves wake_ at -1; start() then fails and run() opens no loops.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

// stop first wakes the loops; shutdown then joins the workers and closes connections still queued
// or returned.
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
    // AI_NUMERICHOST and AI_NUMERICSERV make getaddrinfo accept only literal addresses and ports,
    // with no name lookup.
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) return fail(::gai_strerror(rc));
    // Holds the last socket, bind or listen error, reported when no resolved address works.
    int err = EADDRNOTAVAIL;
    int fd = -1;
    // Tries each resolved address in order and stops at the first that binds and listens.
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
    // Adopting a new listener closes the previous one.
    if (listener_ >= 0) ::close(listener_);
    listener_ = listener;
    if (limits_.accept_on_data) {
        int seconds = 1;
        ::setsockopt(listener_, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
    }
}

Result<void> ConnectionGate::start() {
    if (wake_ < 0) return fail(os_error_text(errno));
    try {
        for (std::size_t i = 0; i < limits_.workers; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error& e) {
        // If a thread cannot be created, shutdown joins those already started so none outlives the
        // failure.
        shutdown();
        return fail(e.what());
    }
    return {};
}

void ConnectionGate::stop() {
    std::lock_guard lock(mutex_);
    // Set under the lock, so a loop reading stop_requested_ after its wake, or finish deciding
    // whether to return a connection, sees it.
    stop_requested_ = true;
    std::uint64_t one = 1;
    // The eventfd write wakes an epoll_wait that may have no deadline to return on; any nonzero
    // count will do, so the result is ignored.
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
    for (int wake : wakes_) (void)!::write(wake, &one, sizeof one);
}

void ConnectionGate::shutdown() {
    std::deque<GateConnection> queued;
    {
        std::lock_guard lock(mutex_);
        // Workers see stopping_ and return even with ready_ nonempty; what is left queued or
        // returned after the joins is closed below and uncounted through release.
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
    // Shut before `ending_` is seen: a handler that gives up on seeing it
    // must find its socket already closed to any answer.
    for (int fd : serving_) ::shutdown(fd, SHUT_RDWR);
    // cut_ makes work() shut both ways any socket it takes from now on as well.
    cut_ = true;
    ending_ = true;
}

void ConnectionGate::end_requests() {
    std::lock_guard lock(mutex_);
    ending_ = true;
    // Wakes a handler waiting to read; what it writes still goes out.
    for (int fd : serving_) ::shutdown(fd, SHUT_RD);
}

// admit_one adds one to open_ for each admitted connection; release and the close path of finish
// are the matching decrements.
void ConnectionGate::release(int fd) {
    ::close(fd);
    std::lock_guard lock(mutex_);
    --open_;
}

void ConnectionGate::hand_over(GateConnection connection) {
    {
        std::lock_guard lock(mutex_);
        // Once the workers are stopping nobody would take it from ready_, so it is closed instead.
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
        // A kept connection goes back only while the door runs; otherwise it is closed, since no
        // loop would collect it from returned_.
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
            // stopping_ is checked before the queue, so shutdown leaves queued connections for
            // shutdown() itself to close.
            has_work_.wait(lock, [&] { return !ready_.empty() || stopping_; });
            if (stopping_) return;
            connection = std::move(ready_.front());
            ready_.pop_front();
            // Listed in serving_ under the same lock the flags are set under, so cut_requests and
            // end_requests either shut this socket themselves or the checks below see their flags.
            serving_.push_back(connection.fd);
            if (cut_)
                ::shutdown(connection.fd, SHUT_RDWR);
            else if (ending_)
                ::shutdown(connection.fd, SHUT_RD);
        }
        GateNext next = GateNext::close;
        try {
            next = serve_(connection);
        } catch (...) {
            next = GateNext::close;
        }
        // served counts requests across hand-overs, since the same struct travels back to the door
        // and out again.
        connection.served += 1;
        finish(std::move(connection), next);
    }
}

ConnectionGate::Admission ConnectionGate::admit_one(std::size_t loop) {
    std::lock_guard lock(mutex_);
    Admission out;
    // With a limit of 512 and 512 open, open_ becomes 513 here and returns to 512 when the
    // victim's loop drops and releases it.
    if (open_ >= limits_.max_connections) {
        // Room is made by the connection that has waited longest without a
        // whole head; with none waiting, the newcomer goes. One of another
        // loop is shut here and dropped by its loop when it sees it end.
        if (held_.empty()) return out;
        // held_ is keyed by increasing id, so begin() is the one held longest.
        auto oldest = held_.begin();
        const Held& victim = oldest->second;
        if (auto it = held_from_.find(victim.address); it != held_from_.end() && --it->second == 0)
            held_from_.erase(it);
        // The victim has left held_ now, so its loop's later unhold fails and serve() drops it
        // instead of serving it.
        if (victim.loop == loop)
            out.evict = victim.fd;
        else
            ::shutdown(victim.fd, SHUT_RDWR);
        held_.erase(oldest);
    }
    ++open_;
    out.admit = true;
    return out;
}

std::uint64_t ConnectionGate::hold(int fd, std::size_t loop, const std::string& address, std::size_t& from_address) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only grow, keeping held_ in waiting order; 0 stays free to mean not held.
    const std::uint64_t id = next_held_++;
    held_.emplace(id, Held{fd, loop, address});
    // A third connection waiting from one address gets 3 here, which the loop compares with
    // per_address.
    from_address = ++held_from_[address];
    return id;
}

bool ConnectionGate::unhold(std::uint64_t id, const std::string& address) {
    if (id == 0) return true;
    std::lock_guard lock(mutex_);
    // Out of the registry before its socket can close and its number be
    // reused: another loop shuts only the sockets listed here.
    if (held_.erase(id) == 0) return false;
    if (auto it = held_from_.find(address); it != held_from_.end() && --it->second == 0) held_from_.erase(it);
    return true;
}

// One thread at the door: its own poller, the connections it accepted while
// they wait for a head or take a reply, and the listening socket it shares.
class ConnectionGate::Loop {
public:
    // The first loop uses the gate's wake; the others make their own.
    Loop(ConnectionGate& gate, std::size_t index) : gate_(gate), limits_(gate.limits_), index_(index) {
        poller_ = ::epoll_create1(EPOLL_CLOEXEC);
        // The first loop shares the gate's eventfd, which stop() and finish() write; the others
        // list theirs in wakes_ so stop() and the end of run() can reach them.
        wake_ = index == 0 ? gate.wake_ : ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (index != 0 && wake_ >= 0) {
            std::lock_guard lock(gate_.mutex_);
            gate_.wakes_.push_back(wake_);
        }
    }
    ~Loop() {
        while (!waiting_.empty()) drop(waiting_.begin());
        if (index_ != 0 && wake_ >= 0) {
            {
                std::lock_guard lock(gate_.mutex_);
                std::erase(gate_.wakes_, wake_);
            }
            ::close(wake_);
        }
        if (poller_ >= 0) ::close(poller_);
    }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // A loop without a poller or wake is never run; run() stops creating loops at the first such
    // one.
    bool ready() const { return poller_ >= 0 && wake_ >= 0; }

    // Serves until the gate stops.
    void run() {
        // With several loops on one listener, EPOLLEXCLUSIVE wakes only some of them per incoming
        // connection rather than all.
        const auto shared = limits_.loops > 1 ? static_cast<std::uint32_t>(EPOLLEXCLUSIVE) : 0U;
        // A loop that cannot watch both the listener and its wake does not serve; stopping()
        // catches a stop issued before run.
        bool serving = !stopping() && watch(gate_.listener_, EPOLLIN | shared) && watch(wake_, EPOLLIN);
        epoll_event events[64];
        while (serving) {
            auto now = Clock::now();
            // Only stop() ends the loop, and it wakes the wait itself: nothing
            // to look at while nobody connects.
            auto until = Clock::time_point::max();
            // The wait ends at the nearest deadline among this loop's connections, or at the end
            // of an accept pause.
            for (const auto& [fd, w] : waiting_) until = std::min(until, w.deadline);
            if (paused_) until = std::min(until, resume_at_);
            int n = ::epoll_wait(poller_, events, static_cast<int>(std::size(events)), wait_ms(until, now));
            // An interrupted wait just repeats; any other epoll failure ends this loop.
            if (n < 0 && errno != EINTR) break;
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == wake_) {
                    if (!woken()) serving = false;
                } else if (fd == gate_.listener_) {
                    accept_some();
                } else if (auto it = waiting_.find(fd); it != waiting_.end()) {
                    if (it->second.writing)
                        write_some(it);
                    else
                        read_some(it);
                }
            }
            now = Clock::now();
            // The listener left the poller when accepting failed; it is watched again once the
            // pause is over.
            if (paused_ && resume_at_ <= now) {
                paused_ = false;
                watch(gate_.listener_, EPOLLIN | shared);
            }
            for (auto it = waiting_.begin(); it != waiting_.end();) {
                // Taken before cut_short, which may erase the current entry.
                auto next = std::next(it);
                if (it->second.deadline <= now) cut_short(it);
                it = next;
            }
        }
    }

private:
    using Entry = std::map<int, Waiting>::iterator;

    std::chrono::milliseconds drain_time() const { return limits_.drain_deadline.value_or(limits_.head_deadline); }

    bool stopping() {
        std::lock_guard lock(gate_.mutex_);
        // Loop 0 also stops when run() never marked the gate running, which happens when stop came
        // before run.
        return gate_.stop_requested_ || gate_.loops_end_ || (index_ == 0 && !gate_.running_);
    }

    bool watch(int fd, std::uint32_t events) {
        epoll_event ev{};
        ev.events = events;
        ev.data.fd = fd;
        return ::epoll_ctl(poller_, EPOLL_CTL_ADD, fd, &ev) == 0;
    }

    // Watches the connection for `events` alone.
    bool want(Entry it, std::uint32_t events) {
        // watched records whether ADD or MOD applies, since adding a descriptor already in the
        // poller fails; MOD replaces the events rather than adding to them.
        if (!it->second.watched) return it->second.watched = watch(it->first, events);
        epoll_event ev{};
        ev.events = events;
        ev.data.fd = it->first;
        return ::epoll_ctl(poller_, EPOLL_CTL_MOD, it->first, &ev) == 0;
    }

    // Takes in the connections back from the workers (first loop); false
    // when the gate stops.
    bool woken() {
        std::uint64_t count = 0;
        (void)!::read(wake_, &count, sizeof count);
        std::vector<std::pair<GateConnection, bool>> back;
        bool stop = false;
        {
            std::lock_guard lock(gate_.mutex_);
            // Only loop 0 collects returned connections, since finish() wakes only its eventfd.
            if (index_ == 0) back.swap(gate_.returned_);
            stop = gate_.stop_requested_ || gate_.loops_end_;
        }
        for (auto& [c, draining] : back)
            admit(std::move(c), draining ? drain_time() : limits_.idle_deadline, draining, false);
        return !stop;
    }

    void forget(Entry it) {
        // Removes the entry without closing the socket, for a connection leaving the door still
        // open.
        if (it->second.watched) ::epoll_ctl(poller_, EPOLL_CTL_DEL, it->first, nullptr);
        waiting_.erase(it);
    }

    void drop(Entry it) {
        auto connection = std::move(it->second.connection);
        // The result is ignored: whether or not another loop already took it out of held_, this
        // loop still owns the socket and closes it.
        gate_.unhold(it->second.id, connection.address);
        waiting_.erase(it);  // closing the socket also takes it out of the poller
        gate_.release(connection.fd);
    }

    // Starts waiting for the connection's next bytes; false when it went
    // instead (with `share`: one more than its address may have waiting).
    bool hold(Entry it, bool share) {
        Waiting& w = it->second;
        std::size_t from_address = 0;
        w.id = gate_.hold(it->first, index_, w.connection.address, from_address);
        // share is set only for fresh connections, so kept and returned ones are never turned away
        // for their address; with per_address 16, a seventeenth fresh one waiting from one address
        // is dropped here, its count undone through unhold.
        if (want(it, EPOLLIN) && !(share && from_address > limits_.per_address)) return true;
        drop(it);
        return false;
    }

    // Whether the bytes gathered are a request to serve.
    Verdict judge(Waiting& w) {
        const std::string& bytes = w.connection.buffered;
        // read_some never reads past max_head_bytes, so a full buffer means no more of this
        // request can come.
        const bool full = bytes.size() >= limits_.max_head_bytes;
        if (!w.head) {
            // Resumes three bytes before the end of the last scan, so a terminator split across
            // reads is still found; after 100 bytes scanned the search starts at 97.
            auto end = bytes.find("\r\n\r\n", w.scanned > 3 ? w.scanned - 3 : 0);
            if (end == std::string::npos) {
                w.scanned = bytes.size();
                if (!full) return Verdict::more;
                return limits_.serve_partial ? Verdict::serve : Verdict::drop;
            }
            w.head = true;
        }
        // With no complete test the head is enough; otherwise bytes beyond it are read until
        // complete agrees or the buffer fills.
        if (!limits_.complete || limits_.complete(bytes)) return Verdict::serve;
        if (!full) return Verdict::more;
        return limits_.serve_partial ? Verdict::serve : Verdict::drop;
    }

    void serve(Entry it) {
        Waiting& w = it->second;
        // Made room for by another loop meanwhile: it goes.
        if (!gate_.unhold(w.id, w.connection.address)) return drop(it);
        w.id = 0;
        if (gate_.answer_) {
            std::string reply;
            GateNext next = GateNext::close;
            bool answered = false;
            try {
                answered = gate_.answer_(w.connection, reply, next);
            } catch (...) {
                // A throwing answer counts as answered with an empty reply, which sends nothing
                // and then closes the connection.
                answered = true;
                reply.clear();
                next = GateNext::close;
            }
            if (answered) {
                w.connection.served += 1;
                w.writing = true;
                w.reply = std::move(reply);
                w.sent = 0;
                w.after = next;
                w.deadline = Clock::now() + limits_.reply_idle;
                return write_some(it);
            }
        }
        // forget, not drop: the socket stays open, and counted in open_, while a worker has it.
        auto connection = std::move(w.connection);
        forget(it);
        gate_.hand_over(std::move(connection));
    }

    void settle(Entry it) {
        switch (judge(it->second)) {
            case Verdict::more: return;
            case Verdict::drop: return drop(it);
            case Verdict::serve: return serve(it);
        }
    }

    // The client stopped short of a whole request, or of taking its reply.
    void cut_short(Entry it) {
        const Waiting& w = it->second;
        // A cut request is served only if the client sent something and the connection was waiting
        // for a head, neither draining nor taking a reply.
        if (limits_.serve_partial && !w.draining && !w.writing && !w.connection.buffered.empty())
            serve(it);
        else
            drop(it);
    }

    void read_some(Entry it) {
        Waiting& w = it->second;
        if (w.draining) {
            // Discarded bytes go into the shared sink; a close, a hard error or reaching
            // drain_bytes ends the drain.
            ssize_t n = ::recv(it->first, sink_.data(), sink_.size(), MSG_DONTWAIT);
            if (n > 0) w.drained += static_cast<std::uint64_t>(n);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) || w.drained >= limits_.drain_bytes) drop(it);
            return;
        }
        std::string& bytes = w.connection.buffered;
        const std::size_t had = bytes.size();
        const std::size_t room = limits_.max_head_bytes > had ? limits_.max_head_bytes - had : 0;
        // A full buffer is judged at once without reading, since a recv of zero bytes would return
        // 0 and look like a close.
        if (room == 0) return settle(it);
        // The string grows to receive in place, then shrinks to what arrived, or back to its old
        // size on error.
        bytes.resize(had + room);
        ssize_t n = ::recv(it->first, bytes.data() + had, room, MSG_DONTWAIT);
        bytes.resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n > 0) return settle(it);
        if (n == 0) return cut_short(it);
        if (errno != EAGAIN && errno != EINTR) drop(it);
    }

    // Sends what the socket takes of a reply made at the door; the rest
    // waits for the client to read, within the reply's idle limit.
    void write_some(Entry it) {
        Waiting& w = it->second;
        // Sends until done or the socket's buffer fills, so a small reply usually goes out in one
        // call without waiting on the poller.
        while (w.sent < w.reply.size()) {
            ssize_t n =
                ::send(it->first, w.reply.data() + w.sent, w.reply.size() - w.sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                w.sent += static_cast<std::size_t>(n);
                // Each bit of progress moves the deadline, so reply_idle bounds the pauses between
                // sends, not the whole reply.
                w.deadline = Clock::now() + limits_.reply_idle;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Watching EPOLLOUT alone leaves further input in the kernel until the reply has
                // gone.
                if (!want(it, EPOLLOUT)) drop(it);
                return;
            } else if (n < 0 && errno != EINTR) {
                return drop(it);
            }
        }
        w.writing = false;
        w.reply = {};
        switch (w.after) {
            case GateNext::close: return drop(it);
            case GateNext::next_request:
                w.head = false;
                w.scanned = 0;
                w.deadline = Clock::now() + limits_.idle_deadline;
                // Bytes the client sent after the request are already buffered, so they are judged
                // now rather than waiting for a read event that may never come.
                if (hold(it, false) && !w.connection.buffered.empty()) settle(it);
                return;
            case GateNext::drain:
                ::shutdown(it->first, SHUT_WR);
                w.draining = true;
                w.deadline = Clock::now() + drain_time();
                // Held without the address check, so a draining connection is counted and can be
                // evicted like any waiting one.
                hold(it, false);
                return;
        }
    }

    // A new connection is read at once: most clients send their request
    // with it, and such a request neither waits nor counts at the gate. One
    // still waiting beyond its address's share goes.
    void admit(GateConnection connection, std::chrono::milliseconds within, bool draining, bool fresh) {
        const int fd = connection.fd;
        Waiting entry;
        entry.connection = std::move(connection);
        entry.deadline = Clock::now() + within;
        entry.draining = draining;
        auto [it, added] = waiting_.insert_or_assign(fd, std::move(entry));
        if (fresh) {
            // A fresh connection is read before it is held; only one still waiting for more of its
            // request, not yet held and not writing a reply, is entered in held_ with the address
            // check.
            read_some(it);
            it = waiting_.find(fd);
            if (it != waiting_.end() && it->second.id == 0 && !it->second.writing) hold(it, true);
            return;
        }
        // A returned connection may already hold bytes of its next request, judged here; a
        // draining one is not judged.
        if (hold(it, false) && !draining && !it->second.connection.buffered.empty()) settle(it);
    }

    void accept_some() {
        for (int i = 0; i < kAcceptsPerWake; ++i) {
            sockaddr_storage peer{};
            socklen_t len = sizeof peer;
            int fd = ::accept4(gate_.listener_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
            if (fd < 0) {
                // The client left before accept took it, or a signal interrupted the call: the
                // next pending connection is tried.
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    // Out of descriptors or memory: stop accepting a moment
                    // instead of spinning on the pending connection.
                    ::epoll_ctl(poller_, EPOLL_CTL_DEL, gate_.listener_, nullptr);
                    paused_ = true;
                    resume_at_ = Clock::now() + kAcceptPause;
                }
                return;
            }
            GateConnection connection;
            connection.fd = fd;
            connection.address = socket_address_text(peer, connection.port);
            const auto admission = gate_.admit_one(index_);
            // A refused connection is closed at once and was never counted in open_.
            if (!admission.admit) {
                ::close(fd);
                continue;
            }
            // When room was made from this loop, the victim is dropped here; otherwise evict is -1
            // and nothing is found.
            if (auto victim = waiting_.find(admission.evict); victim != waiting_.end()) drop(victim);
            // Handlers write a head and then a body: with Nagle's rule the
            // body of a reply on a kept connection would wait for the
            // client's delayed acknowledgement (40 ms).
            int one = 1;
            (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            admit(std::move(connection), limits_.head_deadline, false, true);
        }
    }

    ConnectionGate& gate_;
    const GateLimits& limits_;
    std::size_t index_;
    int poller_ = -1;
    int wake_ = -1;
    std::map<int, Waiting> waiting_;
    std::vector<char> sink_ = std::vector<char>(kDrainChunk);  // what draining connections send goes here
    // While set, the listener is out of the poller until resume_at_.
    bool paused_ = false;
    Clock::time_point resume_at_{};
};

void ConnectionGate::run() {
    {
        std::lock_guard lock(mutex_);
        // A stop() that came before run() leaves running_ false, so loop 0 returns at once.
        running_ = !stop_requested_;
        loops_end_ = false;
    }
    std::vector<std::unique_ptr<Loop>> loops;
    if (listener_ >= 0 && wake_ >= 0) {
        ::fcntl(listener_, F_SETFL, ::fcntl(listener_, F_GETFL) | O_NONBLOCK);
        for (std::size_t i = 0; i < std::max<std::size_t>(limits_.loops, 1); ++i) {
            auto loop = std::make_unique<Loop>(*this, i);
            if (!loop->ready()) break;
            loops.push_back(std::move(loop));
        }
    }
    std::vector<std::thread> others;
    try {
        // Loop 0 runs on the calling thread below; only the others get threads, named like the
        // workers.
        for (std::size_t i = 1; i < loops.size(); ++i)
            others.emplace_back([this, loop = loops[i].get()] {
                if (!limits_.thread_name.empty()) set_os_thread_name(limits_.thread_name);
                loop->run();
            });
    } catch (const std::system_error&) {
        // Fewer loops serve.
    }
    if (!loops.empty()) loops.front()->run();
    std::vector<std::pair<GateConnection, bool>> back;
    {
        std::lock_guard lock(mutex_);
        // running_ false makes finish() close connections instead of returning them; loops_end_
        // and the wake writes end the other loops through woken().
        running_ = false;
        loops_end_ = true;
        // Connections returned after loop 0 stopped are taken here and released below, since no
        // loop will collect them.
        back.swap(returned_);
        for (int wake : wakes_) {
            std::uint64_t one = 1;
            (void)!::write(wake, &one, sizeof one);
        }
    }
    for (auto& t : others) t.join();
    // The listener is closed only after every loop thread has stopped using it.
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    loops.clear();  // each drops the connections it still has
    for (auto& [c, draining] : back) release(c.fd);
}

}  // namespace venno
