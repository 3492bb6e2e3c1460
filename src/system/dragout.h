#pragma once
// Dragging files held on the island out to any drop target: the paths that
// still exist, a picture of the first, and "shelf://drag-end" when it ends.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/command.h"
#include "kernel/result.h"

namespace venno {

inline constexpr std::string_view kFilesGone = "Los archivos ya no existen";
inline constexpr std::string_view kDragEndEvent = "shelf://drag-end";

// The paths whose metadata can be read, in their order.
std::vector<std::string> existing_paths(const std::vector<std::string>& paths);

// The built-in drag image (a 64 x 64 PNG).
std::string_view builtin_drag_image();

// The toolkit window for a web view's label; the composition root gives the
// shell's lookup. Null for a label that names no web-view window.
using WindowLookup = std::function<void*(std::string_view label)>;

// shelf_drag_out, dragging from the window its lookup finds.
class DragOutService {
public:
    explicit DragOutService(WindowLookup lookup) : lookup_(std::move(lookup)) {}
    std::vector<CommandEntry> commands();

    // On the main thread: checks the paths and the window, then makes the
    // picture in a job and starts the drag from the main loop once it is
    // ready. Answers before the drag starts.
    Result<void> start(const std::vector<std::string>& paths, std::string_view window_label) const;

private:
    const WindowLookup lookup_;
};

// The OS layer, on the main thread: starts a copy-only file drag from the
// window with the PNG as its picture. Calls `done(dropped)` once when it
// ends; an error instead when it cannot start (the button is no longer held).
namespace dragout_os {
Result<void> begin(void* window, const std::vector<std::string>& paths, const std::string& png);
}  // namespace dragout_os

}  // namespace venno
