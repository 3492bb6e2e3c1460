#include "modules/gated_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace venno {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 4096;

int timeout_ms(time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); }

bool wait_for(int fd, short events, int ms) {
    for (;;) {
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, ms);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

// The peer and local addresses of a gated connection, as the library asks
// for them with every request.
class ConnectionStream : public httplib::Stream {
public:
    explicit ConnectionStream(GateConnection& connection) : connection_(connection) {}

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = connection_.address;
        port = connection_.port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(connection_.fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            ip = socket_address_text(addr, port);
    }
    socket_t socket() const override { return connection_.fd; }

protected:
    GateConnection& connection_;
};

// The library's view of one gated connection: what the gate already read
// comes first, then the socket, with the server's read and write time-outs
// between two reads or writes, all within the request's pace. The pace
// counts only the time spent waiting on the client: a worker slowed by its
// own machine (every core busy, a slow disk) cuts no one. Once the gate
// ends its requests nothing more is read, and an answer goes out only as far
// as the socket takes it without waiting.
class GateStream final : public ConnectionStream {
public:
    // Takes what the gate read. What is left of it after the request is
    // dropped, as the library itself does between two requests: a body its
    // handler chose not to read must not be taken for the next request.
    GateStream(GateConnection& connection, const ConnectionGate& gate, int read_ms, int write_ms, MinimumRate pace)
        : ConnectionStream(connection),
          gate_(gate),
          buffer_(std::exchange(connection.buffered, {})),
          read_ms_(read_ms),
          write_ms_(write_ms),
          pace_(pace) {}

    bool is_readable() const override {
        return offset_ < buffer_.size() || (!gate_.ending() && wait_client(POLLIN, wait_ms(read_ms_)));
    }
    bool is_writable() const override {
        const bool ready = wait_client(POLLOUT, gate_.ending() ? 0 : wait_ms(write_ms_));
        return !out_of_pace() && ready;
    }

    // Whether the stream gave up on its client: too slow, or the gate ends
    // its requests.
    bool gave_up() const { return gave_up_; }

    ssize_t read(char* ptr, size_t size) override {
        if (offset_ >= buffer_.size() && size < kReadChunk) {
            // Small reads (the library reads a head a byte at a time) come
            // from a buffer filled a chunk at a time.
            buffer_.resize(kReadChunk);
            ssize_t n = receive(buffer_.data(), kReadChunk);
            buffer_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            offset_ = 0;
            if (n <= 0) return n;
        }
        if (offset_ < buffer_.size()) {
            const std::size_t take = std::min(size, buffer_.size() - offset_);
            std::memcpy(ptr, buffer_.data() + offset_, take);
            offset_ += take;
            return static_cast<ssize_t>(take);
        }
        return receive(ptr, size);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        for (;;) {
            ssize_t n = ::send(connection_.fd, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) moved_ += static_cast<std::uint64_t>(n);
            return n;
        }
    }

private:
    ssize_t receive(char* ptr, size_t size) {
        const bool ready = !gate_.ending() && wait_client(POLLIN, wait_ms(read_ms_));
        if (gate_.ending()) return give_up(ECONNABORTED);
        if (out_of_pace()) return give_up(ETIMEDOUT);
        if (!ready) return -1;
        for (;;) {
            ssize_t n = ::recv(connection_.fd, ptr, size, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) moved_ += static_cast<std::uint64_t>(n);
            return n;
        }
    }

    bool wait_client(short events, int ms) const {
        const auto start = Clock::now();
        const bool ready = wait_for(connection_.fd, events, ms);
        waited_ += Clock::now() - start;
        return ready;
    }
    bool paced() const { return pace_.bytes_per_second != 0; }
    // How much longer the request may wait on its client at its pace: the
    // grace, and a second more for every `bytes_per_second` moved from the
    // socket or to it, less what it has waited so far.
    Clock::duration pace_left() const {
        return pace_.grace + std::chrono::microseconds(moved_ * 1'000'000 / pace_.bytes_per_second) - waited_;
    }
    bool out_of_pace() const {
        const bool out = paced() && pace_left() <= Clock::duration::zero();
        if (out) gave_up_ = true;
        return out;
    }
    // A read or write waits its time-out, or less when the pace ends first.
    int wait_ms(int timeout) const {
        if (!paced()) return timeout;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(pace_left()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, timeout));
    }
    ssize_t give_up(int error) const {
        gave_up_ = true;
        errno = error;
        return -1;
    }

    const ConnectionGate& gate_;
    std::string buffer_;
    std::size_t offset_ = 0;
    int read_ms_;
    int write_ms_;
    MinimumRate pace_;
    mutable Clock::duration waited_{};  // on the client, since the worker took it
    std::uint64_t moved_ = 0;
    mutable bool gave_up_ = false;
};

