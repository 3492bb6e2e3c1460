/*
 * Makes a smaller copy of an image, video or audio file in the input's folder, named after its
 * stem plus "_venno". optimize_media_job checks the file and picks a path by the entry's kind.
 * Images follow plan_image and are converted by FFmpeg, or, when FFmpeg is not on PATH, decoded
 * and re-encoded as JPEG in-process. Audio and video need FFmpeg and emit progress events read
 * from its "-progress" output. FFmpeg writes into a PartialOutput that takes its final name only
 * on a clean exit. Two process-wide atomic flags carry cancel and stop requests, and a stop always
 * sets the cancel flag as well.
 */
#include "modules/productivity/media_optimize.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>

#include "kernel/args.h"
#include "kernel/events.h"
#include "kernel/file_entry.h"
#include "kernel/files.h"
#include "kernel/image.h"
#include "kernel/partial_output.h"
#include "kernel/process.h"
#include "kernel/unicode.h"

namespace venno {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_compress_cancel{false};
std::atomic<bool> g_compress_stop{false};

// An image read without FFmpeg is decoded whole: a bound on the file itself.
constexpr std::size_t kMaxImageFileBytes = 256u << 20;

// Per-profile bounds: the largest image side in pixels, a cap on image quality, and a video
// height.
struct ProfileLimits {
    std::string_view name;
    std::uint32_t image_side;
    int image_quality_cap;
    std::uint32_t video_height;
};

constexpr ProfileLimits kProfiles[] = {
    {"web", 1600, 78, 1080},
    {"email", 1280, 72, 480},
    {"discord", 1920, 82, 720},
};

const ProfileLimits* profile_limits(std::string_view profile) {
    for (const auto& p : kProfiles)
        if (p.name == profile) return &p;
    return nullptr;
}

std::string num(std::int64_t n) { return std::to_string(n); }

// The whole trimmed text must parse. "12.5" reads, while "12x" and "" give nothing.
std::optional<double> read_number(std::string_view text) {
    text = trim_unicode(text);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

CompressResult completed(const fs::path& output, std::uint64_t original) {
    return CompressResult{utf8_lossy(output.string()), original, file_size_or_zero(output)};
}

// The largest side S: the picture keeps its aspect ratio and is never enlarged.
Image shrink_to_fit(const Image& image, std::uint32_t side) {
    if (side == 0 ||
        (static_cast<std::uint64_t>(image.width) <= side && static_cast<std::uint64_t>(image.height) <= side))
        return image;
    // Example: a 4000x3000 image with side 1600 gives scale 0.4 and becomes 1600x1200. Sizes
    // truncate, and the max with 1 keeps a 10000x1 strip at least one pixel tall.
    const double scale = static_cast<double>(side) / std::max(image.width, image.height);
    const int w = std::max(1, static_cast<int>(image.width * scale));
    const int h = std::max(1, static_cast<int>(image.height * scale));
    return resize_image(image, w, h, ResizeFilter::Area);
}

// Every name of an output taken answers as an exclusive creation would.
Result<fs::path> named(Result<fs::path> path) {
    // Only the no-free-name error is rewritten, so it reads like an EEXIST failure. Any other
    // error passes through unchanged.
    if (!path && path.error() == kNoFreeName) return fail(os_error_text(EEXIST));
    return path;
}

// Without FFmpeg: the image codecs, always JPEG, named so.
Result<CompressResult> image_without_ffmpeg(const fs::path& input, const fs::path& folder, const std::string& base,
                                            const ImagePlan& plan, std::uint64_t original) {
    auto bytes = VENNO_TRY(read_whole_file(input, kMaxImageFileBytes));
    auto image = VENNO_TRY(decode_image(bytes));
    // A plan side of 0 reaches shrink_to_fit as 0, which returns the image unscaled.
    image = shrink_to_fit(image, static_cast<std::uint32_t>(plan.side));
    auto jpeg = VENNO_TRY(encode_jpeg(image, plan.quality));
    // Written whole under a new name: a reader never sees half a picture.
    auto output = VENNO_TRY(named(write_new_file(folder, base + ".jpg", {}, jpeg)));
    return completed(output, original);
}

// The result of an FFmpeg conversion into `output`: a clean exit gives it
// its name and completes the job; otherwise nothing stays behind (a
// half-written file is no result) and the answer says why.
Result<CompressResult> ffmpeg_result(const Result<ProcessOutcome>& outcome, bool cancelled, PartialOutput output,
                                     const std::string& name, std::string failed, std::uint64_t original) {
    if (!outcome) return fail(outcome.error());
    // A stopped or cancelled run reports kCancelled before its exit code is looked at, so a killed
    // FFmpeg reads as a cancel and not as a failure.
    if (outcome->stopped || cancelled) return fail(std::string(kCancelled));
    if (outcome->exit_code != 0) return fail(std::move(failed));
    return completed(VENNO_TRY(named(output.finish(name))), original);
}

// Runs one FFmpeg conversion that reports nothing; a cancel ends it.
Result<ProcessOutcome> run_ffmpeg_quietly(std::vector<std::string> argv) {
    ProcessOptions options;
    options.argv = std::move(argv);
    options.stdout_cap = 0;
    options.stderr_cap = 0;
    options.limit = kNoTimeLimit;
    // Polled by run_process. Once a cancel is requested it returns false, which ends the run.
    options.keep_running = [] { return !compress_cancel_requested(); };
    return run_process(std::move(options));
}

Result<CompressResult> image_with_ffmpeg(const fs::path& ffmpeg, const fs::path& input, const fs::path& folder,
                                         const std::string& base, const ImagePlan& plan, std::uint64_t original) {
    auto output = VENNO_TRY(PartialOutput::create(folder, plan.ext));
    std::vector<std::string> argv{ffmpeg.string()};
    for (auto& a : image_ffmpeg_args(ffmpeg_file_arg(input), ffmpeg_file_arg(output.path()), plan))
        argv.push_back(std::move(a));
    auto outcome = run_ffmpeg_quietly(std::move(argv));
    // No cancel flag is passed here: a cancelled image conversion is seen through
    // outcome->stopped.
    return ffmpeg_result(outcome, false, std::move(output), base + "." + plan.ext,
                         "FFmpeg no pudo convertir a " + plan.ext, original);
}

double probe_duration(const fs::path& ffmpeg, const fs::path& input) {
    ProcessOptions options;
    options.argv = {ffmpeg.string(), "-hide_banner", "-i", ffmpeg_file_arg(input)};
    options.stdout_cap = 0;
    options.limit = std::chrono::seconds(60);
    auto outcome = run_process(std::move(options));
    // FFmpeg given only an input prints the input's details on stderr, so the duration is parsed
    // whatever the exit code was. A run that could not start gives 0, meaning unknown.
    return outcome ? parse_ffmpeg_duration(outcome->err) : 0;
}

// FFmpeg's progress lines as they arrive. A line that is not UTF-8, or a
// cancel, ends the reading (the rest is only drained).
struct ProgressLines {
    bool cancel_seen = false;
    std::optional<std::string> name;
    std::uint64_t total_ms = 0;

    // Returning false ends the reading of further lines.
    bool on_line(std::string_view line) {
        if (!is_valid_utf8(line)) return false;
        if (compress_cancel_requested()) {
            cancel_seen = true;
            return false;
        }
        // The total is 0 when the duration could not be probed, and "name" is null when the input
        // had no file name.
        if (auto done = progress_done_ms(line)) {
            json payload{{"done", *done}, {"total", total_ms}};
            payload["name"] = name ? json(*name) : json(nullptr);
            emit_json("compress://progress", std::move(payload));
        }
        return true;
    }
};

Result<CompressResult> audio_video(const fs::path& ffmpeg, const fs::path& input, const fs::path& folder,
                                   const std::string& base, bool video, const OptimizeRequest& request,
                                   std::uint64_t original) {
    const double duration = probe_duration(ffmpeg, input);
    const std::string ext = video ? "mp4" : "m4a";
    auto output = VENNO_TRY(PartialOutput::create(folder, ext));

    ProgressLines lines;
    if (const auto name = input.filename().string(); !name.empty()) lines.name = utf8_lossy(name);
    // Example: a probed duration of 12.5 s gives a total of 12500 ms.
    lines.total_ms = duration > 0 ? static_cast<std::uint64_t>(duration * 1000.0) : 0;

    ProcessOptions options;
    options.argv = {ffmpeg.string()};
    for (auto& a : av_ffmpeg_args(video, ffmpeg_file_arg(input), ffmpeg_file_arg(output.path()), request, duration))
        options.argv.push_back(std::move(a));
    options.stderr_cap = 0;
    options.limit = kNoTimeLimit;
    options.on_stdout_line = [&lines](std::string_view line) { return lines.on_line(line); };
    // A stalled FFmpeg writes no progress line: the flag is looked at on a
    // clock as well.
    options.keep_running = [&lines] { return !lines.cancel_seen && !compress_cancel_requested(); };
    auto outcome = run_process(std::move(options));
    // A cancel seen while reading progress is passed along, so it is answered as a cancel even if
    // FFmpeg exits cleanly.
    return ffmpeg_result(outcome, lines.cancel_seen, std::move(output), base + "." + ext,
                         "FFmpeg falló al optimizar el archivo", original);
}

}  // namespace

// All five fields are required. A missing one fails the whole request.
Result<OptimizeRequest> read_optimize_request(const json& value) {
    auto fields = VENNO_TRY(Fields::of(value));
    OptimizeRequest r;
    r.path = VENNO_TRY(fields.required("path", read_text));
    r.profile = VENNO_TRY(fields.required("profile", read_text));
    r.quality = VENNO_TRY(fields.required("quality", read_u32));
    r.max_size = VENNO_TRY(fields.required("maxSize", read_u32));
    r.format = VENNO_TRY(fields.required("format", read_text));
    return r;
}

json to_json_value(const CompressResult& result) {
    return json{{"path", result.path}, {"original", result.original}, {"result", result.result}};
}

void request_compress_cancel() { g_compress_cancel.store(true); }
void clear_compress_cancel() {
    g_compress_stop.store(false);
    g_compress_cancel.store(false);
}
bool compress_cancel_requested() { return g_compress_cancel.load(); }

void request_compress_stop() {
    g_compress_stop.store(true);
    g_compress_cancel.store(true);
}
bool compress_stop_requested() { return g_compress_stop.load(); }

std::optional<fs::path> find_ffmpeg() { return find_on_path("ffmpeg"); }

std::string ffmpeg_file_arg(const fs::path& path) { return "file:" + path.string(); }

int working_quality(std::uint32_t quality) {
    // Example: 0 becomes 1 and 250 becomes 100. Every formula below therefore sees a quality from
    // 1 to 100.
    if (quality == 0) return 1;
    return static_cast<int>(std::min<std::uint32_t>(quality, 100));
}

ImagePlan plan_image(const OptimizeRequest& request, std::string_view input_ext) {
    ImagePlan plan;
    // An empty format keeps a PNG as PNG and turns every other input into JPEG. The path without
    // FFmpeg writes JPEG whatever this says.
    plan.ext = !request.format.empty() ? request.format : (input_ext == "png" ? "png" : "jpg");
    plan.quality = working_quality(request.quality);
    if (const auto* limits = profile_limits(request.profile)) {
        // max_size is capped at 2^30 so the cast to int stays positive. Example: profile "web"
        // with max_size 0 and quality 90 gives side 1600 and quality 78.
        plan.side = static_cast<int>(request.max_size != 0 ? std::min<std::uint32_t>(request.max_size, 1u << 30)
                                                           : limits->image_side);
        plan.quality = std::min(plan.quality, limits->image_quality_cap);
    } else {
        // An unknown profile uses max_size alone, where 0 means no scaling, and leaves quality
        // uncapped.
        plan.side = static_cast<int>(std::min<std::uint32_t>(request.max_size, 1u << 30));
    }
    return plan;
}

std::string image_filter(int side) {
    // FFmpeg's "null" filter passes frames through unchanged.
    if (side <= 0) return "null";
    const auto s = num(side);
    // The min() terms never enlarge, and the aspect option shrinks the other side to keep the
    // ratio. With side 1600 both bounds are 1600.
    return "scale='min(" + s + ",iw)':'min(" + s + ",ih)':force_original_aspect_ratio=decrease";
}

std::vector<std::string> image_ffmpeg_args(const std::string& input, const std::string& output, const ImagePlan& plan) {
    std::vector<std::string> args{"-hide_banner", "-y", "-i", input, "-vf", image_filter(plan.side)};
    const int q = plan.quality;
    if (plan.ext == "webp") {
        args.insert(args.end(), {"-c:v", "libwebp", "-quality", num(q)});
    } else if (plan.ext == "avif") {
        // The CRF falls as quality rises: quality 100 gives 63-40=23, quality 50 gives 43, and
        // quality 1 gives 63.
        args.insert(args.end(), {"-c:v", "libaom-av1", "-still-picture", "1", "-crf", num(63 - (10 * q) / 25)});
    } else if (plan.ext == "jpg") {
        // This maps quality onto -q:v, where lower is better: 100 gives 2 and 1 gives 2+28=30.
        args.insert(args.end(), {"-q:v", num(2 + (29 * (100 - q)) / 100)});
    } else {
        // Any other extension, PNG included, is encoded at the highest compression level, and the
        // quality is not used.
        args.insert(args.end(), {"-compression_level", "9"});
    }
    args.push_back(output);
    return args;
}

std::vector<std::string> av_ffmpeg_args(bool video, const std::string& input, const std::string& output,
                                        const OptimizeRequest& request, double duration_s) {
    const int q = working_quality(request.quality);
    std::vector<std::string> args{"-hide_banner", "-y", "-i", input};
    if (!video) {
        // Example: quality 1 gives 64+1=65k and quality 100 gives 64+192=256k.
        args.insert(args.end(), {"-vn", "-c:a", "aac", "-b:a", num(64 + (48 * q) / 25) + "k"});
    } else {
        std::uint32_t height = request.max_size;
        if (height == 0)
            if (const auto* limits = profile_limits(request.profile)) height = limits->video_height;
        // "-2" keeps the aspect ratio with an even width, and min(...,ih) never upscales. A height
        // of 0 from both request and profile leaves the size alone.
        if (height != 0) args.insert(args.end(), {"-vf", "scale=-2:'min(" + num(height) + ",ih)'"});
        if (request.profile == "discord" && duration_s > 0) {
            // About 9.5 MiB of video over the clip's length, never below 150 kbit/s.
            const double rate = std::max(77824.0 / duration_s - 96.0, 150.0);
            // The min with 1e15 keeps a tiny duration from overflowing the integer cast.
            const auto t = static_cast<std::uint64_t>(std::min(rate, 1e15));
            args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-b:v", std::to_string(t) + "k",
                                     "-maxrate", std::to_string(t) + "k", "-bufsize", std::to_string(2 * t) + "k",
                                     "-c:a", "aac", "-b:a", "96k"});
        } else {
            // The CRF falls as quality rises: quality 100 gives 18 and quality 1 gives 18+16=34.
            args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", num(18 + (17 * (100 - q)) / 100),
                                     "-c:a", "aac", "-b:a", "128k"});
        }
        args.insert(args.end(), {"-movflags", "+faststart"});
    }
    // "-progress pipe:1" writes key=value lines to stdout, which ProgressLines reads.
    args.insert(args.end(), {"-progress", "pipe:1", "-nostats", output});
    return args;
}

