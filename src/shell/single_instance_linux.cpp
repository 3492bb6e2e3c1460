/*
 * Keeps one running instance per user. The first process takes an exclusive flock on a lock file
 * in the runtime folder and listens on a Unix socket beside it. A later process, finding the lock
 * held, connects, sends its arguments and working folder as one JSON line and waits briefly for a
 * reply. The listener accepts only peers of the same user, gathers each connection's bytes on the
 * GLib main loop until a newline, the size limit or a close, and passes a decoded hand-over to the
 * callback.
 */
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "kernel/paths.h"
#include "shell/single_instance.h"

namespace venno {
namespace {

namespace fs = std::filesystem;

fs::path runtime_dir() {
    const char* dir = g_get_user_runtime_dir();  // $XDG_RUNTIME_DIR, else the cache folder
    return dir ? fs::path(dir) : fs::temp_directory_path();
}

fs::path lock_path() { return runtime_dir() / (std::string(kAppIdentifier) + ".lock"); }
fs::path socket_path() { return runtime_dir() / (std::string(kAppIdentifier) + ".sock"); }

// Fails when the path plus its terminating null does not fit in sun_path; both ends then give up.
bool fill_address(sockaddr_un& addr, const fs::path& path) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// ---- the second launch ----------------------------------------------------

// The running instance may still be between taking the lock and listening;
// give it a moment, then end anyway: there is an island already.
void hand_over(const std::string& message) {
    sockaddr_un addr;
    if (!fill_address(addr, socket_path())) return;
    // Up to 100 attempts 20 ms apart, about two seconds, while the socket may not exist yet. A
    // failed socket() gives up at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            // Two-second send and receive limits keep a stuck instance from holding this launch.
            timeval limit{2, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            std::size_t sent = 0;
            while (sent < message.size()) {
                // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, which
                // ends the send loop.
                ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            char ack[4];
            (void)!recv(fd, ack, sizeof ack, 0);  // wait until it was read
            close(fd);
            return;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// ---- the running instance -------------------------------------------------

struct Listener {
    // Lives for the whole process; every Connection points at its callback.
    int fd = -1;
    HandoverFn on_handover;
};

// One per accepted client, freed by on_connection_data when it finishes.
struct Connection {
    int fd = -1;
    std::string buffer;
    HandoverFn* on_handover = nullptr;
};

gboolean on_connection_data(gint fd, GIOCondition, gpointer data) {
    auto* conn = static_cast<Connection*>(data);
    char chunk[4096];
    ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    // No data yet: keep waiting. Any other error, or a closed peer (n == 0), ends the connection.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
    if (n > 0) conn->buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t end = conn->buffer.find('\n');
    // Done at the first newline, at end of stream, or once the buffer passes kMaxHandoverBytes.
    // Only text before a newline is decoded, so an oversized or unterminated message is dropped
    // but still answered.
    bool done = n <= 0 || end != std::string::npos || conn->buffer.size() > kMaxHandoverBytes;
    if (!done) return G_SOURCE_CONTINUE;
    if (end != std::string::npos) {
        if (auto handover = decode_handover(std::string_view(conn->buffer).substr(0, end)))
            (*conn->on_handover)(std::move(*handover));
    }
    (void)!send(fd, "ok\n", 3, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd);
    delete conn;
    return G_SOURCE_REMOVE;
}

gboolean on_accept(gint fd, GIOCondition, gpointer data) {
    auto* listener = static_cast<Listener*>(data);
    // The client is non-blocking so that reads never stall the main loop.
    int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return G_SOURCE_CONTINUE;
    // Only a launch by the same user may wake the island.
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
        close(client);
        return G_SOURCE_CONTINUE;
    }
    auto* conn = new Connection{client, {}, &listener->on_handover};
    // HUP and ERR are watched too, so a peer that closes still triggers a call and its Connection
    // is freed.
    g_unix_fd_add(client, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_connection_data, conn);
    return G_SOURCE_CONTINUE;
}

bool listen_for_handovers(HandoverFn on_handover) {
    sockaddr_un addr;
    if (!fill_address(addr, socket_path())) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    unlink(addr.sun_path);  // a socket left by an instance that died; we hold the lock
    // umask 0077 makes the socket file owner-only; the old mask is restored right after bind.
    mode_t old = umask(0077);
    int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    umask(old);
    if (bound != 0 || listen(fd, 8) != 0) {
        close(fd);
        return false;
    }
    auto* listener = new Listener{fd, std::move(on_handover)};  // lives with the process
    g_unix_fd_add(fd, G_IO_IN, on_accept, listener);
    return true;
}

}  // namespace

bool acquire_single_instance(const std::vector<std::string>& args, HandoverFn on_handover) {
    std::error_code ec;
    fs::create_directories(runtime_dir(), ec);
    // The lock belongs to the open file, and the kernel releases it when the process ends, so a
    // crash leaves no lock behind.
    int lock = open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return true;  // no guard possible: run rather than refuse to start
    // Only EWOULDBLOCK means another instance holds the lock. Any other failure runs this process
    // as if it were alone.
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(lock);
        if (!held) return true;
        // If the working folder cannot be read, cwd is sent empty.
        Handover handover{args, fs::current_path(ec).string()};
        hand_over(encode_handover(handover));
        return false;
    }
    // The lock stays held (fd kept open) until the process ends.
    listen_for_handovers(std::move(on_handover));
    return true;
}

}  // namespace venno
