#include "modules/productivity/recorder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <stop_token>
#include <thread>

#include <sys/stat.h>

#include "kernel/args.h"
#include "kernel/events.h"
#include "kernel/files.h"
#include "kernel/guarded.h"
#include "kernel/partial_output.h"
#include "kernel/paths.h"
#include "kernel/random_id.h"
#include "kernel/process.h"
#include "kernel/threads.h"
#include "kernel/unicode.h"
#include "modules/productivity/media_optimize.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kNotRecording = "No se está grabando";
constexpr std::string_view kNoFfmpeg = "FFmpeg no disponible";
constexpr std::string_view kChooseWindow = "Elige una ventana";

// A title as the panel offers it, and as its choice is matched: cut to 255
// UTF-16 units, what the window list of the desktop it was made for holds.
std::string_view offered_title(const RecordableWindow& window) { return utf16_prefix(window.title, 255); }

// A run counts as started once FFmpeg reports its first progress block; one
// that ends before, or within its first second, failed to record. One still
// silent after the limit counts as recording. On a busy machine FFmpeg can
// take well over twenty seconds to open its inputs, and taking it for
// recording then would answer a failure as a start.
constexpr auto kFirstSecond = std::chrono::seconds(1);
constexpr auto kStartLimit = std::chrono::seconds(60);
// A stop asks with "q", then SIGINT, then ends the group.
constexpr auto kQuitWait = std::chrono::seconds(5);
constexpr auto kInterruptWait = std::chrono::seconds(2);

// ---- one FFmpeg run ----------------------------------------------------------

struct CaptureRun {
    std::unique_ptr<ChildProcess> child;
    ProcessId pid = -1;
    std::mutex mutex;
    std::condition_variable changed;
    bool began = false;  // the first progress block arrived
    // Counted from here: capture begins as FFmpeg opens the screen, well
    // before its first report, which waits for the encoder's first output.
    Clock::time_point spawned_at;
    bool exited = false;    // the child has ended; its id is no longer signalled
    bool finished = false;  // its output is read to the end
    bool stopping = false;  // the recorder asked it to end
    bool watched = false;   // its watcher is past its last step
    std::string error_line;
    std::optional<int> exit_code;
    // Progress lines as they arrive, until the first block ends.
    bool on_line(std::string_view line) {
        if (!line.starts_with("progress=")) return true;
        std::lock_guard lock(mutex);
        began = true;
        changed.notify_all();
        return false;
    }
};

struct Session {
    std::shared_ptr<CaptureRun> run;  // none while paused
    RecOptions options;
    std::vector<std::string> input;          // FFmpeg's input arguments
    std::optional<RecordableWindow> window;  // the window recorded, as it was at start
    std::optional<std::string> mic_source;
    std::vector<fs::path> segments;
    fs::path folder;
    std::string encoder;
    Clock::time_point run_start;
    std::uint64_t finished_ms = 0;
};

