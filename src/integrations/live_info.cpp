#include "integrations/live_info.h"

#include "integrations/lyrics.h"
#include "integrations/weather.h"
#include "modules/ai/palette.h"

namespace venno {

std::span<const CommandSpec> live_info_commands() {
    // All three wait on outside services, so they run on the task pool.
    static constexpr CommandSpec kCommands[] = {
        {"lyrics_get", CommandMode::Async, lyrics_get_command},
        {"weather_get", CommandMode::Async, weather_get_command},
        {"cover_palette", CommandMode::Async, cover_palette_command},
    };
    return kCommands;
}

}  // namespace venno
