/*
 * Keeps one record of the music player up to date from three sources: its state file, read
 * strictly, the results of an audio scan, and JSON pushes to a loopback HTTP route. It also
 * predicts the record right after a command is sent to the player. Each apply_ function receives
 * both a steady-clock instant and Unix milliseconds and changes the shared MusicPlayerState in
 * place. While a push is recent, the file and audio updates leave the record alone. Position is
 * stored as position_ms plus the Unix-ms stamp at which it was set, so playing time accrues from
 * that stamp. For pushes, push_request_complete decides when buffered bytes form a whole request,
 * read_push_request checks the route and headers and parses the body, and push_response builds the
 * reply.
 */
#include "integrations/music_player.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "kernel/ascii.h"
#include "kernel/files.h"
#include "kernel/unicode.h"

namespace venno {

// Returns false when no push was ever recorded. The comparison is strict: a push 39 s ago counts
// as recent, one exactly 40 s ago does not.
bool push_is_recent(const MusicPlayerState& state, Instant now) {
    return state.pushed_at && now - *state.pushed_at < kPushTrusted;
}

// ---- player.json ----------------------------------------------------------

namespace {

// Returns a pointer into the object for the key's value, or null when the key is absent. Every
// caller checks is_object before calling.
const json* member(const json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A text that may be absent (the fallback) but never null or another type.
Result<std::string> strict_text(const json& object, std::string_view key) {
    const json* v = member(object, key);
    // An absent key and an empty string both come back as "", so callers cannot tell them apart.
    if (v == nullptr) return std::string();
    if (!v->is_string()) return fail("tipo incorrecto: " + std::string(key));
    return v->get<std::string>();
}

// A text that may be absent or null.
Result<std::optional<std::string>> nullable_text(const json& object, std::string_view key) {
    const json* v = member(object, key);
    // Absent and null both give an empty optional, while an explicit "" is kept as a present
    // value.
    if (v == nullptr || v->is_null()) return std::optional<std::string>();
    if (!v->is_string()) return fail("tipo incorrecto: " + std::string(key));
    return std::optional<std::string>(v->get<std::string>());
}

Result<PlayerSong> read_song(const json& song) {
    if (!song.is_object()) return fail("canción no válida");
    PlayerSong out;
    out.title = VENNO_TRY(strict_text(song, "title"));
    // A non-empty "artist" wins. Otherwise the names from an "artists" array are joined with ", ",
    // so [{"name":"A"},"B",3] gives "A, B" and the 3 is skipped.
    auto artist = VENNO_TRY(strict_text(song, "artist"));
    if (!artist.empty()) {
        out.artist = artist;
    } else if (const json* artists = member(song, "artists"); artists && artists->is_array()) {
        std::string joined;
        for (const auto& name : artist_names(*artists)) joined += (joined.empty() ? "" : ", ") + name;
        out.artist = joined;
    }
    // Album may be a string or an object with a string "name". Any other type is ignored, whereas
    // a wrongly typed title, artist or cover fails the song.
    if (const json* album = member(song, "album")) {
        if (album->is_string())
            out.album = album->get<std::string>();
        else if (album->is_object())
            if (const json* name = member(*album, "name"); name && name->is_string())
                out.album = name->get<std::string>();
    }
    auto cover = VENNO_TRY(nullable_text(song, "cover"));
    auto thumb = VENNO_TRY(nullable_text(song, "thumb"));
    // A present cover, even "", wins over thumb. When both are absent or null, cover is "".
    out.cover = cover ? *cover : thumb.value_or("");
    // Absent or null leaves the duration at 0. A number is taken as seconds, so 215.5 becomes
    // 215500.
    if (const json* duration = member(song, "duration"); duration && !duration->is_null()) {
        if (!duration->is_number()) return fail("tipo incorrecto: duration");
        out.duration_ms = seconds_to_ms(duration->get<double>());
    }
    return out;
}

}  // namespace

// Example: 1.2345 s is 1234.5 ms and becomes 1234, and -0.0019 s becomes -1. The int64 maximum
// converted to double rounds up to 2^63, so the >= test catches every value the final cast could
// not hold, including +infinity.
std::int64_t seconds_to_ms(double seconds) {
    double ms = seconds * 1000.0;
    if (std::isnan(ms)) return 0;
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    if (ms <= static_cast<double>(lo)) return lo;
    if (ms >= static_cast<double>(hi)) return hi;
    return static_cast<std::int64_t>(ms);  // toward zero
}

// A non-array yields no names. Objects add their string "name" and strings add themselves, in
// order; everything else is skipped.
std::vector<std::string> artist_names(const json& artists) {
    std::vector<std::string> names;
    if (!artists.is_array()) return names;
    for (const auto& item : artists) {
        if (item.is_object()) {
            if (const json* name = member(item, "name"); name && name->is_string())
                names.push_back(name->get<std::string>());
        } else if (item.is_string()) {
            names.push_back(item.get<std::string>());
        }
    }
    return names;
}

Result<PlayerFile> parse_player_file(std::string_view text) {
    auto doc = VENNO_TRY(parse_strict_json(text));
    if (!doc.is_object()) return fail("player.json no es un objeto");
    const json* queue = member(doc, "queue");
    if (queue == nullptr || !queue->is_object()) return fail("falta queue");
    const json* songs = member(*queue, "songs");
    if (songs == nullptr || !songs->is_array()) return fail("falta queue.songs");
    // The index must be a JSON integer, so 1.0 fails. A signed integer must not be negative; an
    // unsigned one is always accepted.
    const json* index = member(*queue, "index");
    if (index == nullptr || !index->is_number_integer() ||
        (index->is_number_integer() && !index->is_number_unsigned() && index->get<std::int64_t>() < 0))
        return fail("queue.index no válido");
    PlayerFile file;
    // "time" is optional and in seconds. When absent, the position stays 0.
    if (const json* time = member(doc, "time")) {
        if (!time->is_number()) return fail("tipo incorrecto: time");
        file.position_ms = seconds_to_ms(time->get<double>());
    }
    // Every song must be well-formed, the current one or not.
    std::vector<PlayerSong> read;
    for (const auto& song : *songs) read.push_back(VENNO_TRY(read_song(song)));
    // An index past the list is not an error: with index 3 and two songs, current stays empty
    // while position_ms is still set.
    auto at = index->get<std::uint64_t>();
    if (at < read.size()) file.current = std::move(read[at]);
    return file;
}

bool apply_player_file(MusicPlayerState& state, const PlayerSong& song, std::int64_t position_ms, std::int64_t file_ms,
                       Instant now, std::int64_t now_ms) {
    // Returns before touching any field, so a trusted push cannot be overwritten by an older file.
    if (push_is_recent(state, now)) return false;
    // Only title and artist decide whether the song changed; album, cover and duration do not.
    bool changed = song.title != state.title || song.artist != state.artist;
    state.title = song.title;
    state.artist = song.artist;
    state.album = song.album;
    state.cover = song.cover;
    state.duration_ms = song.duration_ms;
    state.position_ms = position_ms;
    // A paused player that just switched tracks wrote the file a while ago;
    // count its position from no earlier than two seconds back.
    state.position_updated_at = changed && !state.playing ? std::max(file_ms, now_ms - 2000) : file_ms;
    return true;
}

Result<PlayerFile> read_player_file(const std::filesystem::path& path) {
    // Read and parse failures both propagate as this function's error, and at most kPlayerFileMax
    // bytes are read.
    return parse_player_file(VENNO_TRY(read_whole_file(path, kPlayerFileMax)));
}

std::optional<std::filesystem::path> music_player_file_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    // Only an absolute XDG_CONFIG_HOME is used; an empty or relative value falls back to HOME.
    // HOME must also be absolute, or there is no path.
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return std::nullopt;
        base = std::filesystem::path(home) / ".config";
    }
    return base / "Venno Music" / "player.json";
}

