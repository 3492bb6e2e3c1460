#include "integrations/live_info_commands.h"

#include "integrations/lyrics.h"
#include "integrations/weather.h"
#include "kernel/palette.h"

namespace venno {
namespace {

Result<json> cover_palette_command(const CommandCall& call) {
    auto url = VENNO_TRY(call.args.text("url"));
    auto palette = VENNO_TRY(cover_palette(url, palette_cache()));
    return json(palette);
}

}  // namespace

std::span<const CommandEntry> live_info_commands() {
    // All three wait on outside services, so they run on the task pool.
    static const CommandEntry kCommands[] = {
        {"lyrics_get", CommandMode::Async, lyrics_get_command},
        {"weather_get", CommandMode::Async, weather_get_command},
        {"cover_palette", CommandMode::Async, cover_palette_command},
    };
    return kCommands;
}

}  // namespace venno
