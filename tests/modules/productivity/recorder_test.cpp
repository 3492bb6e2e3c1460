/*
 * Checks the screen recorder. Pure decisions come first: frame rate and quality mapping, capture
 * input for screen, region and window, the full FFmpeg command, file names, the concat list,
 * folded window titles and option reading. Then each RecorderTest drives its own RecorderService
 * through its commands, with the real FFmpeg on the program's X display and a PulseAudio source,
 * or with FakePrograms scripts that force slow, failing or unresponsive FFmpeg runs. A recording's
 * private folder under app_cache_dir()/"recorder" is found by comparing the folder list before and
 * after a start. Segment files in that folder show when capture has begun. Recovery tests plant
 * folders named for other runs and check which recordings are joined, kept or dropped. The last
 * tests create X windows to check window capture and the window list.
 */
#include "modules/productivity/recorder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

#include "kernel/paths.h"
#include "kernel/process.h"
#include "kernel/random_id.h"
#include "lib/setup.h"
#include "support/call.h"
#include "support/event_recorder.h"
#include "support/scoped_env.h"
#include "support/scratch.h"

// Last: Xlib's macros clash with names in other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace venno {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::call_command;
using testing::EventRecorder;
using testing::FakePrograms;
using testing::ScratchDir;

using Args = std::vector<std::string>;

// These defaults are a full-screen target at 30 fps, medium quality and mp4.
RecOptions options(std::string target = "screen") {
    RecOptions o;
    o.target = std::move(target);
    o.fps = 30;
    o.quality = "medium";
    o.format = "mp4";
    return o;
}

// A small region keeps FFmpeg light, so it stops within its bounds even on
// a loaded machine.
json options_json(const fs::path& out_dir, json extra = json::object()) {
    // `extra` is merged over these defaults with update, so a key given there replaces the default
    // one. The result is wrapped under "options", as the start command takes it.
    json o{{"target", "region"}, {"region", {16, 16, 320, 240}}, {"fps", 10}, {"quality", "low"},
           {"format", "mp4"},    {"outDir", out_dir.string()}};
    o.update(extra);
    return json{{"options", o}};
}

// With csv=p=0, each value or stream prints on its own line. The output is returned without
// checking the exit code, and an empty string means the process could not run.
std::string probe(const fs::path& file, const char* entries, const char* streams = nullptr) {
    ProcessOptions p;
    p.argv = {"ffprobe", "-v", "error"};
    if (streams) p.argv.insert(p.argv.end(), {"-select_streams", streams});
    p.argv.insert(p.argv.end(), {"-show_entries", entries, "-of", "csv=p=0", file.string()});
    p.limit = 60s;
    auto outcome = run_process(std::move(p));
    return outcome ? outcome->out : "";
}

// Real recording time has to pass for FFmpeg to have frames to write.
// The recording's private folder: the one under the sessions folder that was
// not there before it started.
fs::path new_session_folder(const std::vector<fs::path>& before) {
    // The error_code form turns a missing sessions folder into an empty result instead of an
    // exception. The function returns the first entry not in `before`, or an empty path when there
    // is none.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(app_cache_dir() / "recorder", ec))
        if (std::ranges::find(before, entry.path()) == before.end()) return entry.path();
    return {};
}

std::vector<fs::path> session_folders() {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(app_cache_dir() / "recorder", ec)) found.push_back(entry.path());
    return found;
}

// Lets a run capture for `ms` once FFmpeg has created its segment, which it
// does after opening the screen: a loaded machine may take seconds to start
// it, and that wait holds no frames.
void record_for(const std::vector<fs::path>& before, int segment, std::chrono::milliseconds ms) {
    // The wait for the segment is bounded at 60 s. After that the sleep still happens and the test
    // fails on its own checks.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        std::error_code ec;
        const auto folder = new_session_folder(before);
        // Segments are numbered from 0, one for each recording run between pauses, so the caller
        // passes the run's index.
        const auto file = folder / ("seg" + std::to_string(segment) + ".mkv");
        if (!folder.empty() && fs::exists(file, ec)) break;
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(ms);
}

// Each test has a recorder of its own, with the program's desktop.
class RecorderTest : public ::testing::Test {
protected:
    // Goes to this fixture's own service rather than the shared command table. The default limit
    // is 10 s.
    testing::Answer call(const std::string& name, json args = json::object(), std::chrono::milliseconds limit = 10s) {
        return call_command(commands, name, std::move(args), limit);
    }
    void TearDown() override {
        // Nothing may outlive a test.
        if (service.state().status != "idle") (void)service.stop();
    }