// A request answered at the gate: read from what the gate buffered alone
// (its end is the end of the request), the reply gathered for the gate to
// send. Nothing here waits on the client.
class ReplyStream final : public ConnectionStream {
public:
    ReplyStream(GateConnection& connection, std::string& reply)
        : ConnectionStream(connection), buffer_(std::exchange(connection.buffered, {})), reply_(reply) {}

    bool is_readable() const override { return offset_ < buffer_.size(); }
    bool is_writable() const override { return true; }

    ssize_t read(char* ptr, size_t size) override {
        const std::size_t take = std::min(size, buffer_.size() - offset_);
        std::memcpy(ptr, buffer_.data() + offset_, take);
        offset_ += take;
        return static_cast<ssize_t>(take);
    }
    ssize_t write(const char* ptr, size_t size) override {
        reply_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }

private:
    std::string buffer_;
    std::size_t offset_ = 0;
    std::string& reply_;
};

}  // namespace

GatedServer::GatedServer(GateLimits limits, Quick quick)
    : quick_(std::move(quick)),
      gate_(
          std::move(limits), [this](GateConnection& connection) { return serve(connection); },
          [this](GateConnection& connection, std::string& reply, GateNext& next) {
              return answer(connection, reply, next);
          }) {}

bool GatedServer::answer(GateConnection& connection, std::string& reply, GateNext& next) {
    if (!quick_ || !quick_(connection.buffered)) return false;
    const bool last = connection.served + 1 >= keep_alive_max_count_;
    bool closed = false;
    ReplyStream stream(connection, reply);
    const bool ok = process_request(stream, last, closed, nullptr);
    next = ok && !last && !closed ? GateNext::next_request : GateNext::close;
    return true;
}

GateNext GatedServer::serve(GateConnection& connection) {
    const bool last = connection.served + 1 >= keep_alive_max_count_;
    bool closed = false;
    bool ok = false;
    bool gave_up = false;
    {
        GateStream stream(connection, gate_, timeout_ms(read_timeout_sec_, read_timeout_usec_),
                          timeout_ms(write_timeout_sec_, write_timeout_usec_), pace_);
        ok = process_request(stream, last, closed, nullptr);
        gave_up = stream.gave_up();
    }
    if (ok && !gave_up && !last && !closed) return GateNext::next_request;
    if (ok && !gave_up) {
        // Answered, but the client may still be sending a body the handler
        // did not read (an upload refused for its size): closing now would
        // reset the connection and could lose the answer before it is read.
        ::shutdown(connection.fd, SHUT_WR);
        return GateNext::drain;
    }
    ::shutdown(connection.fd, SHUT_RDWR);
    return GateNext::close;
}

void GatedServer::run() {
    // The library streams a response body only while its listening socket
    // is set; it is cleared when serving ends, stopping downloads under way.
    svr_sock_ = 0;
    gate_.run();
    svr_sock_ = INVALID_SOCKET;
    gate_.end_requests();
    gate_.shutdown();
}

}  // namespace venno
