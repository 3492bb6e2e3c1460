/*
 * Builds the recorder's view of the desktop as two callbacks, each taking a fresh snapshot when it
 * is called: the recordable windows, copied field by field from the desktop's window list, and the
 * microphones.
 */
#include "lib/setup.h"
#include "modules/productivity/recorder.h"
#include "system/audio.h"
#include "window/desktop_windows.h"

namespace venno {

RecorderDesktop program_recorder_desktop() {
    RecorderDesktop desktop;
    desktop.windows = [] {
        std::vector<RecordableWindow> out;
        for (auto& w : desktop_windows())
            out.push_back({w.id, std::move(w.title), w.x, w.y, w.width, w.height, w.inset_x, w.inset_y});
        return out;
    };
    desktop.microphones = [] {
        constexpr std::string_view kSource = "source:";
        std::vector<Microphone> out;
        for (auto& input : audio_snapshot().inputs)
            if (input.id.starts_with(kSource)) out.push_back({input.id.substr(kSource.size()), std::move(input.name)});
        return out;
    };
    return desktop;
}

}  // namespace venno
