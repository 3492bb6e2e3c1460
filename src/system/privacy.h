#pragma once
// Camera and microphone use: the cameras and microphones present and the
// programs using them now, with two watchers ("venno-privacy-webcam" and
// "venno-privacy-microphone") that send "privacy://state" when the programs
// in use change.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/command.h"
#include "kernel/json.h"
#include "platform/watch.h"

namespace venno {

struct PrivacyState {
    std::vector<std::string> cameras;
    std::vector<std::string> microphones;
    std::vector<std::string> camera_in_use_by;
    std::vector<std::string> mic_in_use_by;
    bool operator==(const PrivacyState&) const = default;
};

void to_json(json& out, const PrivacyState& state);

// The program named by a /proc/PID/exe link: its file name, without the
// " (deleted)" the kernel adds when the file was replaced.
std::string program_of_exe(std::string_view exe_link);

// Where camera use is looked for: the processes' folder and the video nodes.
// The defaults are the running system's; tests point these at a fixture.
struct PrivacySources {
    std::filesystem::path proc = "/proc";
    std::filesystem::path dev = "/dev";
    std::string video_prefix = "video";
};

// OS layer. Nothing here fails: what cannot be read is left out.
PrivacyState privacy_snapshot(const PrivacySources& sources);
// Video4Linux nodes that capture, by their card names.
std::vector<std::string> list_cameras(const PrivacySources& sources);
// Other processes holding a video node open, in process-id order.
std::vector<std::string> camera_users(const PrivacySources& sources);

// The watchers, one thread each.
inline constexpr std::string_view kPrivacyWebcamThread = "venno-privacy-webcam";
inline constexpr std::string_view kPrivacyMicrophoneThread = "venno-privacy-microphone";
void webcam_watch_loop(const PrivacySources& sources, WatchControl& control);
void microphone_watch_loop(const PrivacySources& sources, WatchControl& control);

// privacy_state and the two watchers, looking where it is told.
class PrivacyService {
public:
    explicit PrivacyService(PrivacySources sources = {}) : sources_(std::move(sources)) {}
    std::vector<CommandEntry> commands();
    // Starts both watchers, best-effort: one that cannot start is left out.
    void start();

private:
    const PrivacySources sources_;
    WatchGroup watches_;
};

}  // namespace venno