std::uint64_t ms_since(Clock::time_point start) {
    const auto ms = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

RecorderState snapshot(const std::optional<Session>& session) {
    RecorderState state;
    if (!session) return state;
    state.encoder = session->encoder;
    state.elapsed_ms = session->finished_ms;
    if (session->run) {
        state.status = "recording";
        state.elapsed_ms += ms_since(session->run_start);
    } else {
        state.status = "paused";
    }
    return state;
}

void emit_state(const RecorderState& state) { emit_json("recorder://state", to_json_value(state)); }

// Ends a run within bounds and waits until its output is read to the end.
void stop_run(CaptureRun& run) {
    {
        std::lock_guard lock(run.mutex);
        run.stopping = true;
    }
    (void)run.child->write_stdin("q\n");
    run.child->close_stdin();
    std::unique_lock lock(run.mutex);
    const auto finished = [&run] { return run.finished; };
    if (run.changed.wait_for(lock, kQuitWait, finished)) return;
    if (!run.exited) interrupt_process_group(run.pid);
    if (run.changed.wait_for(lock, kInterruptWait, finished)) return;
    if (!run.exited) kill_process_group(run.pid);
    run.changed.wait(lock, finished);
}

// Starts FFmpeg on one segment, with `watch` starting the thread that waits
// for its end, and waits until it records, or answers why it could not (its
// last error line).
Result<std::shared_ptr<CaptureRun>> start_run(const fs::path& ffmpeg, const Session& session, const fs::path& segment,
                                              const std::function<void(std::shared_ptr<CaptureRun>)>& watch) {
    ProcessOptions options;
    options.argv = {ffmpeg.string()};
    for (auto& a :
         capture_args(session.input, session.options, session.mic_source, session.encoder, ffmpeg_file_arg(segment)))
        options.argv.push_back(std::move(a));
    options.stdin_pipe = true;
    options.limit = kNoTimeLimit;
    options.stderr_cap = 64 * 1024;
    auto run = std::make_shared<CaptureRun>();
    options.stdout_cap = 4096;  // progress lines are short
    options.on_stdout_line = [raw = run.get()](std::string_view line) { return raw->on_line(line); };
    const auto spawned = Clock::now();
    run->spawned_at = spawned;
    run->child = VENNO_TRY(ChildProcess::start(std::move(options)));
    run->pid = run->child->pid();
    try {
        watch(run);
    } catch (const std::system_error& e) {
        run->child.reset();  // ends the group and reaps it
        remove_quietly(segment);
        return fail(e.what());
    }

    std::unique_lock lock(run->mutex);
    run->changed.wait_until(lock, spawned + kStartLimit, [&] { return run->began || run->finished; });
    if (run->began && !run->finished)
        run->changed.wait_until(lock, spawned + kFirstSecond, [&] { return run->finished; });
    if (run->finished) {
        std::string text = run->error_line;
        if (text.empty())
            text = "FFmpeg terminó sin grabar (código " +
                   (run->exit_code ? std::to_string(*run->exit_code) : std::string("?")) + ")";
        lock.unlock();
        remove_quietly(segment);
        return fail(std::move(text));
    }
    // Still silent after the limit: it runs, so it counts as recording.
    return run;
}

bool encodes_test_frame(const fs::path& ffmpeg, std::string_view encoder) {
    ProcessOptions options;
    options.argv = {ffmpeg.string(),
                    "-hide_banner",
                    "-loglevel",
                    "error",
                    "-f",
                    "lavfi",
                    "-i",
                    "color=c=black:s=256x144:d=1",
                    "-frames:v",
                    "1",
                    "-c:v",
                    std::string(encoder),
                    "-f",
                    "null",
                    "-"};
    options.limit = std::chrono::seconds(30);
    auto outcome = run_process(std::move(options));
    return outcome && outcome->exit_code == 0;
}

// The first hardware encoder FFmpeg lists that also encodes a frame here (a
// listed one may lack its driver), else libx264.
std::string choose_encoder(const fs::path& ffmpeg) {
    ProcessOptions options;
    options.argv = {ffmpeg.string(), "-hide_banner", "-encoders"};
    options.limit = std::chrono::seconds(30);
    auto listing = run_process(std::move(options));
    if (!listing) return "libx264";
    for (auto encoder : kHardwareEncoders)
        if (listing->out.find(encoder) != std::string::npos && encodes_test_frame(ffmpeg, encoder))
            return std::string(encoder);
    return "libx264";
}

// The server's source for a microphone the panel names by its description.
std::string microphone_source(const std::string& mic, std::span<const Microphone> microphones) {
    for (const auto& m : microphones)
        if (m.description == mic) return m.name;
    return mic;
}

fs::path sessions_folder() { return work_cache_dir() / "recorder"; }

// Each recording's folder is named after the run that made it, so the next
// run tells a killed run's recordings from its own.
std::string session_folder_prefix() { return "rec-" + this_run_id() + "-"; }

// What a recording's folder keeps of its options, for a join after a kill.
constexpr std::string_view kSessionFile = "session.json";

void keep_session_options(const fs::path& folder, const RecOptions& options) {
    json kept{{"format", options.format}};
    if (options.out_dir) kept["outDir"] = *options.out_dir;
    // Without it a recovered video goes to the default folder as MP4.
    (void)write_file_atomic(folder / kSessionFile, kept.dump());
}

RecOptions kept_session_options(const fs::path& folder) {
    RecOptions options;
    options.format = "mp4";
    auto text = read_whole_file(folder / kSessionFile, 64 * 1024);
    if (!text) return options;
    const json kept = parse_outside_json_or_discarded(*text);
    if (!kept.is_object()) return options;
    if (auto format = kept.find("format"); format != kept.end() && format->is_string()) options.format = *format;
    if (auto dir = kept.find("outDir"); dir != kept.end() && dir->is_string()) options.out_dir = *dir;
    return options;
}

fs::path output_folder(const RecOptions& options) {
    if (options.out_dir && !options.out_dir->empty()) return fs::path(*options.out_dir);
    auto videos = videos_dir();
    if (videos.empty()) {
        std::error_code ec;
        videos = fs::temp_directory_path(ec);
    }
    return videos / "Venno Recorder";
}

constexpr std::string_view kJoinFailed = "No se pudo generar el vídeo final";

// Joins the segments, without re-encoding, into a new file named `name` in
// the options' output folder. The file grows hidden and takes its name only
// once FFmpeg has ended well; a file of that name is never replaced (the new
// one is numbered). `keep_running` false ends the join.
Result<fs::path> join_segments(const fs::path& ffmpeg, const fs::path& session_folder,
                               std::span<const fs::path> segments, const RecOptions& options, const std::string& name,
                               std::function<bool()> keep_running = {}) {
    const auto folder = output_folder(options);
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string ext = options.format == "mkv" ? "mkv" : "mp4";
    const auto list = session_folder / "list.txt";
    VENNO_TRY(write_file_atomic(list, concat_list(segments)));
    auto output = VENNO_TRY(PartialOutput::create(folder, ext));
    ProcessOptions join;
    join.argv = {ffmpeg.string(),       "-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i",
                 ffmpeg_file_arg(list), "-c",           "copy"};
    if (ext == "mp4") join.argv.insert(join.argv.end(), {"-movflags", "+faststart"});
    join.argv.push_back(ffmpeg_file_arg(output.path()));
    join.limit = std::chrono::hours(2);
    join.keep_running = std::move(keep_running);
    auto joined = VENNO_TRY(run_process(std::move(join)));
    // The segments stay in the session folder for another try.
    if (joined.stopped || joined.exit_code != 0) return fail(std::string(kJoinFailed));
    return output.finish(name + "." + ext);
}

// Whether FFmpeg reads every segment of the list join_segments wrote: when
// it does, a failed join failed on the output's side (a full disk, a folder
// gone), and the recording can still be joined later.
bool segments_readable(const fs::path& ffmpeg, const fs::path& session_folder) {
    ProcessOptions read;
    read.argv = {ffmpeg.string(),
                 "-hide_banner",
                 "-loglevel",
                 "error",
                 "-f",
                 "concat",
                 "-safe",
                 "0",
                 "-i",
                 ffmpeg_file_arg(session_folder / "list.txt"),
                 "-c",
                 "copy",
                 "-f",
                 "null",
                 "-"};
    read.limit = std::chrono::hours(2);
    auto outcome = run_process(std::move(read));
    return outcome && outcome->exit_code == 0;
}

Result<RecorderState> finalize_recording(Session session) {
    if (session.run) {
        // Counted up to the request to end: FFmpeg's own finishing adds no frames.
        session.finished_ms += ms_since(session.run_start);
        stop_run(*session.run);
        session.run.reset();
    }
    const auto ffmpeg = find_ffmpeg();
    if (!ffmpeg) return fail(std::string(kNoFfmpeg));
    std::vector<fs::path> present;
    std::error_code ec;
    for (const auto& segment : session.segments)
        if (fs::exists(segment, ec)) present.push_back(segment);
    const auto output =
        VENNO_TRY(join_segments(*ffmpeg, session.folder, present, session.options, local_recording_name()));
    fs::remove_all(session.folder, ec);
    RecorderState state;
    state.elapsed_ms = session.finished_ms;
    state.output = utf8_lossy(output.string());
    state.encoder = session.encoder;
    emit_state(state);
    return state;
}

// The segments a recording's folder holds, in recording order ("seg0.mkv",
// "seg1.mkv", ...), without the empty ones.
std::vector<fs::path> recorded_segments(const fs::path& folder) {
    std::vector<std::pair<unsigned long, fs::path>> numbered;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("seg") || !name.ends_with(".mkv")) continue;
        const std::string digits = name.substr(3, name.size() - 7);
        if (digits.empty() || digits.size() > 6 ||
            !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::error_code size_ec;
        if (!it->is_regular_file(size_ec) || it->file_size(size_ec) == 0 || size_ec) continue;
        numbered.emplace_back(std::stoul(digits), it->path());
    }
    std::ranges::sort(numbered);
    std::vector<fs::path> segments;
    for (auto& [n, path] : numbered) segments.push_back(std::move(path));
    return segments;
}

