#include "modules/productivity/media_optimize.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <future>

#include "kernel/files.h"
#include "kernel/image.h"
#include "kernel/partial_output.h"
#include "kernel/process.h"
#include "support/call.h"
#include "support/fifo.h"
#include "support/event_recorder.h"
#include "support/scoped_env.h"
#include "support/scratch.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::call_command;
using testing::EventRecorder;
using testing::FakePrograms;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::start_command;
using testing::write_file;

using Args = std::vector<std::string>;

// Debian's FFmpeg, looked up before any test puts a stand-in first.
const fs::path& real_ffmpeg() {
    // Falls back to /usr/bin/ffmpeg when nothing is found on PATH. The static holds the first
    // lookup for every later call.
    static const fs::path path = find_on_path("ffmpeg").value_or("/usr/bin/ffmpeg");
    return path;
}

// Runs with a 120 s limit and fails the test unless the exit code is 0. Returns stdout, or an
// empty string when the process could not run.
std::string run_real(const Args& args) {
    ProcessOptions options;
    options.argv = args;
    options.limit = 120s;
    auto outcome = run_process(std::move(options));
    EXPECT_TRUE(outcome && outcome->exit_code == 0) << (outcome ? outcome->err : outcome.error());
    return outcome ? outcome->out : "";
}

// A one-second clip with sound, made by FFmpeg's own sources.
fs::path make_clip(const fs::path& path) {
    // Two lavfi inputs give a 320x240, 25 fps test pattern and a sine tone; -shortest ends the
    // file with the shorter of the two.
    run_real({real_ffmpeg().string(), "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
              "testsrc=duration=1:size=320x240:rate=25", "-f", "lavfi", "-i", "sine=duration=1", "-c:v", "libx264",
              "-c:a", "aac", "-shortest", path.string()});
    return path;
}

fs::path make_png(const fs::path& path, int w, int h) {
    // The pixel buffer holds 4 RGBA bytes per pixel. The width is widened to size_t before
    // multiplying, and the i*7%251 fill gives varied content. value() throws if encoding fails.
    Image image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<std::uint8_t>(i * 7 % 251);
    write_file(path, encode_png(image).value());
    return path;
}

// Fields are in the order path, profile, quality, max_size, format. An empty format leaves the
// output format to the plan.
OptimizeRequest request(std::string path, std::string profile = "web", std::uint32_t quality = 80,
                        std::uint32_t max_size = 0, std::string format = "") {
    return OptimizeRequest{std::move(path), std::move(profile), quality, max_size, std::move(format)};
}

// Mirrors what the command takes: one "request" object with camelCase "maxSize" and the fixed
// quality 80.
json request_json(const fs::path& path, std::string profile = "web", std::string format = "") {
    return json{{"request",
                 {{"path", path.string()}, {"profile", profile}, {"quality", 80}, {"maxSize", 0}, {"format", format}}}};
}

// ---- the decisions -------------------------------------------------------------

