/*
 * Looks up the lyrics of one track by asking the player's web service and, when it has no answer
 * or cannot be reached, LRCLIB. Each reply is parsed strictly: a field of the wrong type turns the
 * whole reply into a failure. LRCLIB's LRC text becomes timed lines through parse_lrc and a stable
 * merge sort. Answers are cached under a key built from the trimmed title, artist and duration,
 * and an empty answer is cached only when no service failed outright. lyrics_get_command reads the
 * call's arguments and runs find_lyrics against the process-wide cache.
 */
#include "integrations/lyrics.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "kernel/http.h"
#include "kernel/unicode.h"
#include "kernel/command.h"

namespace venno {
namespace {

// Applied both to the title and artist sent to the services and to the cache key, so the requests
// and the cache see the same text.
constexpr std::size_t kMaxKeyChars = 200;
// The whole map is cleared, not its oldest entry.
constexpr std::size_t kCacheLimit = 64;  // emptied when more than this are held
// Defaults handed to service_url together with an environment variable name, which the base URL
// functions below use.
constexpr std::string_view kVennoLyricsHost = "https://music.venno.es";
constexpr std::string_view kLrclibHost = "https://lrclib.net";

// What one service said. Failed (unreachable, 5xx, garbage) must not be
// remembered as "no lyrics"; NotFound is the service's own answer.
enum class Outcome { Found, NotFound, Failed };

// Defaults to Failed with an empty result, so a bare `return {}` in ask reports a failure.
struct SourceReply {
    Outcome outcome = Outcome::Failed;
    LyricsResult result;
};

// The whole text must be a number: "1.5x" and "" give none, "+03" gives 3 and "+-5" is refused so
// that only one sign is allowed. from_chars also accepts "inf" and "nan", which is how a NaN time
// can reach sort_by_time.
std::optional<double> read_decimal(std::string_view s) {
    // Decimal syntax with an optional sign, "+" included (from_chars takes only "-").
    bool plus = s.starts_with('+');
    if (plus) s.remove_prefix(1);
    if (s.empty() || (plus && s.starts_with('-'))) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Stable merge sort by time. A time that does not compare (NaN) counts as
// equal to any other, which std::stable_sort's ordering rules do not allow.
void sort_by_time(std::vector<LyricLine>& lines) {
    // Bottom-up passes: each pass merges neighbouring runs of `width` lines into runs of 2*width.
    // Five lines take three passes (widths 1, 2, 4). A line from the right run is taken only when
    // its time is strictly smaller, so equal or NaN times keep their left-first order.
    std::vector<LyricLine> buffer(lines.size());
    for (std::size_t width = 1; width < lines.size(); width *= 2) {
        for (std::size_t lo = 0; lo < lines.size(); lo += 2 * width) {
            std::size_t mid = std::min(lo + width, lines.size());
            std::size_t hi = std::min(lo + 2 * width, lines.size());
            std::size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi) buffer[out++] = std::move(lines[b].t < lines[a].t ? lines[b++] : lines[a++]);
            while (a < mid) buffer[out++] = std::move(lines[a++]);
            while (b < hi) buffer[out++] = std::move(lines[b++]);
        }
        // Every slot of buffer is written in each pass, so after the swap `lines` holds the merged
        // runs and buffer becomes the scratch space for the next pass.
        lines.swap(buffer);
    }
}

// Fields of the player service's reply: absent takes the default, but a
// present key must hold its type (null included).
bool read_line(const json& v, LyricLine& line) {
    // Both keys are required here. Any JSON number is accepted for "t" and converted to double.
    if (!v.is_object()) return false;
    auto t = v.find("t");
    auto text = v.find("text");
    if (t == v.end() || !t->is_number() || text == v.end() || !text->is_string()) return false;
    line.t = t->get<double>();
    line.text = text->get<std::string>();
    return true;
}

// Missing keys keep their defaults, but a present key of the wrong type rejects the whole reply,
// which ask then counts as Failed.
std::optional<LyricsResult> read_player_lyrics(const json& v) {
    if (!v.is_object()) return std::nullopt;
    LyricsResult r;
    if (auto it = v.find("synced"); it != v.end()) {
        if (!it->is_array()) return std::nullopt;
        // A single malformed line rejects every line, so a partly good list is never shown.
        for (const auto& item : *it) {
            LyricLine line;
            if (!read_line(item, line)) return std::nullopt;
            r.synced.push_back(std::move(line));
        }
    }
    if (auto it = v.find("plain"); it != v.end()) {
        if (!it->is_string()) return std::nullopt;
        r.plain = it->get<std::string>();
    }
    if (auto it = v.find("instrumental"); it != v.end()) {
        if (!it->is_boolean()) return std::nullopt;
        r.instrumental = it->get<bool>();
    }
    // The service's own "source" must be a string if it is sent, but the value is always replaced
    // by kVennoLyricsSource.
    if (auto it = v.find("source"); it != v.end() && !it->is_string()) return std::nullopt;
    r.source = kVennoLyricsSource;
    return r;
}

// Unlike the player service, LRCLIB may send null for the lyric fields, which counts as absent.
// "instrumental" must still be a boolean.
std::optional<LyricsResult> read_lrclib_hit(const json& v) {
    if (!v.is_object()) return std::nullopt;
    LyricsResult r;
    if (auto it = v.find("syncedLyrics"); it != v.end() && !it->is_null()) {
        if (!it->is_string()) return std::nullopt;
        // LRCLIB's synced lyrics arrive as LRC text and become timed, sorted lines here.
        r.synced = parse_lrc(it->get_ref<const std::string&>());
    }
    if (auto it = v.find("plainLyrics"); it != v.end() && !it->is_null()) {
        if (!it->is_string()) return std::nullopt;
        r.plain = it->get<std::string>();
    }
    if (auto it = v.find("instrumental"); it != v.end()) {
        if (!it->is_boolean()) return std::nullopt;
        r.instrumental = it->get<bool>();
    }
    r.source = kLrclibSource;
    return r;
}

// Sends one lookup; a 404 is the service saying it has nothing.
template <class Reader>
SourceReply ask(const HttpRequest& request, Reader read) {
    // Only a 404 is NotFound. A send error, any other non-OK status, a body that is not JSON or
    // one the reader refuses all give the default Failed reply.
    auto response = http_client().send(request);
    if (!response) return {};
    if (response->status == 404) return {Outcome::NotFound, {}};
    if (!response->ok()) return {};
    auto body = response->json_body();
    if (!body) return {};
    auto result = read(*body);
    if (!result) return {};
    return {Outcome::Found, std::move(*result)};
}

SourceReply ask_player_service(const LyricsQuery& q) {
    // Album and duration are added only when known (non-empty, non-zero), so unknown values are
    // not sent as filters.
    auto request = HttpRequest::get(venno_lyrics_base_url() + "/ytm/api/lyrics")
                       .param("title", q.title)
                       .param("artist", q.artist)
                       .header("X-Venno-Device", "VennoIsland");
    if (!q.album.empty()) request.param("album", q.album);
    if (q.duration_s != 0) request.param("duration", std::to_string(q.duration_s));
    auto reply = ask(request, read_player_lyrics);
    const auto& r = reply.result;
    // An answer with nothing in it is no answer: LRCLIB gets its turn.
    if (reply.outcome == Outcome::Found && r.synced.empty() && r.plain.empty() && !r.instrumental)
        reply.outcome = Outcome::NotFound;
    return reply;
}

// LRCLIB is never sent the album, only the title, the artist and a known duration.
SourceReply ask_lrclib(const LyricsQuery& q) {
    auto request =
        HttpRequest::get(lrclib_base_url() + "/api/get").param("track_name", q.title).param("artist_name", q.artist);
    if (q.duration_s != 0) request.param("duration", std::to_string(q.duration_s));
    return ask(request, read_lrclib_hit);
}

}  // namespace

// The JSON keys match the struct fields one for one.
void to_json(json& j, const LyricLine& line) { j = json{{"t", line.t}, {"text", line.text}}; }

void to_json(json& j, const LyricsResult& r) {
    j = json{{"synced", r.synced}, {"plain", r.plain}, {"instrumental", r.instrumental}, {"source", r.source}};
}

// Each line's leading bracket tags are read in turn. "[00:12.5][01:02]Hola" gives two lines, at
// 12.5 s and 62 s, both reading "Hola". A tag such as "[ar:Ana]" has a colon but no numbers and is
// skipped. A line with no usable time adds nothing.
std::vector<LyricLine> parse_lrc(std::string_view text) {
    std::vector<LyricLine> lines;
    while (true) {
        auto newline = text.find('\n');
        std::string_view rest = text.substr(0, newline);
        std::vector<double> times;
        while (rest.starts_with('[')) {
            auto close = rest.find(']');
            // An unclosed "[" ends tag reading, and the rest, bracket included, becomes the words.
            if (close == std::string_view::npos) break;
            std::string_view tag = rest.substr(1, close - 1);
            rest.remove_prefix(close + 1);
            auto colon = tag.find(':');
            // A tag with no colon is dropped, and reading goes on with the next tag.
            if (colon == std::string_view::npos) continue;
            auto minutes = read_decimal(tag.substr(0, colon));
            auto seconds = read_decimal(tag.substr(colon + 1));
            // Minutes times 60 plus seconds: "[01:02.50]" gives 62.5.
            if (minutes && seconds) times.push_back(*minutes * 60.0 + *seconds);
        }
        std::string_view words = trim_unicode(rest);
        // Every time the line carries gets its own copy of the words, even when the words are
        // empty.
        for (double t : times) lines.push_back({t, std::string(words)});
        // A last line with no newline is still read. Empty text gives one empty line and so no
        // timed lines.
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    // Sorting after all lines are read interleaves repeated-tag lines with the rest by time.
    sort_by_time(lines);
    return lines;
}

// A function-local static: one cache per process, built on first use.
LyricsCache& lyrics_cache() {
    static LyricsCache cache;
    return cache;
}

// For example, "Hola", "Ana" and 215 seconds give "hola|ana|215". The album is not part of the
// key, and lower-casing happens after joining, so case differences share an entry.
std::string lyrics_cache_key(const LyricsQuery& q) {
    std::string key(utf8_prefix(q.title, kMaxKeyChars));
    key += '|';
    key += utf8_prefix(q.artist, kMaxKeyChars);
    key += '|';
    key += std::to_string(q.duration_s);
    return unicode_lower(key);
}

LyricsResult find_lyrics(LyricsQuery q, LyricsCache& cache) {
    // Trimmed before the key is built and before any request, so long titles ask for and cache the
    // same text.
    q.title = std::string(utf8_prefix(q.title, kMaxKeyChars));
    q.artist = std::string(utf8_prefix(q.artist, kMaxKeyChars));
    const std::string key = lyrics_cache_key(q);
    // The lock is held only for the lookup. The services are asked outside it, so two calls for
    // one key may both ask, and the later write wins.
    auto cached = cache.with_locked([&](const auto& entries) -> std::optional<LyricsResult> {
        if (auto it = entries.find(key); it != entries.end()) return it->second;
        return std::nullopt;
    });
    if (cached) return *cached;

    SourceReply first = ask_player_service(q);
    SourceReply answer = first;
    // LRCLIB is asked only when the player service did not answer with lyrics, whether it said
    // NotFound or failed.
    if (first.outcome != Outcome::Found) answer = ask_lrclib(q);
    // Drops any partial result, so only a Found answer's lyrics can be returned or cached.
    if (answer.outcome != Outcome::Found) answer.result = LyricsResult{};
    // "No lyrics" is remembered only when every service asked said so itself:
    // a service that could not be reached may well have them next time.
    const LyricsResult& r = answer.result;
    const bool nothing = r.synced.empty() && r.plain.empty() && !r.instrumental;
    // Traced: player Found means keep. Player NotFound and LRCLIB NotFound means keep the empty
    // record. Player Failed and LRCLIB NotFound means skip. Player Failed and LRCLIB Found with
    // lyrics means keep. An LRCLIB failure is never kept.
    const bool keep = answer.outcome != Outcome::Failed && (!nothing || first.outcome != Outcome::Failed);

    if (keep) {
        cache.with_locked([&](auto& entries) {
            // Strictly more than 64, so the map grows to 65 entries; the next new answer then
            // clears it and leaves 1.
            if (entries.size() > kCacheLimit) entries.clear();
            entries.insert_or_assign(key, answer.result);
        });
    }
    // The answer is returned even when it was not cached.
    return answer.result;
}

// The environment variable, when set, replaces the default host, as the tests rely on.
std::string venno_lyrics_base_url() { return service_url("VENNO_LYRICS_URL", kVennoLyricsHost); }
std::string lrclib_base_url() { return service_url("VENNO_LRCLIB_URL", kLrclibHost); }

// Title and artist are required, and a missing one returns the argument error. Album defaults to
// "" and durationS to 0 (unknown).
Result<json> lyrics_get_command(const CommandCall& call) {
    LyricsQuery q;
    q.title = VENNO_TRY(call.args.text("title"));
    q.artist = VENNO_TRY(call.args.text("artist"));
    q.album = VENNO_TRY(call.args.opt_text("album")).value_or("");
    q.duration_s = VENNO_TRY(call.args.opt_uint("durationS")).value_or(0);
    return json(find_lyrics(std::move(q), lyrics_cache()));
}

}  // namespace venno
