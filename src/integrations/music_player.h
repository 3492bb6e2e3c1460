#pragma once
// The maker's music player "Venno Music": the core's record of it, filled from
// its audio (PulseAudio sink inputs), its state file "player.json" and its
// pushes to a loopback endpoint, and the commands that start or steer it.
// The rules below take their clocks as arguments; the OS layer gathers the
// facts (music_player_linux.cpp, music_player_posix.cpp).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

struct CommandCall;

using Instant = std::chrono::steady_clock::time_point;

struct MusicPlayerState {
    std::string title;
    std::string artist;
    std::string album;
    std::string cover;               // as the player names it
    std::optional<std::string> exe;  // known while its audio is found
    std::optional<Instant> audible_at;
    std::optional<Instant> hold_until;
    std::optional<Instant> pushed_at;
    std::int64_t duration_ms = 0;
    std::int64_t position_ms = 0;
    std::int64_t position_updated_at = 0;  // Unix ms
    std::int64_t audible_at_ms = 0;        // Unix ms
    bool playing = false;
};

// A push is trusted over audio and file for this long.
inline constexpr std::chrono::seconds kPushTrusted{40};
bool push_is_recent(const MusicPlayerState& state, Instant now);

// ---- player.json ----------------------------------------------------------

struct PlayerSong {
    std::string title;
    std::string artist;
    std::string album;
    std::string cover;
    std::int64_t duration_ms = 0;
};

struct PlayerFile {
    std::optional<PlayerSong> current;  // none when "index" is past the songs
    std::int64_t position_ms = 0;
};

// The state file read strictly: a repeated key, a missing required key or a
// value of the wrong type refuses the whole file.
Result<PlayerFile> parse_player_file(std::string_view text);
std::vector<std::string> artist_names(const json& artists);

// Seconds as milliseconds: toward zero, saturating, NaN as 0.
std::int64_t seconds_to_ms(double seconds);

// Applies the current song unless a push is recent. False when left out.
bool apply_player_file(MusicPlayerState& state, const PlayerSong& song, std::int64_t position_ms, std::int64_t file_ms,
                       Instant now, std::int64_t now_ms);

// $XDG_CONFIG_HOME/Venno Music/player.json (~/.config without the variable).
std::optional<std::filesystem::path> music_player_file_path();
// The state file is read up to this size.
inline constexpr std::size_t kPlayerFileMax = 1u << 20;
// The state file at path, read (a regular file only, refused without waiting
// on anything else) and parsed.
Result<PlayerFile> read_player_file(const std::filesystem::path& path);

// ---- audio ----------------------------------------------------------------

// The executable's file name that makes a process the player.
inline constexpr std::string_view kPlayerProgram = "Venno Music";
// Peak above which the player counts as audible.
inline constexpr float kAudiblePeak = 0.0005f;
// Silence for this long ends "playing".
inline constexpr std::chrono::milliseconds kAudibleRecent{1500};

struct AudioScan {
    std::optional<std::string> exe;  // the player was found among the sink inputs
    bool audible = false;
};

// One cycle's update of the record from what the audio scan saw.
void apply_audio_scan(MusicPlayerState& state, const AudioScan& scan, Instant now, std::int64_t now_ms);

// Process-id cache: pid -> executable path when it is the player. Emptied
// before an insertion once it holds 513 entries.
inline constexpr std::size_t kPidCacheLimit = 513;

// ---- commands to the player -----------------------------------------------

// "--cmd=" word for a media action, or none ("seek", unknown actions).
std::optional<std::string_view> player_command_for(std::string_view action);
// The record updated at once after the player was sent "toggle", "next" or "previous".
void apply_player_command(MusicPlayerState& state, std::string_view command, Instant now, std::int64_t now_ms);
// Starts the player's executable with "--cmd=WORD"; false when it could not start.
bool send_player_command(const std::string& exe, std::string_view command);

// $XDG_DATA_HOME/Venno Music/Venno Music (~/.local/share without the variable).
Result<std::filesystem::path> music_player_install_path();
inline constexpr std::string_view kPlayerNotInstalled = "No se encontró Venno Music instalado";
Result<json> music_player_open_command(const CommandCall& call);

// ---- push endpoint ----------------------------------------------------------

struct Push {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> cover;
    bool playing = false;
    std::optional<std::int64_t> progress_ms;
    std::optional<std::int64_t> duration_ms;
};

Result<Push> parse_push(std::string_view body);
void apply_push(MusicPlayerState& state, const Push& push, Instant now, std::int64_t now_ms);

inline constexpr std::size_t kPushBufferBytes = 16384;
inline constexpr std::chrono::milliseconds kPushRequestLimit{2000};
inline constexpr std::uint16_t kPushPort = 4747;
inline constexpr std::size_t kPushConnections = 64;

// Whether the bytes held make a whole request: the header's end was found
// and the body announced by Content-Length has arrived.
bool push_request_complete(std::string_view bytes);

// What a request asks for: the push route answers 200 (with the push when
// its body is valid), anything else 404. Beyond the route's method and path,
// a push must be JSON by its Content-Type and carry no Origin header, so a
// browser page cannot forge one.
struct PushAnswer {
    bool route = false;
    std::optional<Push> push;
};
PushAnswer read_push_request(std::string_view request);
std::string push_response(bool route);

// The port: VENNO_MUSIC_PUSH_PORT when set to a valid port, else 4747.
std::uint16_t music_push_port();
inline constexpr std::string_view kPushPortBusy =
    "[venno] puerto 4747 ocupado: se usa solo la detección por archivo/audio";

// Listening socket on 127.0.0.1:port, or the system's error.
Result<int> open_push_listener(std::uint16_t port);
// Thread names; MediaService (media_service.h) runs them.
inline constexpr std::string_view kMusicAudioThread = "venno-music-audio";
inline constexpr std::string_view kMusicPushThread = "venno-music-push";

}  // namespace venno
