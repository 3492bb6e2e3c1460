// TCP reachability on Linux. getaddrinfo has no time limit of its own, so the
// name is resolved with getaddrinfo_a and abandoned at the deadline; each
// address is then tried with a non-blocking connect in the time left.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "kernel/fd.h"
#include "kernel/files.h"
#include "kernel/threads.h"
#include "modules/monitor/monitor.h"

namespace venno {
namespace {

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// One asynchronous lookup. Its buffers must outlive the resolver's work, so
// an abandoned lookup is handed to a blocking job that waits for it to end.
struct Lookup {
    std::string host;
    std::string service;
    addrinfo hints{};
    gaicb request{};

    ~Lookup() {
        if (request.ar_result != nullptr) freeaddrinfo(request.ar_result);
    }
};

void abandon(std::shared_ptr<Lookup> lookup) {
    if (gai_cancel(&lookup->request) == EAI_CANCELED) return;
    auto wait_out = [lookup] {
        gaicb* list[] = {&lookup->request};
        while (gai_error(&lookup->request) == EAI_INPROGRESS) gai_suspend(list, 1, nullptr);
    };
    // Without a free thread the buffers are left to the resolver for good.
    if (!spawn_blocking(wait_out)) new std::shared_ptr<Lookup>(std::move(lookup));
}

// Connects to one address by the deadline: 0 when connected, else the errno
// value (ETIMEDOUT once the deadline passed).
int connect_by(const addrinfo& address, Clock::time_point deadline) {
    Fd s{socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol)};
    if (!s) return errno;
    if (connect(s.get(), address.ai_addr, address.ai_addrlen) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    pollfd p{s.get(), POLLOUT, 0};
    for (;;) {
        int ready = poll(&p, 1, ms_left(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return errno;
        if (ready == 0) return ETIMEDOUT;
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
        return err;
    }
}

}  // namespace

std::optional<std::string> tcp_connect_once(const std::string& host, int port, Clock::time_point deadline) {
    auto lookup = std::make_shared<Lookup>();
    lookup->host = host;
    lookup->service = std::to_string(port);
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->hints.ai_flags = AI_NUMERICSERV;
    lookup->request.ar_name = lookup->host.c_str();
    lookup->request.ar_service = lookup->service.c_str();
    lookup->request.ar_request = &lookup->hints;

    gaicb* list[] = {&lookup->request};
    if (int rc = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr); rc != 0) return std::string(gai_strerror(rc));
    for (;;) {
        int status = gai_error(&lookup->request);
        if (status != EAI_INPROGRESS) {
            if (status != 0) return std::string(status == EAI_SYSTEM ? os_error_text(errno) : gai_strerror(status));
            break;
        }
        if (Clock::now() >= deadline) {
            abandon(std::move(lookup));
            return std::string(kTimedOut);
        }
        auto left = deadline - Clock::now();
        auto secs = std::chrono::duration_cast<std::chrono::seconds>(left);
        timespec wait{static_cast<time_t>(secs.count()),
                      static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - secs).count())};
        gai_suspend(list, 1, &wait);
    }

    const addrinfo* first = lookup->request.ar_result;
    if (first == nullptr) return std::string("could not resolve to any address");
    int last_error = 0;
    for (const addrinfo* a = first; a != nullptr; a = a->ai_next) {
        if (Clock::now() >= deadline) return std::string(kTimedOut);
        last_error = connect_by(*a, deadline);
        if (last_error == 0) return std::nullopt;
        if (last_error == ETIMEDOUT && Clock::now() >= deadline) return std::string(kTimedOut);
    }
    return os_error_text(last_error);
}

}  // namespace venno
