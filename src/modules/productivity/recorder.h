#pragma once
// The screen recorder: FFmpeg captures the X screen (a window, a region) and optionally a PulseAudio microphone into
// one Matroska segment per run; pause ends a run, resume starts the next, stop joins the segments into the final MP4 or
// MKV file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/command.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

struct RecOptions {
    std::string target;  // "window", "region"; anything else: the whole screen
    std::string window_title;
    std::optional<std::vector<std::int32_t>> region;  // x, y, width, height
    std::uint32_t fps = 30;
    std::string quality;  // "low", "high"; anything else: medium
    std::string format;   // "mkv"; anything else: mp4
    std::optional<std::string> out_dir;
    std::optional<std::string> mic;
};
Result<RecOptions> read_rec_options(const json& value);

struct RecorderState {
    std::string status = "idle";  // "idle", "recording", "paused"
    std::uint64_t elapsed_ms = 0;
    std::string output;
    std::string encoder;
};
json to_json_value(const RecorderState& state);

// What the start found of recordings a killed run left: the files they were
// joined into, and how many could not be and were removed.
struct RecoveredRecordings {
    std::vector<std::string> saved;
    int lost = 0;
};
json to_json_value(const RecoveredRecordings& recovered);

// ---- what the recorder asks of the desktop ----------------------------------

struct RecordableWindow {
    std::uint32_t id = 0;  // the display server's id for the window
    std::string title;
    std::int32_t x = 0, y = 0, width = 0, height = 0;  // on the screen
    // Where that rectangle starts inside the window (its part off the screen).
    std::int32_t inset_x = 0, inset_y = 0;
};
struct Microphone {
    std::string name;  // the server's source name, what FFmpeg opens
    std::string description;
};
// The window and audio areas answer these; the composition root hands them
// to the recorder. Without them there are no windows and no microphones.
struct RecorderDesktop {
    // Visible top-level windows with a title, topmost first, without the
    // island's own and the desktop's.
    std::function<std::vector<RecordableWindow>()> windows;
    // Capture sources that are not an output's monitor.
    std::function<std::vector<Microphone>()> microphones;
};

// ---- the decisions, as plain functions --------------------------------------

int clamp_fps(std::uint32_t fps);
int quality_value(std::string_view quality);  // C: 30 low, 19 high, 24 otherwise
// A size made even, towards zero.
std::int32_t even_towards_zero(std::int32_t n);

// FFmpeg's input arguments for the options: the screen of `display`, a
// region of it, or the window offered under that title among `windows`.
Result<std::vector<std::string>> capture_input_args(const RecOptions& options, std::string_view display,
                                                    std::span<const RecordableWindow> windows);
// The window the panel offered under `title` (its title as window_titles
// cuts it), topmost first; nullptr for none.
const RecordableWindow* offered_window(std::string_view title, std::span<const RecordableWindow> windows);
// The input for one window: the window itself, by id, so the capture follows
// it wherever it moves, over the part of it that is on the screen.
std::vector<std::string> window_input_args(const RecordableWindow& window, std::string_view display);
// The whole argument list after the program: input, optional microphone
// source, encoder, and the segment to write.
std::vector<std::string> capture_args(const std::vector<std::string>& input, const RecOptions& options,
                                      const std::optional<std::string>& mic_source, std::string_view encoder,
                                      const std::string& segment);

// The titles the panel offers: cut to 255 UTF-16 units, empty ones dropped,
// and a title equal to the one just before it left out.
std::vector<std::string> window_titles(std::span<const RecordableWindow> windows);

// "Grabación 2026-03-03 09.05.07" for that local time.
std::string recording_name(int year, int month, int day, int hour, int minute, int second);

// The concat demuxer's list: one "file '...'" line per segment.
std::string concat_list(std::span<const std::filesystem::path> segments);

// The last line FFmpeg wrote to its error output, trimmed; "" for none.
std::string last_error_line(std::string_view err);

// The hardware encoders tried, in order, before libx264.
inline constexpr std::string_view kHardwareEncoders[] = {"h264_nvenc", "h264_amf", "h264_qsv"};

// ---- the service -------------------------------------------------------------

// The one recording session and the FFmpeg runs that write it, each run
// with a watcher thread of its own that the service joins.
class RecorderService {
public:
    explicit RecorderService(RecorderDesktop desktop);
    // A run still recording is asked to end (its segments stay in the session
    // folder, as after a failed join, for the next start to join) and every
    // watcher is joined.
    ~RecorderService();
    RecorderService(const RecorderService&) = delete;
    RecorderService& operator=(const RecorderService&) = delete;

    Result<RecorderState> start(const RecOptions& options);
    Result<RecorderState> pause();
    Result<RecorderState> resume();
    // Ends the recording and joins its segments into the final file.
    Result<RecorderState> stop();
    RecorderState state();

    // Joins, on a thread of its own, the recordings that killed runs left
    // in the sessions folder, each into its output folder as a stop would
    // (one that cannot be joined is removed), then sends
    // "recorder://recovered". Returns at once.
    void recover_interrupted();
    // What the joins gave since start, until dismissed.
    RecoveredRecordings recovered() const;
    void dismiss_recovered();

    // recorder_start ... recorder_windows.
    std::vector<CommandEntry> commands();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::span<const std::string_view> recorder_events();

// OS layer: a private new folder under parent (made with its parents), the
// local date and time of now, the X display's name.
Result<std::filesystem::path> make_private_folder(const std::filesystem::path& parent, std::string_view prefix);
std::string local_recording_name();
// The same for a moment given in seconds since 1970.
std::string local_recording_name_at(std::int64_t unix_seconds);
std::string x_display_name();

}  // namespace venno