// ---- audio ----------------------------------------------------------------

void apply_audio_scan(MusicPlayerState& state, const AudioScan& scan, Instant now, std::int64_t now_ms) {
    // The exe is only ever set here, never cleared.
    if (scan.exe) state.exe = scan.exe;
    // The audible stamps are updated before the push check, so sound heard during a trusted push
    // still counts once the push expires.
    if (scan.audible) {
        state.audible_at = now;
        state.audible_at_ms = now_ms;
    }
    bool recent = state.audible_at && now - *state.audible_at < kAudibleRecent;
    // A hold set by apply_player_command keeps its predicted playing flag for 1.6 s or 2.5 s, even
    // against what the scan hears.
    bool released = !state.hold_until || now >= *state.hold_until;
    if (push_is_recent(state, now)) return;
    if (released && recent != state.playing) {
        if (state.playing) {
            // Fell silent: count what played until it was last heard.
            std::int64_t played = state.audible_at_ms > state.position_updated_at
                                      ? state.audible_at_ms - state.position_updated_at
                                      : now_ms - state.position_updated_at;
            state.position_ms += std::max<std::int64_t>(0, played);
            state.position_updated_at = now_ms;
        } else {
            // The sound began a little before this cycle heard it.
            state.position_updated_at = now_ms - 120;
        }
        state.playing = recent;
    }
    // This is reached only without a recent push. An absent player then forces playing off, even
    // during a hold.
    if (!scan.exe) state.playing = false;
}