    // `commands` is read from `service`, so `service` must stay declared first and be built first.
    RecorderService service{program_recorder_desktop()};
    const std::vector<CommandEntry> commands = service.commands();
};

// ---- the decisions ---------------------------------------------------------------

TEST(RecorderPlan, CaptureArguments) {
    // The frame rate is clamped to 5..60, with 0 counting as too low.
    const std::pair<std::uint32_t, int> fps[] = {{0, 5}, {4, 5}, {30, 30}, {120, 60}};
    for (auto [given, used] : fps) EXPECT_EQ(clamp_fps(given), used) << given;
    // Matching is case-sensitive: "HIGH", like an empty string, falls back to medium's CRF 24.
    const std::pair<const char*, int> qualities[] = {{"low", 30}, {"high", 19}, {"medium", 24}, {"", 24}, {"HIGH", 24}};
    for (auto [quality, c] : qualities) EXPECT_EQ(quality_value(quality), c) << quality;

    auto region = options("region");
    // Offsets pass through even when negative. Odd sizes are made even, 1281x721 becoming
    // 1280x720, as even_towards_zero does: -7 gives -6.
    region.region = std::vector<std::int32_t>{10, -20, 1281, 721};
    EXPECT_EQ(capture_input_args(region, ":5", {}).value(),
              (Args{"-grab_x", "10", "-grab_y", "-20", "-video_size", "1280x720", "-i", ":5"}));
    EXPECT_EQ(even_towards_zero(-7), -6);
    EXPECT_EQ(capture_input_args(options("region"), ":5", {}).error(), "Falta la región");
    EXPECT_EQ(capture_input_args(options("screen"), ":5", {}).value(), (Args{"-i", ":5"}));

    // The window by its id, over its part on the screen; a title longer
    // than the list holds is chosen by the cut title the list offered.
    const std::string long_title = std::string(254, 'x') + "😀 and more";
    // The ids appear in decimal in the arguments: 0x1e00007 is 31457287 and 0x2a00003 is 44040195.
    // The first window's 641x481 size becomes 640x480. Its grab offsets are 0, 0 despite its 100,
    // 50, while the second window's 30, 0 come from its last two values.
    const std::vector<RecordableWindow> windows = {{0x1e00007, "Editor", 100, 50, 641, 481},
                                                   {0x2a00003, long_title, 0, 0, 400, 300, 30, 0}};
    auto window = options("window");
    EXPECT_EQ(capture_input_args(window, ":5", windows).error(), "Elige una ventana");
    // An unknown title and the uncut long title are both refused. Only the cut title that
    // window_titles offers selects the long window.
    const std::pair<std::string, Args> choices[] = {
        {"Otra", {}},
        {"Editor", {"-window_id", "31457287", "-grab_x", "0", "-grab_y", "0", "-video_size", "640x480", "-i", ":5"}},
        {window_titles(windows).back(),
         {"-window_id", "44040195", "-grab_x", "30", "-grab_y", "0", "-video_size", "400x300", "-i", ":5"}},
        {long_title, {}},
    };
    for (const auto& [title, args] : choices) {
        window.window_title = title;
        const auto input = capture_input_args(window, ":5", windows);
        if (args.empty()) {
            EXPECT_EQ(input ? "" : input.error(), "Elige una ventana") << title;
        } else {
            EXPECT_EQ(input.value_or(Args{}), args) << title;
        }
    }

    auto high = options();
    high.quality = "high";
    // A microphone adds a pulse input and 160k AAC. -flush_packets and -cluster_time_limit 1000
    // make each segment reach the disk as it is written. Progress goes to stdout, and the segment
    // path comes last.
    EXPECT_EQ(capture_args({"-i", ":5"}, high, std::string("venno_mic"), "libx264", "SEG"),
              (Args{"-hide_banner",
                    "-loglevel",
                    "error",
                    "-y",
                    "-f",
                    "x11grab",
                    "-framerate",
                    "30",
                    "-draw_mouse",
                    "1",
                    "-i",
                    ":5",
                    "-f",
                    "pulse",
                    "-i",
                    "venno_mic",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "ultrafast",
                    "-crf",
                    "19",
                    "-pix_fmt",
                    "yuv420p",
                    "-vf",
                    "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                    "-c:a",
                    "aac",
                    "-b:a",
                    "160k",
                    "-flush_packets",
                    "1",
                    "-cluster_time_limit",
                    "1000",
                    "-progress",
                    "pipe:1",
                    "-nostats",
                    "SEG"}));
    // Without a microphone (nullopt), hardware encoders take their own options with the same
    // quality number: NVENC gets preset p4 with -cq 24, and QSV gets -q:v 24.
    const auto nvenc = capture_args({"-i", ":5"}, options(), std::nullopt, "h264_nvenc", "SEG");
    const Args nvenc_encoder{"-c:v", "h264_nvenc", "-preset", "p4", "-cq", "24"};
    EXPECT_NE(std::search(nvenc.begin(), nvenc.end(), nvenc_encoder.begin(), nvenc_encoder.end()), nvenc.end());
    const auto qsv = capture_args({"-i", ":5"}, options(), std::nullopt, "h264_qsv", "SEG");
    const Args qsv_encoder{"-c:v", "h264_qsv", "-q:v", "24"};
    EXPECT_NE(std::search(qsv.begin(), qsv.end(), qsv_encoder.begin(), qsv_encoder.end()), qsv.end());
}

