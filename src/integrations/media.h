#pragma once
// The now-playing record: built by the "venno-media" watcher from the music
// player's record (music_player.h) or an MPRIS media session, stored, and sent to
// the page as "media://state" whenever it changes. The watcher is also the
// one place where transport controls reach a session. The rules are here;
// MediaService (media_service.h) owns the state and the watchers.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "integrations/music_player.h"
#include "kernel/command.h"
#include "kernel/json.h"

namespace venno {

struct MediaState {
    bool available = false;
    std::string source;
    bool is_music_player = false;
    std::string title;
    std::string artist;
    std::string album;
    std::int64_t duration_ms = 0;
    std::int64_t position_ms = 0;
    std::int64_t position_updated_at = 0;
    bool playing = false;
    bool can_next = false;
    bool can_prev = false;
    bool can_seek = false;
    std::string cover;
    bool position_approx = false;
    bool operator==(const MediaState&) const = default;
};

void to_json(json& j, const MediaState& state);

inline constexpr std::string_view kMediaStateEvent = "media://state";
inline constexpr std::string_view kMusicPlayerSource = "Venno Music";
inline constexpr std::string_view kMusicPlayerDetectedSource = "Venno Music (detectado)";

// ---- the watcher's channel ------------------------------------------------

struct MediaCommand {
    enum class Kind { Refresh, Control } kind = Kind::Refresh;
    std::string action;
    std::int64_t position_ms = 0;
    static MediaCommand refresh() { return {}; }
    static MediaCommand control(std::string action, std::int64_t position_ms) {
        return {Kind::Control, std::move(action), position_ms};
    }
};

// What the watcher does with the messages it takes.
struct MediaSteps {
    std::vector<MediaCommand> controls_now;  // applied at once, in order
    bool debounce = false;                   // a Refresh came: pause, then drain
    std::deque<MediaCommand> left;           // still queued behind that Refresh
};
// Messages while waiting: controls apply at once until the first Refresh,
// which starts the pause; what follows it waits for the drain.
MediaSteps media_steps(std::deque<MediaCommand> queue);
// After the pause: further Refreshes are dropped, controls kept in order;
// one rebuild follows them.
std::vector<MediaCommand> drain_controls(std::deque<MediaCommand> queue);

inline constexpr int kRefreshPauseMs = 60;
inline constexpr int kCoverRetryMs = 700;

// ---- building the record ----------------------------------------------------

// "venno" in the text, lower-cased by Unicode rules.
bool is_music_player_app_id(std::string_view text);

// The player's record when it is shown: it has a title and either a known
// executable or a recent push.
std::optional<MediaState> player_media_state(const MusicPlayerState& player, Instant now);

// One MPRIS session as the picker sees it.
struct SessionView {
    std::string source;
    bool playing = false;
    std::uint64_t started = 0;  // order in which it last began playing (0: never)
    std::uint64_t played = 0;   // order in which it was last seen playing (0: never)
};
// The session to show and control: the maker's player (its first playing
// session, else its first) before any other; other players only when allowed,
// then the current session: the latest to start playing that still plays,
// else the last to play, else the first.
std::optional<std::size_t> pick_media_session(std::span<const SessionView> sessions, bool allow_others);

// MPRIS reports a position but not when it held. The anchor kept from the
// last rebuild stays unless the track, the playing state or a seek changed
// it, or the reported position strays over a second from where the anchor
// says it should be, so an idle player rebuilds to the same record.
struct PositionAnchor {
    std::int64_t position_ms = 0;
    std::int64_t updated_at = 0;
};
PositionAnchor reanchor(const std::optional<PositionAnchor>& previous, std::int64_t reported_ms, bool playing,
                        bool changed, std::int64_t now_ms);

// ---- covers -----------------------------------------------------------------

inline constexpr std::size_t kCoverMaxBytes = 4'000'000;
inline constexpr std::size_t kCoverCacheLimit = 25;

// Local file bytes by path, or an error (OS layer: regular files only,
// opened without blocking, the size checked while reading).
using CoverReader = Result<std::string> (*)(const std::string& path);
Result<std::string> read_cover_file(const std::string& path);

// A data: cover longer than a picture of kCoverMaxBytes would give is dropped.
inline constexpr std::size_t kCoverMaxDataUrl = 64 + (kCoverMaxBytes + 2) / 3 * 4;

// Local covers are cached per track, so a player that writes every track's
// picture to one file shows each new one.
std::string cover_track_key(std::string_view title, std::string_view artist, std::string_view album);

struct CoverCache {
    struct Entry {
        std::string url;    // the address that was read
        std::string cover;  // its data URL
    };
    std::map<std::string, Entry> entries;  // track key -> cover
};
struct CoverResult {
    std::string cover;
    bool unreadable = false;  // a local cover that could not be read: retry
};
// A cover as the page may show it: file:// becomes a data URL (MIME from the
// bytes), read again for another track or another address; data: and
// https:// stay as given; anything else gives no cover.
CoverResult cover_for_page(std::string_view url, std::string_view track, CoverCache& cache,
                           CoverReader reader = read_cover_file);
// The music player's cover as the player gave it (an http:// address or a
// bare path the page cannot show still reaches it, and the palette reads a
// path), except a local file:// address, which becomes a data URL as above.
CoverResult player_cover_for_page(std::string_view url, std::string_view track, CoverCache& cache,
                                  CoverReader reader = read_cover_file);

// ---- commands -----------------------------------------------------------------

inline constexpr std::string_view kBadAction = "Acción no válida";

// The commands are MediaService's (media_service.h).
std::span<const std::string_view> media_events();

// OS layer: every MPRIS session's source, title and playing flag.
Result<json> list_media_sessions();

inline constexpr std::string_view kMediaThread = "venno-media";

}  // namespace venno
