#pragma once
// Dragging files held on the island out to any drop target: the paths that
// still exist, a picture of the first, and "shelf://drag-end" when it ends.
#include <string>
#include <string_view>
#include <vector>

#include "kernel/result.h"

namespace venno {

inline constexpr std::string_view kFilesGone = "Los archivos ya no existen";
inline constexpr std::string_view kDragEndEvent = "shelf://drag-end";

// The paths whose metadata can be read, in their order.
std::vector<std::string> existing_paths(const std::vector<std::string>& paths);

// The built-in drag image (a 64 x 64 PNG).
std::string_view builtin_drag_image();

// The toolkit window for a web view's label; the composition root installs
// the shell's lookup. Null for a label that names no web-view window.
using WindowLookup = void* (*)(std::string_view label);
void set_drag_window_lookup(WindowLookup lookup);

// shelf_drag_out on the main thread: checks the paths and the window, then
// makes the picture in a job and starts the drag from the main loop once it
// is ready. Answers before the drag starts.
Result<void> start_drag_out(const std::vector<std::string>& paths, std::string_view window_label);

// The OS layer, on the main thread: starts a copy-only file drag from the
// window with the PNG as its picture. Calls `done(dropped)` once when it
// ends; an error instead when it cannot start (the button is no longer held).
namespace dragout_os {
Result<void> begin(void* window, const std::vector<std::string>& paths, const std::string& png);
}  // namespace dragout_os

}  // namespace venno
