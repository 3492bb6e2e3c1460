/*
 * Turns the music player's pushed or detected state into a MediaState and its JSON, and chooses
 * which system media session to show, preferring the player's own. It keeps a position anchor
 * steady against small drift and splits a queue of media commands at the first refresh. Cover
 * addresses are prepared for the page: local file covers are read through a caller-given reader,
 * turned into data: URLs and held in a cache keyed by track that is emptied when full.
 */
#include "integrations/media.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "kernel/ascii.h"
#include "kernel/base64.h"
#include "kernel/image.h"
#include "kernel/unicode.h"
#include "kernel/url.h"

namespace venno {

// The page reads is_music_player under the key "isVenno". The other keys are camel-cased field
// names.
void to_json(json& j, const MediaState& s) {
    j = json{
        {"available", s.available},
        {"source", s.source},
        {"isVenno", s.is_music_player},
        {"title", s.title},
        {"artist", s.artist},
        {"album", s.album},
        {"durationMs", s.duration_ms},
        {"positionMs", s.position_ms},
        {"positionUpdatedAt", s.position_updated_at},
        {"playing", s.playing},
        {"canNext", s.can_next},
        {"canPrev", s.can_prev},
        {"canSeek", s.can_seek},
        {"cover", s.cover},
        {"positionApprox", s.position_approx},
    };
}

// Commands before the first Refresh run now, and everything after it waits in `left` untouched.
// For example, [A, B, Refresh, C] gives controls_now [A, B], debounce set and left [C]. With no
// Refresh, every command runs now and debounce stays false.
MediaSteps media_steps(std::deque<MediaCommand> queue) {
    MediaSteps steps;
    while (!queue.empty()) {
        auto command = std::move(queue.front());
        queue.pop_front();
        if (command.kind == MediaCommand::Kind::Refresh) {
            steps.debounce = true;
            steps.left = std::move(queue);
            break;
        }
        steps.controls_now.push_back(std::move(command));
    }
    return steps;
}

// Keeps only Control commands, in order, and drops refreshes and any other kind.
std::vector<MediaCommand> drain_controls(std::deque<MediaCommand> queue) {
    std::vector<MediaCommand> controls;
    for (auto& command : queue)
        if (command.kind == MediaCommand::Kind::Control) controls.push_back(std::move(command));
    return controls;
}

// ---- building ------------------------------------------------------------------

bool is_music_player_app_id(std::string_view text) { return unicode_lower(text).find("venno") != std::string::npos; }

// Needs a title and either a known executable or a recent push. Next and previous are offered only
// when the executable is known, seeking never, and the position is marked approximate unless it
// was pushed.
std::optional<MediaState> player_media_state(const MusicPlayerState& player, Instant now) {
    bool pushed = push_is_recent(player, now);
    if (player.title.empty() || !(player.exe || pushed)) return std::nullopt;
    MediaState s;
    s.available = true;
    s.source = std::string(pushed ? kMusicPlayerSource : kMusicPlayerDetectedSource);
    s.is_music_player = true;
    s.title = player.title;
    s.artist = player.artist;
    s.album = player.album;
    s.cover = player.cover;
    s.duration_ms = player.duration_ms;
    s.position_ms = player.position_ms;
    s.position_updated_at = player.position_updated_at;
    s.playing = player.playing;
    s.can_next = s.can_prev = player.exe.has_value();
    s.can_seek = false;
    s.position_approx = !pushed;
    return s;
}

// The player's sessions are matched by "venno" in the source, ignoring case. The first playing one
// wins, or else the first one found. Otherwise, when allowed, the playing session with the latest
// start wins. For example, [paused A, playing B started 3, playing C started 7] gives C. Ties keep
// the earlier index.
std::optional<std::size_t> pick_media_session(std::span<const SessionView> sessions, bool allow_others) {
    std::optional<std::size_t> venno;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        if (!is_music_player_app_id(sessions[i].source)) continue;
        if (!venno || (sessions[i].playing && !sessions[*venno].playing)) venno = i;
    }
    if (venno) return venno;
    // With no player session and others not allowed, or with no sessions at all, nothing is
    // picked.
    if (!allow_others || sessions.empty()) return std::nullopt;
    std::optional<std::size_t> latest_start, last_played;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const auto& s = sessions[i];
        if (s.playing && (!latest_start || s.started > sessions[*latest_start].started)) latest_start = i;
        if (s.played > 0 && (!last_played || s.played > sessions[*last_played].played)) last_played = i;
    }
    if (latest_start) return latest_start;
    if (last_played) return last_played;
    // With none playing and none ever played (played of 0), the first session is used.
    return 0;
}