TEST(RecorderPlan, NamesListsAndTitles) {
    // Month, day and time parts are zero-padded, and the time uses dots as separators.
    EXPECT_EQ(recording_name(2026, 3, 3, 9, 5, 7), "Grabación 2026-03-03 09.05.07");
    const std::vector<fs::path> segments = {"/tmp/rec/seg0.mkv", "/tmp/it's/seg1.mkv"};
    // Each segment becomes a "file '...'" line, and a quote inside a path is written as '\'' so
    // the quoted string can hold it.
    EXPECT_EQ(concat_list(segments), "file '/tmp/rec/seg0.mkv'\nfile '/tmp/it'\\''s/seg1.mkv'\n");
    // Blank lines and trailing spaces are skipped, giving the last line with text.
    EXPECT_EQ(last_error_line("a\nsecond line  \n\n"), "second line");

    std::string long_title;
    for (int i = 0; i < 300; ++i) long_title += i == 254 ? "😀" : "x";
    // Six windows give four titles. Adjacent duplicates fold (1 and 2 give one "A"), the empty
    // title is dropped, and the later non-adjacent "A" appears again.
    const std::vector<RecordableWindow> windows = {{1, "A"}, {2, "A"}, {3, "B"}, {4, ""}, {5, "A"}, {6, long_title}};
    const auto titles = window_titles(windows);
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(titles[0], "A");
    EXPECT_EQ(titles[1], "B");
    EXPECT_EQ(titles[2], "A");
    // 254 units, and the emoji would take two more than the 255 allowed.
    EXPECT_EQ(titles[3], std::string(254, 'x'));
}

TEST(RecorderPlan, OptionsAreReadByKey) {
    const auto read = read_rec_options(json{{"target", "region"},
                                            {"region", {0, 0, 640, 480}},
                                            {"fps", 24},
                                            {"quality", "high"},
                                            {"format", "mkv"},
                                            {"outDir", ""},
                                            {"mic", nullptr}});
    ASSERT_TRUE(read) << read.error();
    // outDir "" is kept as it is, and a null mic reads as no microphone.
    EXPECT_EQ(read->region, (std::vector<std::int32_t>{0, 0, 640, 480}));
    EXPECT_EQ(read->out_dir, "");
    EXPECT_EQ(read->mic, std::nullopt);
    // A region of three numbers together with an unknown quality makes the read fail.
    EXPECT_FALSE(read_rec_options(
        json{{"target", "region"}, {"region", {0, 0, 640}}, {"fps", 24}, {"quality", "x"}, {"format", "mp4"}}));
    // A missing key is named in the error; fps is the first one missing here.
    EXPECT_EQ(call_command("recorder_start", json{{"options", {{"target", "screen"}}}}).error,
              "invalid args `options` for command `recorder_start`: missing field `fps`");
}

// ---- the state table ---------------------------------------------------------------

TEST_F(RecorderTest, WithoutARecordingNothingIsSent) {
    EventRecorder events;
    // Pause, resume and stop all refuse while idle.
    for (const char* name : {"recorder_pause", "recorder_resume", "recorder_stop"})
        EXPECT_EQ(call(name).error, "No se está grabando") << name;
    EXPECT_EQ(call("recorder_state").value,
              (json{{"status", "idle"}, {"elapsedMs", 0}, {"output", ""}, {"encoder", ""}}));
    EXPECT_TRUE(events.payloads("recorder://state").empty());
    testing::ScopedEnv path("PATH", "/nonexistent");
    // A start without FFmpeg is refused before any state event is sent.
    EXPECT_EQ(call("recorder_start", options_json("/tmp")).error,
              "La grabadora necesita FFmpeg (no se encontró en el PATH)");
}

