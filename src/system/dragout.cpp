/*
 * Checks a drag-out request on the calling thread, then builds the drag picture in a background
 * job and hands the drag itself to the main loop, so the command answers before any drag begins;
 * errors past that point only reach standard error.
 */
#include "system/dragout.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "kernel/command.h"
#include "kernel/threads.h"
#include "system/desktop_files.h"
#include "system/thumbs.h"

namespace venno {

// Keeps duplicates and the given order; an empty list gives an empty result.
std::vector<std::string> existing_paths(const std::vector<std::string>& paths) {
    std::vector<std::string> kept;
    for (const auto& p : paths)
        if (file_entry_from_path(p)) kept.push_back(p);
    return kept;
}

Result<void> DragOutService::start(const std::vector<std::string>& paths, std::string_view window_label) const {
    auto kept = existing_paths(paths);
    if (kept.empty()) return fail(std::string(kFilesGone));
    // Without a lookup every label counts as naming no window.
    void* window = lookup_ ? lookup_(window_label) : nullptr;
    if (window == nullptr) return fail("La ventana " + std::string(window_label) + " no es una vista web");
    // The picture is made apart from the main loop, which never waits for it;
    // the drag starts from the loop once it is ready.
    const bool queued = spawn_blocking([window, kept = std::move(kept)] {
        // Only the first path gets a picture, asked at 96 px; when no thumbnail comes back the
        // built-in image is used.
        auto png = thumbs_os::file_png(kept.front(), 96);
        std::string image = png ? std::move(*png) : std::string(builtin_drag_image());
        run_on_main([window, kept, image = std::move(image)] {
            if (auto started = dragout_os::begin(window, kept, image); !started)
                std::fprintf(stderr, "[drag] %s\n", started.error().c_str());
        });
    });
    if (!queued) return fail(std::string(kTaskRefused));
    return {};
}

std::vector<CommandEntry> DragOutService::commands() {
    return {
        {"shelf_drag_out", CommandMode::Sync,
         [this](const CommandCall& call) -> Result<json> {
             auto paths = VENNO_TRY(call.args.texts("paths"));
             VENNO_TRY(start(paths, call.window));
             return json(nullptr);
         }},
    };
}

}  // namespace venno
