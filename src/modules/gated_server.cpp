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
// between two reads or writes.
class GateStream final : public ConnectionStream {
public:
    // Takes what the gate read. What is left of it after the request is
    // dropped, as the library itself does between two requests: a body its
    // handler chose not to read must not be taken for the next request.
    GateStream(GateConnection& connection, int read_ms, int write_ms)
        : ConnectionStream(connection),
          buffer_(std::exchange(connection.buffered, {})),
          read_ms_(read_ms),
          write_ms_(write_ms) {}

    bool is_readable() const override { return offset_ < buffer_.size() || wait_for(connection_.fd, POLLIN, read_ms_); }
    bool is_writable() const override { return wait_for(connection_.fd, POLLOUT, write_ms_); }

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
            return n;
        }
    }

private:
    ssize_t receive(char* ptr, size_t size) {
        if (!wait_for(connection_.fd, POLLIN, read_ms_)) return -1;
        for (;;) {
            ssize_t n = ::recv(connection_.fd, ptr, size, 0);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }

    std::string buffer_;
    std::size_t offset_ = 0;
    int read_ms_;
    int write_ms_;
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
    {
        GateStream stream(connection, timeout_ms(read_timeout_sec_, read_timeout_usec_),
                          timeout_ms(write_timeout_sec_, write_timeout_usec_));
        ok = process_request(stream, last, closed, nullptr);
    }
    if (ok && !last && !closed) return GateNext::next_request;
    ::shutdown(connection.fd, SHUT_RDWR);
    return GateNext::close;
}

void GatedServer::run() {
    // The library streams a response body only while its listening socket
    // is set; it is cleared when serving ends, stopping downloads under way.
    svr_sock_ = 0;
    gate_.run();
    svr_sock_ = INVALID_SOCKET;
    gate_.shutdown();
}

}  // namespace venno