TEST(MediaPlan, QualityAndImageOutputFollowProfileAndFormat) {
    // Quality is clamped to 1..100.
    EXPECT_EQ(working_quality(0), 1);
    EXPECT_EQ(working_quality(250), 100);
    EXPECT_EQ(working_quality(55), 55);

    struct Case {
        OptimizeRequest req;
        std::string input_ext;
        std::string ext;
        int side;
        int quality;
        Args tail;  // the encoder arguments
    };
    // Web caps the side at 1600 and email at 1280, and discord uses 1920, each with its own fixed
    // quality whatever was asked. "general" and unknown profiles keep the given quality and do not
    // resize. A nonzero max_size replaces the side. A GIF without a format becomes jpg, and a
    // given format keeps its spelling as the extension.
    const Case cases[] = {
        {request("a.png", "web", 90), "png", "png", 1600, 78, {"-compression_level", "9"}},
        {request("a.gif", "web", 90), "gif", "jpg", 1600, 78, {"-q:v", "8"}},
        {request("a.png", "email", 100, 0, "jpeg"), "png", "jpeg", 1280, 72, {"-compression_level", "9"}},
        {request("a.png", "discord", 100, 0, "WEBP"), "png", "WEBP", 1920, 82, {"-compression_level", "9"}},
        {request("a.png", "general", 0, 0, "webp"), "png", "webp", 0, 1, {"-c:v", "libwebp", "-quality", "1"}},
        {request("a.png", "general", 100, 640, "avif"),
         "png",
         "avif",
         640,
         100,
         {"-c:v", "libaom-av1", "-still-picture", "1", "-crf", "23"}},
        {request("a.jpg", "other", 1), "jpg", "jpg", 0, 1, {"-q:v", "30"}},
        {request("a.jpg", "web", 100, 360), "jpg", "jpg", 360, 78, {"-q:v", "8"}},
    };
    for (const auto& c : cases) {
        const auto plan = plan_image(c.req, c.input_ext);
        EXPECT_EQ(plan.ext, c.ext) << c.req.profile << " " << c.req.format;
        EXPECT_EQ(plan.side, c.side) << c.req.profile;
        EXPECT_EQ(plan.quality, c.quality) << c.req.profile;
        const auto args = image_ffmpeg_args("IN", "OUT", plan);
        // Every image command has the same head, ends with the encoder options and puts the output
        // last.
        Args expected{"-hide_banner", "-y", "-i", "IN", "-vf", image_filter(c.side)};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        expected.push_back("OUT");
        EXPECT_EQ(args, expected) << c.req.profile << " " << c.req.format;
    }
    // Both dimensions are capped by min() while keeping the aspect ratio, so a smaller image is
    // never enlarged. A side of 0 uses FFmpeg's pass-through "null" filter.
    EXPECT_EQ(image_filter(1280), "scale='min(1280,iw)':'min(1280,ih)':force_original_aspect_ratio=decrease");
    EXPECT_EQ(image_filter(0), "null");
}

TEST(MediaPlan, VideoAndAudioArguments) {
    // The progress options always close the command, just before the output.
    const Args progress{"-progress", "pipe:1", "-nostats", "OUT"};
    const auto video = [&](Args middle) {
        Args a{"-hide_banner", "-y", "-i", "IN"};
        a.insert(a.end(), middle.begin(), middle.end());
        a.insert(a.end(), {"-movflags", "+faststart"});
        a.insert(a.end(), progress.begin(), progress.end());
        return a;
    };
    const Args discord_tail = {"-c:a", "aac", "-b:a", "96k"};
    // 60 s: 77824 / 60 - 96 = 1201.07 -> 1201k; 10 min falls to the 150k floor.
    EXPECT_EQ(av_ffmpeg_args(true, "IN", "OUT", request("v.mp4", "discord"), 60),
              video({"-vf", "scale=-2:'min(720,ih)'", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "1201k",
                     "-maxrate", "1201k", "-bufsize", "2402k", "-c:a", "aac", "-b:a", "96k"}));
    // The buffer is twice the rate: 150k gives 300k, as 1201k gave 2402k.
    EXPECT_EQ(av_ffmpeg_args(true, "IN", "OUT", request("v.mp4", "discord"), 600),
              video({"-vf", "scale=-2:'min(720,ih)'", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "150k",
                     "-maxrate", "150k", "-bufsize", "300k", "-c:a", "aac", "-b:a", "96k"}));
    // Unknown duration: constant quality instead of a rate.
    EXPECT_EQ(av_ffmpeg_args(true, "IN", "OUT", request("v.mp4", "discord", 100), 0),
              video({"-vf", "scale=-2:'min(720,ih)'", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-c:a",
                     "aac", "-b:a", "128k"}));
    // Known points of the quality-to-CRF mapping are 0 -> 34, 80 -> 21 and 100 -> 18. Without a
    // target rate the audio is 128k, and web caps the height at 1080 lines against discord's 720.
    EXPECT_EQ(av_ffmpeg_args(true, "IN", "OUT", request("v.mp4", "web", 0), 5),
              video({"-vf", "scale=-2:'min(1080,ih)'", "-c:v", "libx264", "-preset", "veryfast", "-crf", "34", "-c:a",
                     "aac", "-b:a", "128k"}));
    EXPECT_EQ(av_ffmpeg_args(true, "IN", "OUT", request("v.mp4", "general", 80, 360), 5),
              video({"-vf", "scale=-2:'min(360,ih)'", "-c:v", "libx264", "-preset", "veryfast", "-crf", "21", "-c:a",
                     "aac", "-b:a", "128k"}));
    // "general" without max_size adds no -vf at all.
    EXPECT_EQ(av_ffmpeg_args(true, "IN", "OUT", request("v.mp4", "general", 80), 5),
              video({"-c:v", "libx264", "-preset", "veryfast", "-crf", "21", "-c:a", "aac", "-b:a", "128k"}));
    // Audio only: the video is dropped with -vn and encoded as 256k AAC, even for discord. There
    // is no faststart.
    Args audio{"-hide_banner", "-y", "-i", "IN", "-vn", "-c:a", "aac", "-b:a", "256k"};
    audio.insert(audio.end(), progress.begin(), progress.end());
    EXPECT_EQ(av_ffmpeg_args(false, "IN", "OUT", request("a.mp3", "discord", 100), 60), audio);
}

