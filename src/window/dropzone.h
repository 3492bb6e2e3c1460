#pragma once
// The drop window: a nearly invisible, never-focused window laid over the
// island's solid area while a drag from another program approaches, which
// accepts file lists and reports them as "island://drop".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/json.h"
#include "kernel/result.h"
#include "window/island_layout.h"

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

// Stores the request; when it differs from the stored one and the drop
// window exists, wakes its thread to apply it. Answers whether it changed.
bool set_drop_zone(const DropZoneRequest& request);
DropZoneRequest drop_zone_request();

// File paths of a "text/uri-list": local file URIs only, percent-decoded,
// comments and other schemes skipped, at most kMaxDropPaths.
std::vector<std::string> paths_from_uri_list(std::string_view list);

json drop_event(std::string_view kind, const std::vector<std::string>& paths, double x, double y);
void emit_drop(std::string_view kind, const std::vector<std::string>& paths, double x, double y);
void emit_drop_at(std::string_view kind, const std::vector<std::string>& paths, double screen_x, double screen_y);

// Drag paths of the drag in progress.
void store_drag_paths(std::vector<std::string> paths);
std::vector<std::string> drag_paths();

inline constexpr std::string_view kDropzoneThread = "venno-dropzone";
// The body of "venno-dropzone": the drop window and its event loop; returns
// only when the window cannot be made (the island works without it).
void drop_zone_main();
// Starts "venno-dropzone" running it (best effort).
Result<void> start_dropzone_thread();

namespace dropzone_os {
void run();              // the thread body: window, drop target, event loop
bool ready();            // the window exists and accepts drops
void wake();             // apply the stored request
unsigned long window();  // the drop window's id, 0 before it exists
}  // namespace dropzone_os

}  // namespace venno
