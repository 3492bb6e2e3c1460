// The music player's loopback push endpoint and the starting of the player.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "integrations/media.h"
#include "integrations/venno.h"
#include "kernel/clock.h"
#include "kernel/command.h"
#include "kernel/process.h"
#include "kernel/files.h"

namespace venno {

bool send_player_command(const std::string& exe, std::string_view command) {
    return spawn_detached({exe, "--cmd=" + std::string(command)}).has_value();
}

Result<json> venno_music_open_command(const CommandCall&) {
    auto path = VENNO_TRY(venno_music_install_path());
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

// Milliseconds left until the deadline, at least 0.
int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the socket to be readable before the deadline.
bool readable_before(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int n = ::poll(&p, 1, remaining_ms(deadline));
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

// send(), not write(): a client that left must not raise SIGPIPE.
void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the client left: nothing to do
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void serve_push_connection(int fd) {
    // One deadline for the whole request, so a client that trickles bytes
    // cannot hold the one-connection endpoint beyond it.
    const auto deadline = Clock::now() + kPushRequestLimit;
    std::string buffer(kPushBufferBytes, '\0');
    std::size_t total = 0;
    while (total < buffer.size() && readable_before(fd, deadline)) {
        ssize_t n = ::recv(fd, buffer.data() + total, buffer.size() - total, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
        if (push_request_complete(std::string_view(buffer.data(), total))) break;
    }
    auto answer = read_push_request(std::string_view(buffer.data(), total));
    if (answer.push) {
        auto now = Clock::now();
        auto now_ms = static_cast<std::int64_t>(now_unix_ms());
        music_player_state().with_locked([&](MusicPlayerState& s) { apply_push(s, *answer.push, now, now_ms); });
        send_media_command(MediaCommand::refresh());
    }
    send_all(fd, push_response(answer.route));
    // Let the reply reach the client before closing: unread bytes (a request
    // over the buffer) would otherwise reset the connection and lose it. What
    // is left is discarded, within the same deadline.
    ::shutdown(fd, SHUT_WR);
    char sink[4096];
    while (readable_before(fd, deadline)) {
        ssize_t n = ::recv(fd, sink, sizeof sink, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
    }
    ::close(fd);
}

void music_push_server_main() {
    auto port = music_push_port();
    auto listener = open_push_listener(port);
    if (!listener) {
        std::fprintf(stderr, "%s\n", std::string(kPushPortBusy).c_str());
        return;
    }
    for (;;) {
        int fd = ::accept4(*listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or similar: wait a little instead of spinning.
            if (errno != EINTR) ::poll(nullptr, 0, 100);
            continue;
        }
        serve_push_connection(fd);
    }
}

}  // namespace venno