// The local time a file was last written, as a recording is named.
std::string recording_name_of(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return local_recording_name();
    return local_recording_name_at(st.st_mtime);
}

}  // namespace

Result<RecOptions> read_rec_options(const json& value) {
    auto fields = VENNO_TRY(Fields::of(value));
    RecOptions o;
    o.target = VENNO_TRY(fields.required("target", read_text));
    o.window_title = VENNO_TRY(fields.optional("windowTitle", read_text, std::string()));
    if (const json* region = fields.find("region"); region != nullptr && !region->is_null()) {
        if (!region->is_array())
            return fail("invalid type: " + describe_json_value(*region) + ", expected an array of length 4");
        if (region->size() != 4)
            return fail("invalid length " + std::to_string(region->size()) + ", expected an array of length 4");
        std::vector<std::int32_t> r;
        for (const auto& n : *region) r.push_back(VENNO_TRY(read_i32(n)));
        o.region = std::move(r);
    }
    o.fps = VENNO_TRY(fields.required("fps", read_u32));
    o.quality = VENNO_TRY(fields.required("quality", read_text));
    o.format = VENNO_TRY(fields.required("format", read_text));
    o.out_dir = VENNO_TRY(fields.maybe("outDir", read_text));
    o.mic = VENNO_TRY(fields.maybe("mic", read_text));
    return o;
}