TEST(MediaPlan, FfmpegOutputParsers) {
    // The value is read as hh:mm:ss.cc: 00:01:00.50 is 60.5 s and 01:02:03 is 3600 + 120 + 3 =
    // 3723 s. N/A or a missing Duration gives 0.
    EXPECT_DOUBLE_EQ(parse_ffmpeg_duration("Input #0\n  Duration: 00:01:00.50, start: 0.0, bitrate: 1 kb/s\n"), 60.5);
    EXPECT_DOUBLE_EQ(parse_ffmpeg_duration("  Duration: 01:02:03.00"), 3723);
    EXPECT_EQ(parse_ffmpeg_duration("  Duration: N/A, bitrate: N/A"), 0);
    EXPECT_EQ(parse_ffmpeg_duration("no duration here"), 0);

    // The out_time_ms value is read as microseconds: 1500000 gives 1500 ms. N/A and negative
    // values give 0, and a line with another key gives nullopt, meaning it is not a time line.
    EXPECT_EQ(progress_done_ms("out_time_ms=1500000"), 1500u);
    EXPECT_EQ(progress_done_ms("out_time_ms=N/A"), 0u);
    EXPECT_EQ(progress_done_ms("out_time_ms=-23000"), 0u);
    EXPECT_EQ(progress_done_ms("out_time=00:00:01.5"), std::nullopt);
}

// ---- jobs with Debian's FFmpeg ---------------------------------------------------

TEST(MediaJob, ImagesGetNewNamesEachTime) {
    ScratchDir dir;
    const auto png = make_png(dir / "a.png", 400, 300);
    // Two jobs on one input never share an output.
    auto first =
        std::async(std::launch::async, [&] { return optimize_media_job(request(png.string(), "web", 80, 0, "webp")); });
    // This job runs on the test thread while the first runs concurrently on the same input.
    auto second = optimize_media_job(request(png.string(), "web", 80, 0, "webp"));
    auto one = first.get();
    ASSERT_TRUE(one) << one.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE(one->path, second->path);
    // The second output takes the next free name, " (2)" before the extension, and both outputs
    // are real WebP.
    for (const auto& name : {"a_venno.webp", "a_venno (2).webp"}) {
        ASSERT_TRUE(fs::exists(dir / name)) << name;
        EXPECT_EQ(probe_image(testing::read_file(dir / name))->format, ImageFormat::WebP);
    }
    // original and result are byte sizes of the input and of the written output.
    EXPECT_EQ(one->original, fs::file_size(png));
    EXPECT_EQ(one->result, fs::file_size(one->path));
}

