#pragma once
// Smaller copies of images, videos and audio files through FFmpeg (images
// also without it), the compression cancel flag shared with the ZIP job, and
// the FFmpeg lookup the recorder uses too.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/command.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

struct OptimizeRequest {
    std::string path;
    std::string profile;  // "web", "email", "discord"; anything else: no limits
    std::uint32_t quality = 0;
    std::uint32_t max_size = 0;  // 0: the profile's
    std::string format;          // image output extension; "" chooses
};
Result<OptimizeRequest> read_optimize_request(const json& value);

struct CompressResult {
    std::string path;
    std::uint64_t original = 0;
    std::uint64_t result = 0;
};
json to_json_value(const CompressResult& result);

inline constexpr std::string_view kCancelled = "Cancelado";

// One flag for every running compression: set by compress_cancel, cleared
// as each compression starts.
void request_compress_cancel();
void clear_compress_cancel();
bool compress_cancel_requested();

// The way out's stop: a cancel that an archive heeds in the middle of an
// entry too, where a cancel waits for the next entry, so one large file
// cannot hold the program. Cleared with the cancel.
void request_compress_stop();
bool compress_stop_requested();

// FFmpeg on PATH, looked up afresh each call.
std::optional<std::filesystem::path> find_ffmpeg();

// How FFmpeg is asked to read or write a local file: a "file:" address, so a
// name such as "concat:x" or "-y" is never taken for anything else.
std::string ffmpeg_file_arg(const std::filesystem::path& path);

// ---- the decisions, as plain functions --------------------------------------

// 1 for 0, else at most 100.
int working_quality(std::uint32_t quality);

struct ImagePlan {
    std::string ext;  // output extension
    int side = 0;     // largest side; 0 for none
    int quality = 0;  // after the profile's cap
};
ImagePlan plan_image(const OptimizeRequest& request, std::string_view input_ext);

// The scale filter for a largest side, "null" for none.
std::string image_filter(int side);
// Everything after "ffmpeg": input and output as given.
std::vector<std::string> image_ffmpeg_args(const std::string& input, const std::string& output, const ImagePlan& plan);

// Video (else audio) arguments; duration_s 0 when it could not be read.
std::vector<std::string> av_ffmpeg_args(bool video, const std::string& input, const std::string& output,
                                        const OptimizeRequest& request, double duration_s);

// The seconds of FFmpeg's "Duration: HH:MM:SS.ss," line; 0 when absent or
// not three numbers.
double parse_ffmpeg_duration(std::string_view stderr_text);

// The milliseconds of an "out_time_ms=" progress line (FFmpeg writes
// microseconds there); nothing for other lines, 0 for one that does not read.
std::optional<std::uint64_t> progress_done_ms(std::string_view line);

// The job behind compress_media; blocks, so it runs on the blocking pool.
Result<CompressResult> optimize_media_job(const OptimizeRequest& request);

// compress_media, compress_zip, compress_cancel, ffmpeg_available.
std::span<const CommandEntry> compress_commands();
std::span<const std::string_view> compress_events();

}  // namespace venno