json to_json_value(const RecoveredRecordings& recovered) {
    return json{{"saved", recovered.saved}, {"lost", recovered.lost}};
}

json to_json_value(const RecorderState& state) {
    return json{{"status", state.status},
                {"elapsedMs", state.elapsed_ms},
                {"output", state.output},
                {"encoder", state.encoder}};
}

int clamp_fps(std::uint32_t fps) { return static_cast<int>(std::clamp<std::uint32_t>(fps, 5, 60)); }

int quality_value(std::string_view quality) {
    if (quality == "low") return 30;
    if (quality == "high") return 19;
    return 24;
}

std::int32_t even_towards_zero(std::int32_t n) { return n - n % 2; }

Result<std::vector<std::string>> capture_input_args(const RecOptions& options, std::string_view display,
                                                    std::span<const RecordableWindow> windows) {
    const auto rectangle = [&](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        return std::vector<std::string>{
            "-grab_x",     std::to_string(x),
            "-grab_y",     std::to_string(y),
            "-video_size", std::to_string(even_towards_zero(w)) + "x" + std::to_string(even_towards_zero(h)),
            "-i",          std::string(display)};
    };
    if (options.target == "window") {
        if (options.window_title.empty()) return fail(std::string(kChooseWindow));
        if (const auto* w = offered_window(options.window_title, windows)) return window_input_args(*w, display);
        return fail(std::string(kChooseWindow));
    }
    if (options.target == "region") {
        if (!options.region || options.region->size() != 4) return fail("Falta la región");
        const auto& r = *options.region;
        return rectangle(r[0], r[1], r[2], r[3]);
    }
    return std::vector<std::string>{"-i", std::string(display)};
}