TEST(MediaJob, VideoReportsProgressAndShrinks) {
    ScratchDir dir;
    const auto clip = make_clip(dir / "clip.mp4");
    EventRecorder events;
    // The output lands next to the input as "<stem>_venno.<ext>".
    auto answer = call_command("compress_media", request_json(clip, "email"), 120s);
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value["path"], (dir / "clip_venno.mp4").string());
    const auto progress = events.payloads("compress://progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back()["name"], "clip.mp4");
    // The clip lasts about a second.
    EXPECT_NEAR(progress.back()["total"].get<double>(), 1000, 200);
    EXPECT_GT(progress.back()["done"].get<std::uint64_t>(), 0u);
    // 480 lines at most for e-mail: the 240-line clip keeps its height.
    const auto probe = run_real({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "stream=codec_name,height", "-of", "csv=p=0", answer.value["path"]});
    EXPECT_EQ(probe, "h264,240\n");
}

TEST(MediaJob, RefusalsAndTheirTexts) {
    ScratchDir dir;
    write_file(dir / "doc.pdf", "%PDF-1.4");
    const auto pdf = call_command("compress_media", request_json(dir / "doc.pdf"));
    // Each failure answers with a user-facing Spanish text, shown here exactly.
    EXPECT_EQ(pdf.error, "Solo se optimizan imágenes, vídeo y audio. Para otros archivos usa ZIP.");
    const auto missing = call_command("compress_media", request_json(dir / "nada.png"));
    EXPECT_EQ(missing.error, "Archivo no encontrado");
    const auto escape = optimize_media_job(request(make_png(dir / "a.png", 8, 8).string(), "web", 80, 0, "../x"));
    // The job rejects this format itself and echoes it back in the error.
    EXPECT_EQ(escape.error(), "Formato no válido: ../x");
    const auto negative = call_command(
        "compress_media",
        json{{"request", {{"path", "a"}, {"profile", "web"}, {"quality", -1}, {"maxSize", 0}, {"format", ""}}}});
    // A negative quality fails while the arguments are read into a u32, before any job starts.
    EXPECT_EQ(negative.error,
              "invalid args `request` for command `compress_media`: invalid value: integer `-1`, expected u32");
}

TEST(MediaJob, EveryNameTakenIsRefusedWithoutOverwriting) {
    ScratchDir dir;
    const auto png = make_png(dir / "a.png", 8, 8);
    write_file(dir / "a_venno.png", "keep");
    // The plain name and every numbered name from 2 to 998 already exist.
    for (int n = 2; n <= 998; ++n) write_file(dir / ("a_venno (" + std::to_string(n) + ").png"), "keep");
    const auto r = optimize_media_job(request(png.string(), "web", 80));
    // The job then gives up with the text for EEXIST and writes over none of them.
    EXPECT_EQ(r.error(), os_error_text(EEXIST));
    EXPECT_EQ(testing::read_file(dir / "a_venno.png"), "keep");
}

// ---- stand-ins for FFmpeg ----------------------------------------------------------

TEST(MediaJob, WithoutFfmpegImagesBecomeJpegAndVideosAreRefused) {
    ScratchDir dir;
    // With PATH emptied, no FFmpeg can be found.
    ScopedEnv path("PATH", "/nonexistent");
    const auto png = make_png(dir / "big.png", 2000, 1000);
    const auto r = optimize_media_job(request(png.string(), "email", 90));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->path, (dir / "big_venno.jpg").string());
    const auto info = probe_image(testing::read_file(dir / "big_venno.jpg"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, ImageFormat::Jpeg);
    // The image is encoded in process to JPEG. 2000x1000 fits email's 1280 side as 1280x640,
    // keeping the 2:1 shape.
    EXPECT_EQ(info->width, 1280);
    EXPECT_EQ(info->height, 640);
    write_file(dir / "v.mp4", "x");
    EXPECT_EQ(optimize_media_job(request((dir / "v.mp4").string())).error(),
              "Para vídeo y audio hace falta FFmpeg instalado (no se ha encontrado en el PATH)");
    EXPECT_EQ(call_command("ffmpeg_available").value, false);
}

