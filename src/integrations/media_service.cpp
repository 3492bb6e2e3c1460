/*
 * Implements the watcher's channel, the stored now-playing record and the media commands. Every
 * sender and the watcher meet in the channel: messages are queued under one lock, and the watcher
 * is woken from the caller's thread. publish is the watcher's only way to update the stored record
 * and emits an event only on a real change. media_control first tries to send the command straight
 * to the music player's executable when the player's record is the one shown, and otherwise queues
 * an MPRIS control followed by a refresh.
 */
#include "integrations/media_service.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "kernel/clock.h"
#include "kernel/events.h"
#include "kernel/threads.h"

namespace venno {

// ---- channel ------------------------------------------------------------------

void MediaChannel::open(std::function<void()> wake) {
    state_.with_locked([&](State& c) {
        c.open = true;
        c.wake = std::move(wake);
    });
}

void MediaChannel::close() {
    state_.with_locked([](State& c) {
        c.open = false;
        c.wake = nullptr;
        // Clearing the queue means messages from before close never reach a later open.
        c.queue.clear();
    });
}

void MediaChannel::send(MediaCommand command) {
    // Woken under the lock: close() then never returns while a wake into
    // what the watcher is about to free is still under way.
    state_.with_locked([&](State& c) {
        // Sends while the watcher is not running are dropped, not kept for later.
        if (!c.open) return;
        c.queue.push_back(std::move(command));
        if (c.wake) c.wake();
    });
}

std::deque<MediaCommand> MediaChannel::take() {
    // Swaps out the whole queue; an empty deque when nothing was sent.
    return state_.with_locked([](State& c) { return std::exchange(c.queue, {}); });
}

// ---- the service ------------------------------------------------------------------

void MediaService::publish(const MediaState& state) {
    // The counter rises on every call, even when nothing changed, and only after the lock is
    // released, so a test that sees it rise knows the publish is finished.
    struct Count {
        std::atomic<std::uint64_t>& rebuilds;
        ~Count() { rebuilds.fetch_add(1); }
    } count{rebuilds_};
    stored_.with_locked([&](std::optional<MediaState>& stored) {
        // An unchanged record, such as an idle player rebuilt, emits nothing.
        if (stored && *stored == state) return;
        emit_json(kMediaStateEvent, json(state));
        stored = state;
    });
}

// Only the media watcher's failure fails start; the results for the two music player watchers are
// discarded.
Result<void> MediaService::start() {
    auto watch = [this](void (*loop)(MediaService&, WatchControl&), std::string_view name) {
        return watches_.start([this, loop](WatchControl& control) { loop(*this, control); }, name);
    };
    VENNO_TRY(watch(media_watch_loop, kMediaThread));
    (void)watch(music_player_watch_loop, kMusicAudioThread);
    (void)watch(music_push_watch_loop, kMusicPushThread);
    return {};
}

// ---- commands --------------------------------------------------------------------

namespace {

Result<json> media_control(MediaService& media, const CommandCall& call) {
    auto action = VENNO_TRY(call.args.text("action"));
    auto position = VENNO_TRY(call.args.opt_integer("positionMs"));
    static constexpr std::string_view kActions[] = {"play", "pause", "toggle", "next", "prev", "seek"};
    if (std::find(std::begin(kActions), std::end(kActions), action) == std::end(kActions))
        return fail(std::string(kBadAction));

    bool player_shown = media.stored_state().with_locked([](const std::optional<MediaState>& s) {
        return s && s->is_music_player && s->source.starts_with(kMusicPlayerSource);
    });
    // The prefix match covers both "Venno Music" and its detected variant. When sending to the
    // executable fails, or there is no executable, the code falls through to MPRIS.
    if (auto command = player_command_for(action); player_shown && command) {
        auto exe = media.player().with_locked([](const MusicPlayerState& p) { return p.exe; });
        if (exe && send_player_command(*exe, *command)) {
            auto now = std::chrono::steady_clock::now();
            auto now_ms = static_cast<std::int64_t>(now_unix_ms());
            // The record is updated right away rather than waiting for the player to report back.
            // The audio watcher is then woken, and a refresh republishes the record.
            media.player().with_locked([&](MusicPlayerState& p) { apply_player_command(p, *command, now, now_ms); });
            media.player_changed();
            media.send(MediaCommand::refresh());
            return json(nullptr);
        }
    }
    media.send(MediaCommand::control(action, position.value_or(0)));
    // The control is queued before the refresh, so the watcher applies it at once and the rebuild
    // after the pause sees its effect.
    media.send(MediaCommand::refresh());
    return json(nullptr);
}

Result<json> media_sessions_command(const CommandCall&) {
    // Runs on a blocking thread, since each player's read may take up to a second; an exception
    // from the job becomes a failure with its text.
    auto job = run_blocking([] { return list_media_sessions(); });
    try {
        return job.get();
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace

std::vector<CommandEntry> MediaService::commands() {
    // Control and open may start the player (a fork and a wait on the
    // intermediate child): tasks, never on the main loop.
    return {
        {"media_state", CommandMode::Sync,
         [this](const CommandCall&) -> Result<json> { return json(stored_.snapshot().value_or(MediaState{})); }},
        {"media_control", CommandMode::Async, [this](const CommandCall& call) { return media_control(*this, call); }},
        {"media_sessions", CommandMode::Async, media_sessions_command},
        {"venno_music_open", CommandMode::Async, music_player_open_command},
    };
}

}  // namespace venno