const RecordableWindow* offered_window(std::string_view title, std::span<const RecordableWindow> windows) {
    for (const auto& w : windows)
        if (offered_title(w) == title) return &w;
    return nullptr;
}

std::vector<std::string> window_input_args(const RecordableWindow& window, std::string_view display) {
    return {"-window_id",
            std::to_string(window.id),
            "-grab_x",
            std::to_string(window.inset_x),
            "-grab_y",
            std::to_string(window.inset_y),
            "-video_size",
            std::to_string(even_towards_zero(window.width)) + "x" + std::to_string(even_towards_zero(window.height)),
            "-i",
            std::string(display)};
}

std::vector<std::string> capture_args(const std::vector<std::string>& input, const RecOptions& options,
                                      const std::optional<std::string>& mic_source, std::string_view encoder,
                                      const std::string& segment) {
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error",      "-y",
                                  "-f",           "x11grab",   "-framerate", std::to_string(clamp_fps(options.fps)),
                                  "-draw_mouse",  "1"};
    args.insert(args.end(), input.begin(), input.end());
    if (mic_source) args.insert(args.end(), {"-f", "pulse", "-i", *mic_source});
    const auto c = std::to_string(quality_value(options.quality));
    if (encoder == "h264_nvenc") {
        args.insert(args.end(), {"-c:v", "h264_nvenc", "-preset", "p4", "-cq", c});
    } else if (encoder == "libx264") {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-crf", c});
    } else {
        args.insert(args.end(), {"-c:v", std::string(encoder), "-q:v", c});
    }
    args.insert(args.end(), {"-pix_fmt", "yuv420p", "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
    if (mic_source) args.insert(args.end(), {"-c:a", "aac", "-b:a", "160k"});
    // What is captured reaches the disk within about a second, in whole
    // clusters: a program killed mid-recording leaves a segment that joins.
    args.insert(args.end(), {"-flush_packets", "1", "-cluster_time_limit", "1000"});
    // Progress on stdout tells when capture has begun.
    args.insert(args.end(), {"-progress", "pipe:1", "-nostats", segment});
    return args;
}

std::vector<std::string> window_titles(std::span<const RecordableWindow> windows) {
    std::vector<std::string> out;
    for (const auto& w : windows) {
        std::string title(offered_title(w));
        if (title.empty()) continue;
        if (!out.empty() && out.back() == title) continue;
        out.push_back(std::move(title));
    }
    return out;
}

std::string recording_name(int year, int month, int day, int hour, int minute, int second) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d.%02d", year, month, day, hour, minute, second);
    return "Grabación " + std::string(text);
}

std::string concat_list(std::span<const fs::path> segments) {
    std::string out;
    for (const auto& segment : segments) {
        std::string path = utf8_lossy(segment.string());
        std::string quoted;
        for (char c : path) {
            if (c == '\'') {
                quoted += "'\\''";
            } else {
                quoted += c;
            }
        }
        out += "file '" + quoted + "'\n";
    }
    return out;
}