TEST_F(RecorderTest, PausesMakeSegmentsJoinedIntoOneFile) {
    ScratchDir out;
    EventRecorder events;
    const auto before = session_folders();
    auto started = call("recorder_start", options_json(out.path()), 120s);
    ASSERT_TRUE(started.ok) << started.error;
    EXPECT_EQ(started.value["status"], "recording");
    // No hardware encoder is used on this machine, so the software encoder is reported.
    EXPECT_EQ(started.value["encoder"], "libx264");
    EXPECT_EQ(call("recorder_start", options_json(out.path())).error, "Ya hay una grabación en curso");
    for (int run = 0; run < 2; ++run) {
        // Each run records on its own segment, waiting until FFmpeg has created segment `run`.
        record_for(before, run, 1500ms);
        auto paused = call("recorder_pause", json::object(), 60s);
        ASSERT_EQ(paused.value["status"], "paused") << paused.error;
        // Pausing again changes nothing.
        EXPECT_EQ(call("recorder_pause").value["elapsedMs"], paused.value["elapsedMs"]);
        // Resuming starts a new FFmpeg run, and with it the next segment.
        auto resumed = call("recorder_resume", json::object(), 120s);
        ASSERT_EQ(resumed.value["status"], "recording") << resumed.error;
    }
    record_for(before, 2, 1500ms);
    auto stopped = call("recorder_stop", json::object(), 180s);
    ASSERT_TRUE(stopped.ok) << stopped.error;
    EXPECT_EQ(stopped.value["status"], "idle");
    const fs::path file = stopped.value["output"].get<std::string>();
    // The joined file goes to outDir, named from the recording's start time and carrying the
    // requested format's extension.
    EXPECT_EQ(file.parent_path(), out.path());
    EXPECT_TRUE(file.filename().string().starts_with("Grabación ")) << file;
    EXPECT_EQ(file.extension(), ".mp4");
    EXPECT_EQ(call("recorder_state").value["status"], "idle");

    // elapsedMs counts only the recording time; paused time is left out.
    const auto elapsed = stopped.value["elapsedMs"].get<double>();
    const auto duration = std::stod(probe(file, "format=duration")) * 1000;
    EXPECT_GT(elapsed, 4000);
    // Three runs that each captured at least 1.5 s, joined. The count also
    // holds FFmpeg's start-up, so the file may be shorter, never longer.
    EXPECT_GT(duration, 3 * 1500 * 0.8) << "file " << duration << " ms, counted " << elapsed << " ms";
    // The counted time includes FFmpeg's start-up, so the file may run shorter than the count. It
    // may exceed the count by no more than 1 s.
    EXPECT_LT(duration, elapsed + 1000) << "file " << duration << " ms, counted " << elapsed << " ms";
    EXPECT_EQ(probe(file, "stream=codec_name", "v:0"), "h264\n");
    // start, pause, pause, resume, pause, pause, resume, stop
    EXPECT_EQ(events.payloads("recorder://state").size(), 8u);
    EXPECT_EQ(events.payloads("recorder://state").back(), stopped.value);
}

TEST_F(RecorderTest, AMicrophoneAddsSoundAndAnUnknownOneIsRefused) {
    ScratchDir out;
    // PulseAudio's null source, offered by its description.
    const auto mics = call("recorder_mics", json::object(), 60s);
    ASSERT_TRUE(mics.ok) << mics.error;
    ASSERT_FALSE(mics.value.empty());

    // The unknown source is refused and the service stays idle.
    auto unknown = call("recorder_start", options_json(out.path(), {{"mic", "no-such-microphone"}}), 120s);
    EXPECT_FALSE(unknown.ok);
    EXPECT_FALSE(unknown.error.empty());
    EXPECT_EQ(call("recorder_state").value["status"], "idle");

    const auto before = session_folders();
    // A listed microphone, passed as listed, adds an audio stream.
    auto started = call("recorder_start", options_json(out.path(), {{"mic", mics.value[0]}, {"format", "mkv"}}), 120s);
    ASSERT_TRUE(started.ok) << started.error;
    record_for(before, 0, 1000ms);
    auto stopped = call("recorder_stop", json::object(), 180s);
    ASSERT_TRUE(stopped.ok) << stopped.error;
    const fs::path file = stopped.value["output"].get<std::string>();
    EXPECT_EQ(file.extension(), ".mkv");
    EXPECT_EQ(probe(file, "stream=codec_type"), "video\naudio\n");
}

