#pragma once
// Lyrics of the playing track: the music player's own web service first, then
// LRCLIB, with a process-wide cache of the answers.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/guarded.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

struct CommandCall;

struct LyricLine {
    double t = 0;  // seconds from the start of the track
    std::string text;
};

struct LyricsResult {
    std::vector<LyricLine> synced;
    std::string plain;
    bool instrumental = false;
    std::string source;  // "Venno Music · LRCLIB", "LRCLIB" or ""
};

void to_json(json& j, const LyricLine& line);
void to_json(json& j, const LyricsResult& result);

struct LyricsQuery {
    std::string title;
    std::string artist;
    std::string album;
    std::uint64_t duration_s = 0;  // 0 = unknown
};

inline constexpr std::string_view kVennoLyricsSource = "Venno Music · LRCLIB";
inline constexpr std::string_view kLrclibSource = "LRCLIB";

// Timed lines of an LRC document, sorted by time (equal times keep their order).
std::vector<LyricLine> parse_lrc(std::string_view text);

// Answers keyed by title, artist and duration. Holds at most 65 entries: it is
// emptied when a new answer arrives while it holds more than 64.
using LyricsCache = Guarded<std::map<std::string, LyricsResult>>;

LyricsCache& lyrics_cache();

// Title and artist cut to 200 characters, "|"-joined with the duration and
// lower-cased.
std::string lyrics_cache_key(const LyricsQuery& query);

// The lookup behind lyrics_get. Never fails: no lyrics is the empty record.
// The empty record is kept only when the services said they have nothing; a
// lookup that could not reach them is asked again next time.
LyricsResult find_lyrics(LyricsQuery query, LyricsCache& cache);

// Base addresses (scheme, host, port), overridable for tests.
std::string venno_lyrics_base_url();  // VENNO_LYRICS_URL
std::string lrclib_base_url();        // VENNO_LRCLIB_URL

// Body of the lyrics_get command.
Result<json> lyrics_get_command(const CommandCall& call);

}  // namespace venno
