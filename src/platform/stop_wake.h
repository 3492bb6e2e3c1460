#pragma once
// A descriptor that a watcher's stop makes readable, for a loop that waits in
// poll on descriptors of its own: it polls this one beside them.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "kernel/fd.h"
#include "platform/watch.h"

namespace venno {

class StopWake {
public:
    // Set as the control's waker for as long as this lives.
    explicit StopWake(WatchControl& control) : control_(control), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (fd_)
            control_.set_waker([fd = fd_.get()] {
                const std::uint64_t one = 1;
                (void)!::write(fd, &one, sizeof one);
            });
    }
    // The waker goes before the descriptor closes: a stop never writes to
    // a descriptor number reused since.
    ~StopWake() {
        if (fd_) control_.set_waker({});
    }
    StopWake(const StopWake&) = delete;
    StopWake& operator=(const StopWake&) = delete;

    // False when the system gave no descriptor (and no waker was set).
    explicit operator bool() const { return static_cast<bool>(fd_); }
    // Readable once a stop was asked; -1 without a descriptor.
    int fd() const { return fd_.get(); }

private:
    WatchControl& control_;
    Fd fd_;
};

}  // namespace venno
