#pragma once
// The drop window: a nearly invisible, never-focused window laid over the
// island's solid area while a drag from another program approaches, which
// accepts file lists and reports them as "island://drop".
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/guarded.h"
#include "kernel/json.h"
#include "kernel/result.h"
#include "window/island_layout.h"
#include "platform/watch.h"

namespace venno {

struct DropZoneRequest {
    std::int32_t x = 0;  // physical screen px
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    bool show = false;
    bool operator==(const DropZoneRequest&) const = default;
};

inline constexpr std::size_t kMaxDropPaths = 200;
// A file list larger than this is not read at all.
inline constexpr std::size_t kMaxDropListBytes = 4u << 20;

// File paths of a "text/uri-list": local file URIs only, percent-decoded,
// comments and other schemes skipped, at most kMaxDropPaths.
std::vector<std::string> paths_from_uri_list(std::string_view list);

json drop_event(std::string_view kind, const std::vector<std::string>& paths, double x, double y);
void emit_drop(std::string_view kind, const std::vector<std::string>& paths, double x, double y);

class Island;

inline constexpr std::string_view kDropzoneThread = "venno-dropzone";

// The drop window of one island: the request the cursor watcher makes, the
// paths of the drag in progress, and "venno-dropzone", the thread that owns
// the window and its event loop.
class DropZone {
public:
    explicit DropZone(const Island& island) : island_(island) {}
    ~DropZone() { stop(); }
    DropZone(const DropZone&) = delete;
    DropZone& operator=(const DropZone&) = delete;

    // Stores the request; when it differs from the stored one and the drop
    // window exists, wakes its thread to apply it. Answers whether it changed.
    bool set(const DropZoneRequest& request);
    DropZoneRequest request() const { return request_.snapshot(); }

    // Drag paths of the drag in progress.
    void store_drag_paths(std::vector<std::string> paths) { paths_.set(std::move(paths)); }
    std::vector<std::string> drag_paths() const { return paths_.snapshot(); }

    // A drop event at a point of the screen, in island coordinates.
    void emit_at(std::string_view kind, const std::vector<std::string>& paths, double screen_x, double screen_y) const;

    // Starts the thread (best effort: the island works without it); it
    // ends when the window cannot be made.
    Result<void> start();
    // Stops and joins it; nothing when it does not run.
    void stop();

    // The drop window's id, 0 before it exists.
    unsigned long window() const { return window_.load(); }

private:
    const Island& island_;
    Guarded<DropZoneRequest> request_;
    Guarded<std::vector<std::string>> paths_;
    // Set by the thread while its window and wake-up exist.
    std::atomic<unsigned long> window_{0};
    std::atomic<int> wake_fd_{-1};
    std::unique_ptr<BackgroundWatch> watch_;
};

namespace dropzone_os {
// The thread body: window, drop target, event loop, until stopped.
void run(DropZone& zone, WatchControl& control, std::atomic<unsigned long>& window, std::atomic<int>& wake_fd);
// Apply the stored request.
void wake(const std::atomic<int>& wake_fd);
}  // namespace dropzone_os

}  // namespace venno
