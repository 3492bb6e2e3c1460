#pragma once
// The clipboard area as one service: the "venno-clipboard" watcher that
// stores what the user copies, the history's commands, and the write-back of
// an item to the system clipboard.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kernel/command.h"
#include "kernel/guarded.h"
#include "kernel/result.h"
#include "modules/clipboard/capture.h"
#include "modules/clipboard/store.h"
#include "platform/watch.h"

namespace venno {

// The system clipboard as the service uses it; each runs on the main loop.
struct ClipboardDesk {
    // Starts watching, handing what each change brings to the queue; an id
    // for `unwatch`, or 0 when there is no clipboard to reach (no display).
    std::function<unsigned long(std::shared_ptr<ClipCaptureQueue> queue)> watch;
    std::function<void(unsigned long id)> unwatch;
    // Puts the write on the clipboard; the new content replaces the old in
    // one step, so a failure leaves the old.
    std::function<void(ClipboardWrite write)> write;
};

// The OS layer's clipboard.
ClipboardDesk system_clipboard_desk();

class ClipboardService {
public:
    explicit ClipboardService(ClipboardDesk desk = system_clipboard_desk(), ClipFileReader read = read_whole_file);
    // Ends the watch and stops and joins the watcher; a write still waiting
    // for the main loop is dropped with it.
    ~ClipboardService();
    ClipboardService(const ClipboardService&) = delete;
    ClipboardService& operator=(const ClipboardService&) = delete;

    // clipboard_list, clipboard_copy, clipboard_write_text, clipboard_pin,
    // clipboard_delete, clipboard_clear, clipboard_image.
    std::vector<CommandEntry> commands();

    // On the main loop: hooks the watch up, then starts the "venno-clipboard"
    // watcher, which stores the captures for the rest of the run. Throws
    // std::system_error when the thread cannot start.
    void start();

    // Writes reach the clipboard once the watch is hooked up; until then
    // every write answers "Portapapeles no disponible".
    bool writable() const { return write_back_->writable.load(); }

    // Puts the write in the one waiting slot (replacing one not yet written)
    // and has the main loop write it. A copy older in the page's order than
    // one already posted is left out, and answers as written.
    Result<void> post_write(ClipboardWrite write);

private:
    // The waiting write and the copies' order, shared with the main loop's
    // jobs, which may run after the service is gone.
    struct Pending {
        std::optional<ClipboardWrite> write;
        std::uint64_t asked = 0;   // copy tickets handed out, in the page's order
        std::uint64_t posted = 0;  // the newest ticket posted
    };
    struct WriteBack {
        std::function<void(ClipboardWrite)> write;
        std::atomic<bool> writable = false;
        Guarded<Pending> pending;
    };

    void copy(std::int64_t id, const Responder& responder);
    void watch_captures(WatchControl& control);

    const ClipboardDesk desk_;
    const ClipFileReader read_;
    const std::shared_ptr<ClipCaptureQueue> captures_;
    const std::shared_ptr<WriteBack> write_back_;
    unsigned long watch_id_ = 0;
    std::unique_ptr<BackgroundWatch> watcher_;
};

}  // namespace venno