double parse_ffmpeg_duration(std::string_view text) {
    constexpr std::string_view kKey = "Duration: ";
    const auto at = text.find(kKey);
    if (at == std::string_view::npos) return 0;
    std::string_view rest = text.substr(at + kKey.size());
    // Example: "Duration: 01:02:03.50, start: ..." leaves "01:02:03.50", which becomes 1, 2 and
    // 3.5, for 3723.5 s.
    rest = rest.substr(0, rest.find(','));
    std::vector<double> numbers;
    for (;;) {
        const auto colon = rest.find(':');
        // An unreadable piece such as "N/A" is skipped, so the count check below rejects the whole
        // value.
        if (auto n = read_number(rest.substr(0, colon))) numbers.push_back(*n);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (numbers.size() != 3) return 0;
    const double seconds = numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

std::optional<std::uint64_t> progress_done_ms(std::string_view line) {
    constexpr std::string_view kKey = "out_time_ms=";
    if (!line.starts_with(kKey)) return std::nullopt;
    const double micros = read_number(line.substr(kKey.size())).value_or(0);
    // A value that does not read, such as "N/A", gives 0 rather than nothing, so the line still
    // counts as progress.
    if (!std::isfinite(micros) || micros <= 0) return 0;
    // The value is in microseconds: 1500000 becomes 1500 ms.
    return static_cast<std::uint64_t>(std::min(micros / 1000.0, 1e18));
}

Result<CompressResult> optimize_media_job(const OptimizeRequest& request) {
    const fs::path input(request.path);
    const auto entry = file_entry_from_path(request.path);
    if (!entry) return fail("Archivo no encontrado");
    // A named pipe or a device would keep FFmpeg waiting for ever.
    std::error_code ec;
    // Directory entries skip this check and are decided by their kind below.
    if (!entry->is_dir && !fs::is_regular_file(input, ec)) return fail(std::string(kNotRegularFile));
    const std::uint64_t original = entry->size;
    const std::string& ext = entry->ext;
    const std::string& kind = entry->kind;
    // Example: "photo.png" gives the base name "photo_venno".
    const std::string base = utf8_lossy(input.stem().string()) + "_venno";
    const fs::path folder = input.parent_path();
    const auto ffmpeg = find_ffmpeg();

    if (kind == "image") {
        const auto plan = plan_image(request, ext);
        // The name stays one file in the input's folder.
        if (plan.ext.find('/') != std::string::npos || plan.ext.find('\0') != std::string::npos)
            return fail("Formato no válido: " + utf8_lossy(plan.ext));
        if (!ffmpeg) return image_without_ffmpeg(input, folder, base, plan, original);
        return image_with_ffmpeg(*ffmpeg, input, folder, base, plan, original);
    }
    if (kind == "video" || kind == "audio") {
        if (!ffmpeg) return fail("Para vídeo y audio hace falta FFmpeg instalado (no se ha encontrado en el PATH)");
        return audio_video(*ffmpeg, input, folder, base, kind == "video", request, original);
    }
    // Any other kind, directories included, ends here.
    return fail("Solo se optimizan imágenes, vídeo y audio. Para otros archivos usa ZIP.");
}

}  // namespace venno