std::string last_error_line(std::string_view err) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= err.size()) {
        auto nl = err.find('\n', start);
        auto line = trim_unicode(err.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (!line.empty()) last = line;
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return std::string(last);
}

// ---- the service -------------------------------------------------------------

struct RecorderService::Impl {
    RecorderDesktop desktop;
    std::mutex mutex;  // the session; held while a run starts or stops
    std::optional<Session> session;
    // One watcher per run, joined once past its last step or when the service goes.
    struct Watcher {
        std::shared_ptr<CaptureRun> run;
        std::thread thread;
    };
    std::mutex watchers_mutex;
    std::vector<Watcher> watchers;
    // What the joins of killed runs' recordings gave, until the panel
    // dismisses it; and the thread that joins them.
    Guarded<RecoveredRecordings> recovered;
    std::jthread recovery;

    // A killed run's recording joined as a stop would, or removed when its
    // segments cannot be read; kept for a later start when FFmpeg is
    // missing, the output cannot be written or the program ends meanwhile.
    void recover_folder(const fs::path& folder, RecoveredRecordings& told, const std::stop_token& stop) {
        std::error_code ec;
        auto segments = recorded_segments(folder);
        if (segments.empty()) {
            fs::remove_all(folder, ec);  // nothing was recorded
            return;
        }
        const auto ffmpeg = find_ffmpeg();
        if (!ffmpeg) return;
        const auto options = kept_session_options(folder);
        const auto name = recording_name_of(segments.back());
        const auto keep_running = [&stop] { return !stop.stop_requested(); };
        auto joined = join_segments(*ffmpeg, folder, segments, options, name, keep_running);
        // Only the segment being written when the program died can be cut
        // short beyond reading; the others ended at a pause.
        if (!joined && segments.size() > 1 && !stop.stop_requested()) {
            segments.pop_back();
            joined = join_segments(*ffmpeg, folder, segments, options, name, keep_running);
        }
        if (stop.stop_requested()) return;
        if (joined) {
            told.saved.push_back(utf8_lossy(joined->string()));
        } else if (joined.error() == kJoinFailed && !segments_readable(*ffmpeg, folder)) {
            ++told.lost;
        } else {
            return;
        }
        fs::remove_all(folder, ec);
    }

    void recover(const std::stop_token& stop) {
        name_current_thread("venno-rec-recover");
        const auto ours = session_folder_prefix();
        std::vector<fs::path> left;
        std::error_code ec;
        for (fs::directory_iterator it(sessions_folder(), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code kind_ec;
            if (name.starts_with("rec-") && !name.starts_with(ours) && it->is_directory(kind_ec))
                left.push_back(it->path());
        }
        RecoveredRecordings told;
        for (const auto& folder : left) {
            if (stop.stop_requested()) return;
            recover_folder(folder, told, stop);
        }
        if (told.saved.empty() && told.lost == 0) return;
        const auto now = recovered.with_locked([&](RecoveredRecordings& held) {
            held.saved.insert(held.saved.end(), told.saved.begin(), told.saved.end());
            held.lost += told.lost;
            return held;
        });
        emit_json("recorder://recovered", to_json_value(now));
    }

    std::vector<RecordableWindow> windows() const {
        return desktop.windows ? desktop.windows() : std::vector<RecordableWindow>{};
    }
    std::vector<Microphone> microphones() const {
        return desktop.microphones ? desktop.microphones() : std::vector<Microphone>{};
    }

    // A run that ends by itself (the window closed, the device went away)
    // leaves the session paused, and the panel is told.
    void on_run_ended(const std::shared_ptr<CaptureRun>& run) {
        {
            std::lock_guard lock(run->mutex);
            if (run->stopping) return;
        }
        std::lock_guard lock(mutex);
        if (!session || session->run != run) return;
        session->finished_ms += ms_since(session->run_start);
        session->run.reset();
        emit_state(snapshot(session));
    }

    void watch(const std::shared_ptr<CaptureRun>& run) {
        auto outcome = run->child->wait([&run] {
            std::lock_guard lock(run->mutex);
            run->exited = true;
        });
        {
            std::lock_guard lock(run->mutex);
            run->finished = true;
            run->error_line = last_error_line(outcome.err);
            run->exit_code = outcome.exit_code;
            run->changed.notify_all();
        }
        on_run_ended(run);
        std::lock_guard lock(run->mutex);
        run->watched = true;
    }

    // Starts the run's watcher, first joining those whose runs are over.
    void start_watcher(std::shared_ptr<CaptureRun> run) {
        std::lock_guard lock(watchers_mutex);
        std::erase_if(watchers, [](Watcher& w) {
            {
                std::lock_guard run_lock(w.run->mutex);
                if (!w.run->watched) return false;
            }
            w.thread.join();
            return true;
        });
        watchers.reserve(watchers.size() + 1);
        std::thread thread([this, run] { watch(run); });
        watchers.push_back({std::move(run), std::move(thread)});
    }

    Result<std::shared_ptr<CaptureRun>> run_segment(const fs::path& ffmpeg, const Session& s, const fs::path& segment) {
        return start_run(ffmpeg, s, segment,
                         [this](std::shared_ptr<CaptureRun> run) { start_watcher(std::move(run)); });
    }
};

RecorderService::RecorderService(RecorderDesktop desktop) : impl_(std::make_unique<Impl>()) {
    impl_->desktop = std::move(desktop);
}

RecorderService::~RecorderService() {
    // A join under way ends; its recording waits for the next start.
    impl_->recovery = {};
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->session && impl_->session->run) stop_run(*impl_->session->run);
        impl_->session.reset();
    }
    // Every run has ended now (stopped, or over by itself), so each join is prompt.
    std::lock_guard lock(impl_->watchers_mutex);
    for (auto& w : impl_->watchers) w.thread.join();
}

