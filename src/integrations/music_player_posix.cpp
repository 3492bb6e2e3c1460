// The music player's loopback push endpoint and the starting of the player.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "integrations/media.h"
#include "integrations/media_service.h"
#include "integrations/music_player.h"
#include "kernel/clock.h"
#include "kernel/connection_gate.h"
#include "kernel/command.h"
#include "kernel/process.h"
#include "kernel/files.h"
#include "kernel/threads.h"

namespace venno {

bool send_player_command(const std::string& exe, std::string_view command) {
    return spawn_detached({exe, "--cmd=" + std::string(command)}).has_value();
}

Result<json> music_player_open_command(const CommandCall&) {
    auto path = VENNO_TRY(music_player_install_path());
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(std::string(kPlayerNotInstalled));
    VENNO_TRY(spawn_detached({path.string()}));
    return json(nullptr);
}

Result<int> open_push_listener(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(os_error_text(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        int err = errno;
        ::close(fd);
        return fail(os_error_text(err));
    }
    return fd;
}

namespace {

using Clock = std::chrono::steady_clock;

void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the client left: nothing to do
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Applies what a whole request asks, answers it and shuts the sending side.
void answer_push(MediaService& media, int fd, std::string_view request,
                 const std::function<void(const Push&)>& applying) {
    auto answer = read_push_request(request);
    if (answer.push) {
        if (applying) applying(*answer.push);
        auto now = Clock::now();
        auto now_ms = static_cast<std::int64_t>(now_unix_ms());
        media.player().with_locked([&](MusicPlayerState& s) { apply_push(s, *answer.push, now, now_ms); });
        media.player_changed();
        media.send(MediaCommand::refresh());
    }
    send_all(fd, push_response(answer.route));
    ::shutdown(fd, SHUT_WR);
}

}  // namespace

void serve_push(MediaService& media, int listener, WatchControl& control, PushWatch watch) {
    // The gate gathers each request whole (or what arrived by its limit)
    // before the worker answers it, so clients that trickle or stall cost no
    // worker and a valid push is answered beside them. What a client sends
    // after its answer is discarded by the gate until it closes, within the
    // same limit, so unread bytes do not reset the connection and lose the
    // answer. Every client is local: connections are capped in all only.
    // One worker: the gate hands requests over in the order they came whole,
    // and pushes are applied one at a time in that order, so the last one
    // sent is the one that stands. Answering one never waits on anything.
    auto complete = [received = std::move(watch.received)](std::string_view bytes) {
        const bool whole = push_request_complete(bytes);
        if (whole && received) received(bytes);
        return whole;
    };
    GateLimits limits{.workers = 1,
                      .thread_name = std::string(kMusicPushThread),
                      .head_deadline = kPushRequestLimit,
                      .idle_deadline = kPushRequestLimit,
                      .max_head_bytes = kPushBufferBytes,
                      .serve_partial = true,
                      .complete = std::move(complete),
                      .per_address = kPushConnections,
                      .max_connections = kPushConnections};
    ConnectionGate gate(std::move(limits), [&media, applying = std::move(watch.applying)](GateConnection& connection) {
        answer_push(media, connection.fd, connection.buffered, applying);
        connection.buffered.clear();
        return GateNext::drain;
    });
    gate.adopt(listener);
    if (auto started = gate.start(); !started) {
        std::fprintf(stderr, "[venno] %s\n", started.error().c_str());
        return;
    }
    control.set_waker([&gate] { gate.stop(); });
    // A stop asked before the waker was set wakes nobody.
    if (control.stopping()) gate.stop();
    gate.run();
    control.set_waker({});
}

void music_push_watch_loop(MediaService& media, WatchControl& control) {
    auto port = music_push_port();
    auto listener = open_push_listener(port);
    if (!listener) {
        std::fprintf(stderr, "%s\n", std::string(kPushPortBusy).c_str());
        return;
    }
    serve_push(media, *listener, control);
}

}  // namespace venno