TEST(MediaJob, FailedJobsLeaveNoOutput) {
    ScratchDir dir;
    FakePrograms fakes;
    // Writes something at the output, then fails.
    fakes.add("ffmpeg", "for a; do last=$a; done\ncase \"$*\" in *-y*) echo half > \"${last#file:}\";; esac\nexit 1\n");
    EXPECT_EQ(call_command("ffmpeg_available").value, true);
    const auto png = make_png(dir / "a.png", 8, 8);
    // Image and video failures answer with different texts.
    EXPECT_EQ(optimize_media_job(request(png.string())).error(), "FFmpeg no pudo convertir a png");
    write_file(dir / "v.mp4", "x");
    EXPECT_EQ(optimize_media_job(request((dir / "v.mp4").string())).error(), "FFmpeg falló al optimizar el archivo");
    // The half-written outputs are gone afterwards.
    EXPECT_FALSE(fs::exists(dir / "a_venno.png"));
    EXPECT_FALSE(fs::exists(dir / "v_venno.mp4"));
}

// The growing outputs in a folder.
std::vector<fs::path> partial_outputs_in(const fs::path& folder) {
    // Collects only the files whose names mark an output still being written.
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (is_partial_output_name(entry.path().filename().string())) found.push_back(entry.path());
    return found;
}

// The stand-in announces a ten-second input, writes one progress line for
// the encode, and then either stalls silently or keeps reporting.
void cancel_case(bool stall) {
    ScratchDir dir;
    FakePrograms fakes;
    // Calls without -progress are the duration probe: they print a 10-second Duration to stderr
    // and exit 1. The encode writes "started" to its output and reports 500000 µs, that is 500 ms.
    // exec makes the sleep the process itself, so ending that process ends the stall.
    fakes.add(
        "ffmpeg",
        std::string("for a; do last=$a; done\n"
                    "case \"$*\" in *-progress*) ;; *) echo '  Duration: 00:00:10.00, start: 0' >&2; exit 1;; esac\n"
                    "echo started > \"${last#file:}\"\n"
                    "echo out_time_ms=500000\n") +
            (stall ? "exec sleep 600\n"
                   : "while :; do echo out_time_ms=1000000; echo progress=continue; sleep 0.05; done\n"));
    write_file(dir / "v.mp4", "x");
    EventRecorder events;
    auto job = start_command("compress_media", request_json(dir / "v.mp4"));
    ASSERT_TRUE(events.wait_for("compress://progress", 60s));
    // done is 500 ms and total is 10 s as 10000 ms, taken from the probe's Duration line.
    EXPECT_EQ(events.payloads("compress://progress").front(),
              (json{{"done", 500}, {"name", "v.mp4"}, {"total", 10000}}));
    // While it grows the output is hidden: nothing looks finished yet.
    const auto growing = partial_outputs_in(dir.path());
    ASSERT_EQ(growing.size(), 1u);
    EXPECT_EQ(testing::read_file(growing[0]), "started\n");
    EXPECT_FALSE(fs::exists(dir / "v_venno.mp4"));
    EXPECT_TRUE(call_command("compress_cancel").ok);
    ASSERT_EQ(job.wait_for(60s), std::future_status::ready);
    // A cancelled job answers "Cancelado" and removes both the final and the partial output.
    EXPECT_EQ(job.get().error, "Cancelado");
    EXPECT_FALSE(fs::exists(dir / "v_venno.mp4"));
    EXPECT_TRUE(partial_outputs_in(dir.path()).empty());
}

TEST(MediaJob, CancelEndsAReportingJob) { cancel_case(false); }

// A named pipe under a video's name would keep FFmpeg waiting for a writer
// for ever: it is refused at once, as the file reader refuses one.
TEST(MediaJob, AnInputThatIsNotAFileIsRefusedAtOnce) {
    ScratchDir dir;
    const auto fifo = dir / "x.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto answer =
        testing::finishes_within([&] { return call_command("compress_media", request_json(fifo), 120s); }, {fifo}, 60s);
    ASSERT_TRUE(answer) << "the compression waited on the pipe";
    EXPECT_EQ(answer->error, kNotRegularFile);
    EXPECT_EQ(answer->error, read_whole_file(fifo, 16).error());
    // Only the pipe remains in the folder, so no output was started.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}
// No progress line follows the first one, so cancelling must end a process that writes nothing
// more.
TEST(MediaJob, CancelEndsAStalledJob) { cancel_case(true); }

}  // namespace
}  // namespace venno