Result<RecorderState> RecorderService::start(const RecOptions& options) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->session) return fail("Ya hay una grabación en curso");
    const auto ffmpeg = find_ffmpeg();
    if (!ffmpeg) return fail("La grabadora necesita FFmpeg (no se encontró en el PATH)");
    Session session;
    session.encoder = choose_encoder(*ffmpeg);
    session.options = options;
    const auto windows = options.target == "window" ? impl_->windows() : std::vector<RecordableWindow>{};
    session.input = VENNO_TRY(capture_input_args(options, x_display_name(), windows));
    if (options.target == "window") session.window = *offered_window(options.window_title, windows);
    if (options.mic && !options.mic->empty())
        session.mic_source = microphone_source(*options.mic, impl_->microphones());
    // A private folder per recording: a stop still joining never shares one
    // with the next start.
    session.folder = VENNO_TRY(make_private_folder(sessions_folder(), session_folder_prefix()));
    keep_session_options(session.folder, options);
    const auto segment = session.folder / "seg0.mkv";
    auto run = impl_->run_segment(*ffmpeg, session, segment);
    if (!run) {
        std::error_code ec;
        fs::remove_all(session.folder, ec);
        return fail(run.error());
    }
    session.run = *run;
    session.run_start = session.run->spawned_at;
    session.segments.push_back(segment);
    impl_->session = std::move(session);
    auto state = snapshot(impl_->session);
    emit_state(state);
    return state;
}

Result<RecorderState> RecorderService::pause() {
    std::lock_guard lock(impl_->mutex);
    auto& session = impl_->session;
    if (!session) return fail(std::string(kNotRecording));
    if (auto run = std::move(session->run)) {
        session->finished_ms += ms_since(session->run_start);
        stop_run(*run);
    }
    auto state = snapshot(session);
    emit_state(state);
    return state;
}