TEST_F(RecorderTest, AListedHardwareEncoderThatCannotEncodeIsPassedOver) {
    ScratchDir out;
    FakePrograms fakes;
    const auto real = find_on_path("/usr/bin/ffmpeg").value_or("ffmpeg").string();
    // The script lists h264_nvenc among the encoders but fails any call that uses it. Every other
    // call goes to the real FFmpeg.
    fakes.add("ffmpeg",
              "case \"$*\" in\n"
              "  *-encoders*) echo ' V....D h264_nvenc NVIDIA NVENC'; echo ' V....D libx264';;\n"
              "  *h264_nvenc*) echo 'Cannot load libcuda.so.1' >&2; exit 1;;\n"
              "  *) exec " +
                  real +
                  " \"$@\";;\n"
                  "esac\n");
    auto started = call("recorder_start", options_json(out.path()), 120s);
    ASSERT_TRUE(started.ok) << started.error;
    // The start tries the listed encoder, sees it fail and falls back to libx264.
    EXPECT_EQ(started.value["encoder"], "libx264");
    auto stopped = call("recorder_stop", json::object(), 180s);
    EXPECT_TRUE(stopped.ok) << stopped.error;
}

TEST_F(RecorderTest, AnFfmpegThatIgnoresQuitIsStoppedAndTheSegmentsKept) {
    ScratchDir out;
    FakePrograms fakes;
    // Reports progress once, then ignores "q" and SIGINT alike; cannot join.
    fakes.add("ffmpeg",
              "case \"$*\" in\n"
              "  *concat*) echo 'Invalid data found when processing input' >&2; exit 1;;\n"
              "  *-encoders*) exit 0;;\n"
              "esac\n"
              "trap '' INT\n"
              "echo out_time_us=0; echo progress=continue\n"
              "while :; do sleep 1; done\n");
    auto started = call("recorder_start", options_json(out.path()), 120s);
    ASSERT_TRUE(started.ok) << started.error;
    EventRecorder events;
    auto stopped = call("recorder_stop", json::object(), 120s);
    // The stop still returns the service to idle, and it sends no state event.
    EXPECT_EQ(stopped.error, "No se pudo generar el vídeo final");
    EXPECT_EQ(call("recorder_state").value["status"], "idle");
    EXPECT_TRUE(events.payloads("recorder://state").empty());
    // The reserved name is gone; the session folder with its list stays.
    EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST_F(RecorderTest, AnFfmpegThatEndsAtOnceAnswersItsError) {
    ScratchDir out;
    FakePrograms fakes;
    fakes.add("ffmpeg",
              "case \"$*\" in *-encoders*) exit 0;; esac\necho 'Cannot open display :99, error 1.' >&2\nexit 1\n");
    EventRecorder events;
    // The start answers with FFmpeg's last stderr line and stays idle, sending no state event.
    EXPECT_EQ(call("recorder_start", options_json(out.path()), 120s).error, "Cannot open display :99, error 1.");
    EXPECT_EQ(call("recorder_state").value["status"], "idle");
    EXPECT_TRUE(events.payloads("recorder://state").empty());
}

// A busy machine: FFmpeg takes half a minute to find it cannot open its
// input. The start waits for that answer rather than calling it recording.
TEST_F(RecorderTest, AnFfmpegSlowToFailStillAnswersItsError) {
    ScratchDir out;
    FakePrograms fakes;
    // The 30-second sleep stays within the start's 120 s limit, so the start can wait for the real
    // outcome.
    fakes.add("ffmpeg",
              "case \"$*\" in *-encoders*) exit 0;; esac\n"
              "sleep 30\necho 'no-such-microphone: No such entity' >&2\nexit 1\n");
    EXPECT_EQ(call("recorder_start", options_json(out.path()), 120s).error, "no-such-microphone: No such entity");
    EXPECT_EQ(call("recorder_state").value["status"], "idle");
}

TEST_F(RecorderTest, ALaterExitLeavesTheSessionPaused) {
    ScratchDir out;
    FakePrograms fakes;
    const auto gate = out.path() / "end-now";
    // The script reports progress, then exits with an error once the gate file appears.
    fakes.add("ffmpeg",
              "case \"$*\" in *-encoders*) exit 0;; esac\n"
              "echo out_time_us=0; echo progress=continue\n"
              "while [ ! -e '" +
                  gate.string() +
                  "' ]; do sleep 0.05; done\n"
                  "echo 'device lost' >&2; exit 1\n");
    EventRecorder events;
    ASSERT_TRUE(call("recorder_start", options_json(out.path()), 120s).ok);
    testing::write_file(gate, "");
    // The start sent the first state event, so this waits for the second one.
    const auto paused = events.wait_for("recorder://state", 60s, 1);
    ASSERT_TRUE(paused);
    // A capture that ends by itself leaves the session paused rather than idle.
    EXPECT_EQ((*paused)["status"], "paused");
    EXPECT_EQ(call("recorder_state").value["status"], "paused");
}

// The recorder going while FFmpeg records (the program ending): the run is
// asked to end and its watcher joined, so nothing is left running or unreaped.
TEST(RecorderService, GoingEndsTheRunningCaptureAndJoinsItsWatcher) {
    ScratchDir out;
    FakePrograms fakes;
    const auto pid_file = out.path() / "pid";
    // The script writes its pid, reports progress, then waits for one stdin line and exits 0.
    fakes.add("ffmpeg",
              "case \"$*\" in *-encoders*) exit 0;; esac\n"
              "echo $$ > '" +
                  pid_file.string() +
                  "'\n"
                  "echo out_time_us=0; echo progress=continue\n"
                  "read line; exit 0\n");
    auto service = std::make_unique<RecorderService>(program_recorder_desktop());
    auto started = call_command(service->commands(), "recorder_start", options_json(out.path()), 120s);
    ASSERT_TRUE(started.ok) << started.error;
    const pid_t pid = std::stoi(testing::read_file(pid_file));
    // Destroying the service must end this capture.
    service.reset();
    // kill with signal 0 succeeds for a zombie too, so failing here means the process has ended
    // and been reaped.
    EXPECT_NE(::kill(pid, 0), 0) << "FFmpeg " << pid << " is still there";
}

// ---- recordings a killed run left --------------------------------------------------------

// A segment as a capture writes one: Matroska, H.264, `seconds` long.
void make_segment(const fs::path& file, int seconds) {
    ProcessOptions p;
    // -cluster_time_limit 200 starts a new Matroska cluster every 200 ms.
    p.argv = {"ffmpeg",
              "-hide_banner",
              "-loglevel",
              "error",
              "-f",
              "lavfi",
              "-i",
              "testsrc=duration=" + std::to_string(seconds) + ":size=160x120:rate=10",
              "-c:v",
              "libx264",
              "-pix_fmt",
              "yuv420p",
              "-cluster_time_limit",
              "200",
              file.string()};
    p.limit = 60s;
    auto outcome = run_process(std::move(p));
    ASSERT_TRUE(outcome && outcome->exit_code == 0) << (outcome ? outcome->err : outcome.error());
}

// At the next start each recording of a killed run is joined as a stop
// would join it, into its own folder and format, and named for when it was
// recorded; one that cannot be joined is removed and counted; one with
// nothing recorded goes silently; this run's own are left alone.
TEST(RecorderRecovery, AKilledRunsRecordingsAreJoinedAtTheNextStart) {
    ScratchDir out;
    const auto sessions = app_cache_dir() / "recorder";
    // Session folders are named "rec-<run id>-<suffix>". A 32-character run id other than
    // this_run_id() marks a folder left by another run.
    const std::string other_run = "rec-" + std::string(32, 'a') + "-";
    const auto cut = sessions / (other_run + "Xy12ab");
    const auto broken = sessions / "rec-Q1w2e3";  // named as before runs were told apart
    const auto empty = sessions / (other_run + "Zz9999");
    const auto ours = sessions / ("rec-" + this_run_id() + "-Cc3333");
    for (const auto& folder : {cut, broken, empty, ours}) fs::create_directories(folder);
    // Only the cut recording has a session.json, which names its output format and folder.
    testing::write_file(cut / "session.json", json{{"format", "mkv"}, {"outDir", out.path().string()}}.dump());
    make_segment(cut / "seg0.mkv", 1);
    make_segment(cut / "seg1.mkv", 2);
    // The run being written when the program died is cut short.
    fs::resize_file(cut / "seg1.mkv", fs::file_size(cut / "seg1.mkv") * 6 / 10);
    testing::write_file(broken / "seg0.mkv", "not a video");
    testing::write_file(empty / "seg0.mkv", "");
    make_segment(ours / "seg0.mkv", 1);
    struct stat st {};
    ASSERT_EQ(::stat((cut / "seg1.mkv").c_str(), &st), 0);
    // The recovered video must be named for this time.
    const std::int64_t last_written = st.st_mtime;

    RecorderService service{program_recorder_desktop()};
    const auto commands = service.commands();
    EventRecorder events;
    service.recover_interrupted();
    const auto told = events.wait_for("recorder://recovered", 180s);
    ASSERT_TRUE(told);
    ASSERT_EQ((*told)["saved"].size(), 1u) << *told;
    // The broken folder, which cannot be joined, counts as lost. The empty one is removed without
    // being counted. This run's folder is left alone.
    EXPECT_EQ((*told)["lost"], 1);
    const fs::path video = (*told)["saved"][0].get<std::string>();
    EXPECT_EQ(video.parent_path(), out.path());
    // The output goes to the session's outDir with its format, named for the last segment's local
    // modification time.
    EXPECT_EQ(video.filename().string(), local_recording_name_at(last_written) + ".mkv");
    for (const auto& gone : {cut, broken, empty}) EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_TRUE(fs::exists(ours / "seg0.mkv"));
    fs::remove_all(ours);
    EXPECT_EQ(probe(video, "stream=codec_name", "v:0"), "h264\n");
    // More than 1.2 s survives: seg0's full second plus the readable part of the cut seg1.
    EXPECT_GT(std::stod(probe(video, "format=duration")), 1.2);

    // The summary stays available through the command until it is dismissed, and then reads as
    // empty.
    EXPECT_EQ(call_command(commands, "recorder_recovered").value, *told);
    EXPECT_TRUE(call_command(commands, "recorder_recovered_dismiss").ok);
    EXPECT_EQ(call_command(commands, "recorder_recovered").value, (json{{"saved", json::array()}, {"lost", 0}}));
}

// A recording whose video cannot be written (its folder cannot be made, or
// FFmpeg fails while it still reads every segment) waits for a later start;
// only one whose segments cannot be read is given up.
TEST(RecorderRecovery, OnlyUnreadableRecordingsAreGivenUp) {
    ScratchDir out;
    FakePrograms fakes;
    // The script takes the list path from its file:...list.txt argument. A "-f null" read check
    // fails only when the list names an "unreadable" path. Any concat join fails with a full-disk
    // message, and every other call fails.
    fakes.add("ffmpeg",
              "for a; do case $a in file:*list.txt) list=${a#file:};; esac; done\n"
              "case \"$*\" in\n"
              "  *'-f null'*) if grep -q unreadable \"$list\"; then exit 1; fi; exit 0;;\n"
              "  *concat*) echo 'No space left on device' >&2; exit 1;;\n"
              "esac\n"
              "exit 1\n");
    const auto sessions = app_cache_dir() / "recorder";
    const std::string other_run = "rec-" + std::string(32, 'b') + "-";
    const auto full = sessions / (other_run + "full00");
    const auto nowhere = sessions / (other_run + "nowher");
    const auto unreadable = sessions / (other_run + "unreadable");
    // "nowhere" gets an outDir under this regular file, so its folder cannot be made.
    testing::write_file(out / "a-file", "");
    for (const auto& folder : {full, nowhere, unreadable}) {
        fs::create_directories(folder);
        testing::write_file(folder / "seg0.mkv", "frames");
        testing::write_file(folder / "session.json", json{{"format", "mp4"}, {"outDir", out.path().string()}}.dump());
    }
    testing::write_file(nowhere / "session.json",
                        json{{"format", "mp4"}, {"outDir", (out / "a-file" / "videos").string()}}.dump());

    RecorderService service{program_recorder_desktop()};
    EventRecorder events;
    service.recover_interrupted();
    const auto told = events.wait_for("recorder://recovered", 180s);
    ASSERT_TRUE(told);
    // Only the recording whose segments fail the read check is lost and removed. The two whose
    // videos could not be written keep their segments for a later start.
    EXPECT_EQ(*told, (json{{"saved", json::array()}, {"lost", 1}}));
    EXPECT_FALSE(fs::exists(unreadable));
    EXPECT_EQ(testing::read_file(full / "seg0.mkv"), "frames");
    EXPECT_EQ(testing::read_file(nowhere / "seg0.mkv"), "frames");
    // Nothing of the failed joins is left where the videos go.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
    fs::remove_all(full);
    fs::remove_all(nowhere);
}

// ---- windows -----------------------------------------------------------------------------

// A top-level window filled with one colour by the server itself, titled
// through both title properties.
Window solid_window(Display* d, const std::string& title, int x, int y, unsigned long pixel) {
    // The 200x150 window with no border is filled by the server with `pixel` as its background.
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 200, 150, 0, 0, pixel);
    XStoreName(d, w, title.c_str());
    // Setting _NET_WM_NAME as UTF-8 alongside WM_NAME lets a reader of either property find the
    // full title.
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XMapRaised(d, w);
    // The sync makes the server hold the mapped window before the recorder lists windows.
    XSync(d, False);
    return w;
}