// ---- commands to the player -----------------------------------------------

std::optional<std::string_view> player_command_for(std::string_view action) {
    // "play" and "pause" both map to toggle, so the outcome depends on the player's own state.
    // "prev" becomes "previous", and anything else has no command.
    if (action == "play" || action == "pause" || action == "toggle") return "toggle";
    if (action == "next") return "next";
    if (action == "prev") return "previous";
    return std::nullopt;
}

void apply_player_command(MusicPlayerState& state, std::string_view command, Instant now, std::int64_t now_ms) {
    using namespace std::chrono_literals;
    // Marking the player audible now keeps the scan's recent-sound test true, so the next scan
    // does not undo the prediction.
    if (command == "next" || command == "previous") {
        state.position_ms = 0;
        state.position_updated_at = now_ms;
        state.playing = true;
        state.audible_at = now;
        state.audible_at_ms = now_ms;
        state.hold_until = now + 2500ms;
    } else if (command == "toggle") {
        if (state.playing) {
            // Pausing banks the time played: with a stamp of 10000 and now 13500, the position
            // grows by 3500 ms. Commands other than these three change nothing.
            state.position_ms += now_ms - state.position_updated_at;
            state.playing = false;
        } else {
            state.audible_at = now;
            state.audible_at_ms = now_ms;
            state.playing = true;
        }
        state.position_updated_at = now_ms;
        state.hold_until = now + 1600ms;
    }
}

Result<std::filesystem::path> music_player_install_path() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // Unlike the config path, HOME here need not be absolute. A missing or non-UTF-8 HOME fails,
    // and the message quotes a lossy copy as JSON.
    if (data != nullptr && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr) return fail("environment variable not found");
        if (!is_valid_utf8(home))
            return fail("environment variable was not valid unicode: " + json(utf8_lossy(home)).dump());
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return base / "Venno Music" / std::string(kPlayerProgram);
}

// ---- push endpoint ----------------------------------------------------------

namespace {

// Absent or null gives an empty optional. Unsigned values above the int64 maximum fail, and so do
// floats such as 1.5 and any non-number.
Result<std::optional<std::int64_t>> push_integer(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (v == nullptr || v->is_null()) return std::optional<std::int64_t>();
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail("fuera de rango: " + std::string(key));
        return std::optional<std::int64_t>(static_cast<std::int64_t>(u));
    }
    if (v->is_number_integer()) return std::optional<std::int64_t>(v->get<std::int64_t>());
    return fail("tipo incorrecto: " + std::string(key));
}

// The request's header block split into lines, without their CR.
std::vector<std::string_view> header_lines(std::string_view head) {
    std::vector<std::string_view> lines;
    // "A\r\nB" gives ["A", "B"], and "A\n" gives only ["A"] because the loop stops once the text
    // is used up. Only one trailing CR is removed from each line.
    while (!head.empty()) {
        auto nl = head.find('\n');
        auto line = head.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        head.remove_prefix(nl + 1);
    }
    return lines;
}

// The value of the first header of that name (lower case, with its colon).
std::optional<std::string_view> header_value(std::string_view head, std::string_view lower_name_colon) {
    // The name is compared case-insensitively, the value is trimmed, and the first matching line
    // wins. The request line is scanned too but cannot carry a colon-suffixed name at its start.
    for (auto line : header_lines(head)) {
        if (line.size() >= lower_name_colon.size() &&
            ascii_lower(line.substr(0, lower_name_colon.size())) == lower_name_colon)
            return trim_ascii(line.substr(lower_name_colon.size()));
    }
    return std::nullopt;
}