PositionAnchor reanchor(const std::optional<PositionAnchor>& previous, std::int64_t reported_ms, bool playing,
                        bool changed, std::int64_t now_ms) {
    // A negative reported position is clamped to 0 for a new anchor.
    PositionAnchor fresh{std::max<std::int64_t>(0, reported_ms), now_ms};
    if (!previous || changed) return fresh;
    std::int64_t expected = previous->position_ms + (playing ? now_ms - previous->updated_at : 0);
    // Example: previous {10000 ms, set at 50000}, now 52000 and playing gives an expected 12000. A
    // report of 12400 is within 1000, so the previous anchor is kept and the shown position does
    // not jitter. A report of 13500 re-anchors to {13500, 52000}.
    if (std::llabs(expected - reported_ms) > 1000) return fresh;
    return *previous;
}

// ---- covers ---------------------------------------------------------------------

std::string cover_track_key(std::string_view title, std::string_view artist, std::string_view album) {
    std::string key;
    // Plus 2 for the two "|" separators.
    key.reserve(title.size() + artist.size() + album.size() + 2);
    key.append(title).append("|").append(artist).append("|").append(album);
    return key;
}

namespace {

// The path a file:// address names on this machine (file:///path or
// file://localhost/path); none for any other address or host.
std::optional<std::string> local_file_path(std::string_view url) {
    auto colon = url.find("://");
    if (colon == std::string_view::npos || ascii_lower(url.substr(0, colon)) != "file") return std::nullopt;
    auto rest = url.substr(colon + 3);
    if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    return percent_decode(rest);
}

// A cache hit needs the same track and the same address, so a new cover address for a track is
// read again. A failed read returns an empty cover with the flag set and caches nothing, so the
// next call tries again.
CoverResult local_cover(std::string_view url, const std::string& path, std::string_view track, CoverCache& cache,
                        CoverReader reader) {
    const std::string key(track);
    if (auto hit = cache.entries.find(key); hit != cache.entries.end() && hit->second.url == url)
        return {hit->second.cover, false};
    auto bytes = reader(path);
    if (!bytes) return {"", true};
    // JPEG is assumed when probe_image does not recognise the bytes.
    std::string mime = "image/jpeg";
    if (auto info = probe_image(*bytes)) {
        switch (info->format) {
            case ImageFormat::Png: mime = "image/png"; break;
            case ImageFormat::Jpeg: mime = "image/jpeg"; break;
            case ImageFormat::Gif: mime = "image/gif"; break;
            case ImageFormat::Bmp: mime = "image/bmp"; break;
            case ImageFormat::WebP: mime = "image/webp"; break;
        }
    }
    // The whole file is embedded: base64 turns every 3 bytes into 4 characters, so a 300,000-byte
    // file gives 400,000 characters plus the header.
    auto data_url = "data:" + mime + ";base64," + base64_encode(*bytes);
    // The cache is cleared only when it is full and the key is new. Replacing an existing track's
    // entry never clears it.
    if (cache.entries.size() >= kCoverCacheLimit && !cache.entries.contains(key)) cache.entries.clear();
    cache.entries.insert_or_assign(key, CoverCache::Entry{std::string(url), data_url});
    return {std::move(data_url), false};
}

}  // namespace

// Prefixes are compared ignoring case. substr on a shorter address just yields the shorter text.
CoverResult cover_for_page(std::string_view url, std::string_view track, CoverCache& cache, CoverReader reader) {
    // The page's content policy takes data: pictures as they come.
    if (ascii_lower(url.substr(0, 5)) == "data:") {
        // A data: address over kCoverMaxDataUrl is replaced by the empty result rather than passed
        // on.
        if (url.size() > kCoverMaxDataUrl) return {};
        return {std::string(url), false};
    }
    if (ascii_lower(url.substr(0, 8)) == "https://") return {std::string(url), false};
    if (auto path = local_file_path(url)) return local_cover(url, *path, track, cache, reader);
    return {};
}

CoverResult player_cover_for_page(std::string_view url, std::string_view track, CoverCache& cache, CoverReader reader) {
    if (auto path = local_file_path(url)) return local_cover(url, *path, track, cache, reader);
    return {std::string(url), false};
}

// The single event this module sends, the media state update.
std::span<const std::string_view> media_events() {
    static constexpr std::string_view kEvents[] = {
        kMediaStateEvent,
    };
    return kEvents;
}

}  // namespace venno