Result<RecorderState> RecorderService::resume() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->session) return fail(std::string(kNotRecording));
    auto& session = *impl_->session;
    if (!session.run) {
        const auto ffmpeg = find_ffmpeg();
        if (!ffmpeg) return fail(std::string(kNoFfmpeg));
        if (session.window) {
            // Which part of the window is on the screen may have changed
            // while paused. The size stays: the segments are joined as they
            // are, so they must all have the first one's.
            const auto windows = impl_->windows();
            auto now = std::ranges::find(windows, session.window->id, &RecordableWindow::id);
            if (now == windows.end()) return fail(std::string(kChooseWindow));
            RecordableWindow window = *now;
            window.width = session.window->width;
            window.height = session.window->height;
            session.input = window_input_args(window, x_display_name());
        }
        const auto segment = session.folder / ("seg" + std::to_string(session.segments.size()) + ".mkv");
        auto run = VENNO_TRY(impl_->run_segment(*ffmpeg, session, segment));
        session.run_start = run->spawned_at;
        session.run = std::move(run);
        session.segments.push_back(segment);
    }
    auto state = snapshot(impl_->session);
    emit_state(state);
    return state;
}

Result<RecorderState> RecorderService::stop() {
    std::optional<Session> session;
    {
        std::lock_guard lock(impl_->mutex);
        session = std::move(impl_->session);
        impl_->session.reset();
    }
    if (!session) return fail(std::string(kNotRecording));
    return await_blocking([s = std::move(*session)]() mutable { return finalize_recording(std::move(s)); });
}

RecorderState RecorderService::state() {
    std::lock_guard lock(impl_->mutex);
    return snapshot(impl_->session);
}

void RecorderService::recover_interrupted() {
    if (impl_->recovery.joinable()) return;
    try {
        impl_->recovery = std::jthread([impl = impl_.get()](std::stop_token stop) { impl->recover(stop); });
    } catch (const std::system_error&) {
        // Without a thread the recordings wait for the next start.
    }
}

RecoveredRecordings RecorderService::recovered() const { return impl_->recovered.snapshot(); }

void RecorderService::dismiss_recovered() { impl_->recovered.set({}); }

// Start, pause, resume and stop wait on FFmpeg, and the state waits for
// them; the lists wait on the sound and display servers: all run as tasks,
// so the main loop never does.
std::vector<CommandEntry> RecorderService::commands() {
    const auto answer = [](Result<RecorderState> state) -> Result<json> {
        return to_json_value(VENNO_TRY(std::move(state)));
    };
    return {
        {"recorder_start", CommandMode::Async,
         [this, answer](const CommandCall& call) -> Result<json> {
             auto options = VENNO_TRY(call.args.record("options", read_rec_options));
             return answer(start(options));
         }},
        {"recorder_pause", CommandMode::Async, [this, answer](const CommandCall&) { return answer(pause()); }},
        {"recorder_resume", CommandMode::Async, [this, answer](const CommandCall&) { return answer(resume()); }},
        {"recorder_stop", CommandMode::Async, [this, answer](const CommandCall&) { return answer(stop()); }},
        {"recorder_state", CommandMode::Async,
         [this](const CommandCall&) -> Result<json> { return to_json_value(state()); }},
        {"recorder_mics", CommandMode::Async,
         [this](const CommandCall&) -> Result<json> {
             auto mics = await_blocking([this] { return impl_->microphones(); }, std::vector<Microphone>{});
             json out = json::array();
             for (const auto& m : mics) out.push_back(m.description);
             return out;
         }},
        {"recorder_windows", CommandMode::Async,
         [this](const CommandCall&) -> Result<json> { return json(window_titles(impl_->windows())); }},
        // Where a recording goes when no folder is chosen, for the panel to
        // name: the videos folder's own name differs by language.
        {"recorder_folder", CommandMode::Async,
         [](const CommandCall&) -> Result<json> { return json(utf8_lossy(output_folder(RecOptions{}).string())); }},
        {"recorder_recovered", CommandMode::Async,
         [this](const CommandCall&) -> Result<json> { return to_json_value(recovered()); }},
        {"recorder_recovered_dismiss", CommandMode::Async,
         [this](const CommandCall&) -> Result<json> {
             dismiss_recovered();
             return json(nullptr);
         }},
    };
}

std::span<const std::string_view> recorder_events() {
    static constexpr std::string_view kEvents[] = {
        "recorder://state",
        "recorder://recovered",
    };
    return kEvents;
}

}  // namespace venno