// The centre 4 x 4 pixels of every frame, as RGB (through a file: the
// process runner reads output as text).
std::string centre_pixels(const fs::path& file) {
    // The 4x4 crop is centred in a 200x150 frame: (200 - 4) / 2 = 98 and (150 - 4) / 2 = 73. rgb24
    // gives 3 bytes per pixel, 48 per frame.
    const auto raw = file.parent_path() / "centre.rgb";
    ProcessOptions p;
    p.argv = {"ffmpeg",         "-hide_banner", "-loglevel", "error",    "-i",    file.string(), "-vf",
              "crop=4:4:98:73", "-f",           "rawvideo",  "-pix_fmt", "rgb24", raw.string()};
    p.limit = 60s;
    auto outcome = run_process(std::move(p));
    return outcome && outcome->exit_code == 0 ? testing::read_file(raw) : "";
}

TEST_F(RecorderTest, AWindowIsRecordedByItsOfferedTitleWhereverItMoves) {
    // Closing the display also destroys the window, since X's default close-down mode destroys a
    // client's resources.
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    Display* d = display.get();
    // The pointer, which FFmpeg draws, far from every place the window takes.
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 2, 2);
    std::string title = "Informe";
    for (int i = 0; i < 50; ++i) title += " ñandú";  // 307 characters
    const Window w = solid_window(d, title, 100, 100, 0xff0000);
    ScratchDir out;
    const auto listed = call("recorder_windows").value;
    // The offered entry is a prefix of the full title longer than 200 bytes, which is the cut form
    // of this title.
    const auto offered = std::ranges::find_if(listed, [&](const json& t) {
        return title.starts_with(t.get<std::string>()) && t.get<std::string>().size() > 200;
    });
    ASSERT_NE(offered, listed.end()) << listed;

    const auto before = session_folders();
    auto started =
        call("recorder_start", options_json(out.path(), {{"target", "window"}, {"windowTitle", *offered}}), 120s);
    ASSERT_TRUE(started.ok) << started.error;
    record_for(before, 0, 1000ms);
    // Moved while recording, then again while paused.
    XMoveWindow(d, w, 900, 500);
    XSync(d, False);
    record_for(before, 0, 1000ms);
    ASSERT_EQ(call("recorder_pause", json::object(), 60s).value["status"], "paused");
    XMoveWindow(d, w, 1500, 800);
    XSync(d, False);
    auto resumed = call("recorder_resume", json::object(), 120s);
    ASSERT_EQ(resumed.value["status"], "recording") << resumed.error;
    record_for(before, 1, 1000ms);
    auto stopped = call("recorder_stop", json::object(), 180s);
    ASSERT_TRUE(stopped.ok) << stopped.error;

    const fs::path file = stopped.value["output"].get<std::string>();
    // The output has the window's size, not the screen's.
    EXPECT_EQ(probe(file, "stream=width,height", "v:0"), "200,150\n");
    const auto pixels = centre_pixels(file);
    // 3 bytes * 16 pixels * 10 frames: at least one second at 10 fps.
    ASSERT_GE(pixels.size(), 3u * 16 * 10);  // a second and more at 10 frames a second
    std::size_t not_red = 0;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
        const auto r = static_cast<unsigned char>(pixels[i]), g = static_cast<unsigned char>(pixels[i + 1]),
                   b = static_cast<unsigned char>(pixels[i + 2]);
        // Pure red is 255, 0, 0. The margins allow for encoding drift, so any pixel outside them
        // shows the capture missed the window.
        if (r < 180 || g > 70 || b > 70) ++not_red;
    }
    EXPECT_EQ(not_red, 0u) << "of " << pixels.size() / 3 << " pixels";
}

TEST(RecorderWindows, TopmostFirstWithNeighboursFolded) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    // Mapped bottom to top: A, B, A, A -- topmost first: A, A, B, A.
    std::vector<Window> made;
    for (const char* title : {"A", "B", "A", "A"}) {
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
        XStoreName(d, w, title);
        // Each title is one byte long.
        XChangeProperty(d, w, net_wm_name, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(title), 1);
        XMapRaised(d, w);
        made.push_back(w);
    }
    XSync(d, False);
    // Listed topmost first, the two adjacent top "A" windows fold into one entry, giving A, B, A.
    EXPECT_EQ(call_command("recorder_windows").value, (json{"A", "B", "A"}));
    for (Window w : made) XDestroyWindow(d, w);
    XCloseDisplay(d);
}

}  // namespace
}  // namespace venno
