#include "kernel/threads.h"
#include "modules/productivity/media_optimize.h"
#include "modules/productivity/zip.h"

namespace venno {
namespace {

Result<json> media_body(const CommandCall& call) {
    auto request = VENNO_TRY(call.args.record("request", read_optimize_request));
    // The cancel flag is cleared before each job starts, so a cancel left over from an earlier job
    // does not stop this one. compress_cancel sets it.
    clear_compress_cancel();
    return to_json_value(VENNO_TRY(await_blocking([&] { return optimize_media_job(request); })));
}

Result<json> zip_body(const CommandCall& call) {
    auto paths = VENNO_TRY(call.args.texts("paths"));
    auto level = VENNO_TRY(call.args.opt_integer("level"));
    auto dest_dir = VENNO_TRY(call.args.opt_text("destDir"));
    clear_compress_cancel();
    return to_json_value(VENNO_TRY(await_blocking([&] { return zip_job(paths, level, dest_dir); })));
}

Result<json> cancel_body(const CommandCall&) {
    request_compress_cancel();
    return json(nullptr);
}

// The lookup reads PATH's folders: quick enough for the main loop.
Result<json> ffmpeg_body(const CommandCall&) { return json(find_ffmpeg().has_value()); }

const CommandEntry kCommands[] = {
    {"compress_media", CommandMode::Async, media_body},
    {"compress_zip", CommandMode::Async, zip_body},
    {"compress_cancel", CommandMode::Sync, cancel_body},
    {"ffmpeg_available", CommandMode::Sync, ffmpeg_body},
};

}  // namespace

std::span<const CommandEntry> compress_commands() { return kCommands; }

std::span<const std::string_view> compress_events() {
    static constexpr std::string_view kEvents[] = {
        "compress://progress",
    };
    return kEvents;
}

}  // namespace venno