// A missing, empty or non-digit value, or one too large, gives 0, so such a request is complete as
// soon as its headers end. "+42" gives 42 and "4 2" gives 0.
std::uint64_t content_length(std::string_view head) {
    auto value = header_value(head, "content-length:");
    if (!value) return 0;
    auto digits = *value;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return 0;
    std::uint64_t n = 0;
    for (char c : digits) {
        if (!is_ascii_digit(static_cast<unsigned char>(c))) return 0;
        // The bound is conservative: it refuses some values that would still fit, and never lets
        // n*10+9 overflow.
        if (n > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return 0;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n;
}

}  // namespace

// Each text may be absent or null, and "playing" defaults to false when absent. A wrongly typed
// field fails the whole body.
Result<Push> parse_push(std::string_view body) {
    auto doc = VENNO_TRY(parse_strict_json(body));
    if (!doc.is_object()) return fail("el cuerpo no es un objeto");
    Push push;
    push.title = VENNO_TRY(nullable_text(doc, "title"));
    push.artist = VENNO_TRY(nullable_text(doc, "artist"));
    push.cover = VENNO_TRY(nullable_text(doc, "cover"));
    if (const json* playing = member(doc, "playing")) {
        if (!playing->is_boolean()) return fail("tipo incorrecto: playing");
        push.playing = playing->get<bool>();
    }
    push.progress_ms = VENNO_TRY(push_integer(doc, "progressMs"));
    push.duration_ms = VENNO_TRY(push_integer(doc, "durationMs"));
    return push;
}

void apply_push(MusicPlayerState& state, const Push& push, Instant now, std::int64_t now_ms) {
    state.pushed_at = now;
    // Playing is always overwritten. A push without a title that is not playing clears the title,
    // while absent artist, cover or duration keep their old values.
    state.playing = push.playing;
    if (push.title)
        state.title = *push.title;
    else if (!push.playing)
        state.title.clear();
    if (push.artist) state.artist = *push.artist;
    if (push.cover) state.cover = *push.cover;
    if (push.duration_ms) state.duration_ms = *push.duration_ms;
    // A missing progressMs restarts the position at 0 from now.
    state.position_ms = push.progress_ms.value_or(0);
    state.position_updated_at = now_ms;
}

bool push_request_complete(std::string_view bytes) {
    auto text = utf8_lossy(bytes);
    auto end = text.find("\r\n\r\n");
    // Until the blank line after the headers arrives, the request is incomplete.
    if (end == std::string::npos) return false;
    std::uint64_t length = content_length(std::string_view(text).substr(0, end));
    // Lengths are compared in the decoded text's bytes, as the body is read.
    return text.size() >= end + 4 && text.size() - (end + 4) >= length;
}

PushAnswer read_push_request(std::string_view raw) {
    constexpr std::string_view kRoute = "POST /api/nowplaying ";
    auto text = utf8_lossy(raw);
    // The trailing space in the route makes "/api/nowplayingX" fail to match. A failed check
    // returns route false, which is answered with 404.
    if (text.size() < kRoute.size() || std::string_view(text).substr(0, kRoute.size()) != kRoute) return {};
    auto end = text.find("\r\n\r\n");
    if (end == std::string::npos) return {};
    auto head = std::string_view(text).substr(0, end);
    // A browser page can send a simple request (text/plain, a form) here
    // without any preflight: only JSON from a program that is not a page counts.
    auto type = header_value(head, "content-type:");
    if (!type) return {};
    // Parameters after ';' are dropped before comparing, so "Application/JSON; charset=utf-8" is
    // accepted.
    auto media_type = ascii_lower(trim_ascii(type->substr(0, type->find(';'))));
    if (media_type != "application/json") return {};
    if (header_value(head, "origin:")) return {};
    PushAnswer answer;
    answer.route = true;
    // An invalid body still counts as the route: it gets a 200 answer, but no push is applied.
    if (auto push = parse_push(std::string_view(text).substr(end + 4))) answer.push = std::move(*push);
    return answer;
}

std::string push_response(bool route) {
    std::string_view status = route ? "200 OK" : "404 Not Found";
    std::string_view body = route ? R"({"ok":true})" : R"({"error":"no"})";
    std::string out = "HTTP/1.1 ";
    out += status;
    out += "\r\nContent-Type: application/json\r\nContent-Length: ";
    // Content-Length is taken from the body actually sent, and the connection is closed after the
    // reply.
    out += std::to_string(body.size());
    out += "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

std::uint16_t music_push_port() {
    const char* value = std::getenv("VENNO_MUSIC_PUSH_PORT");
    if (value == nullptr || value[0] == '\0') return kPushPort;
    char* end = nullptr;
    // Trailing characters such as "80a", and values outside 1–65535 such as "0" or "70000", fall
    // back to kPushPort. Leading spaces or a '+' sign are accepted by strtol.
    long port = std::strtol(value, &end, 10);
    if (*end != '\0' || port < 1 || port > 65535) return kPushPort;
    return static_cast<std::uint16_t>(port);
}

}  // namespace venno
