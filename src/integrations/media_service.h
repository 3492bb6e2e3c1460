#pragma once
// The now-playing service: it owns the stored record, the media watcher's
// channel and the music player's record, runs the watchers that fill them
// ("venno-media", "venno-music-audio", "venno-music-push") and answers the
// media commands. Destroying it stops and joins the watchers.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "integrations/media.h"
#include "integrations/music_player.h"
#include "kernel/command.h"
#include "kernel/guarded.h"
#include "kernel/result.h"
#include "platform/watch.h"

namespace venno {

// Messages to the media watcher. Shared (not owned by one thread) because a
// settings listener, which lives as long as the process, may still send.
class MediaChannel {
public:
    // Opens the channel; `wake` is called (from any thread) after each message.
    void open(std::function<void()> wake);
    // Closes it: later messages are dropped and `wake` is no longer called.
    void close();
    // Queues a message; dropped while the watcher is not running.
    void send(MediaCommand command);
    // Takes every queued message, in order.
    std::deque<MediaCommand> take();

private:
    struct State {
        bool open = false;
        std::function<void()> wake;
        std::deque<MediaCommand> queue;
    };
    Guarded<State> state_;
};

class MediaService {
public:
    MediaService() = default;
    MediaService(const MediaService&) = delete;
    MediaService& operator=(const MediaService&) = delete;

    // media_state, media_control, media_sessions, venno_music_open.
    std::vector<CommandEntry> commands();

    // Starts the three watchers; fails with the system's text when the media
    // watcher cannot start (the music player's two are best-effort).
    Result<void> start();

    // The last record the watcher built; empty until its first rebuild.
    Guarded<std::optional<MediaState>>& stored_state() { return stored_; }
    // Stores the record and emits "media://state" when it differs from the
    // stored one (the emission happens under the lock, so events keep order).
    void publish(const MediaState& state);
    // How many rebuilds were published: lets tests know a wake-up was handled
    // even when it changed nothing.
    std::uint64_t rebuilds() const { return rebuilds_.load(); }

    Guarded<MusicPlayerState>& player() { return player_; }
    // Tells the music player's audio watcher that the record changed from
    // elsewhere (a push, a command to the player): a watcher with nothing to
    // wait for but events looks at it again.
    void player_changed() {
        player_waker_.with_locked([](const std::function<void()>& wake) {
            if (wake) wake();
        });
    }
    // The audio watcher's wake-up; empty when it does not run. Woken under
    // the lock, so once it is cleared no wake reaches what it pointed at.
    void set_player_waker(std::function<void()> wake) { player_waker_.set(std::move(wake)); }

    void send(MediaCommand command) { channel_->send(std::move(command)); }
    const std::shared_ptr<MediaChannel>& channel() const { return channel_; }

private:
    Guarded<std::optional<MediaState>> stored_;
    Guarded<MusicPlayerState> player_;
    Guarded<std::function<void()>> player_waker_;
    std::shared_ptr<MediaChannel> channel_ = std::make_shared<MediaChannel>();
    std::atomic<std::uint64_t> rebuilds_{0};
    // Last, so they stop before what they use goes.
    WatchGroup watches_;
};

// The watcher bodies, each until its control asks it to stop (OS layer).
// "venno-media": MPRIS sessions and the player's record into the stored one.
void media_watch_loop(MediaService& media, WatchControl& control);
// "venno-music-audio": the player's audio and state file.
void music_player_watch_loop(MediaService& media, WatchControl& control);
// "venno-music-push": the push endpoint on music_push_port(); one line on
// standard error and an early return when the port is taken.
void music_push_watch_loop(MediaService& media, WatchControl& control);
// What a test may follow of the push endpoint: a request arrived whole, and
// a push about to be applied (the call may hold it there).
struct PushWatch {
    std::function<void(std::string_view request)> received;
    std::function<void(const Push& push)> applying;
};
// Serves the push endpoint on a listening socket (taking it) until the
// control asks it to stop.
void serve_push(MediaService& media, int listener, WatchControl& control, PushWatch watch = {});

}  // namespace venno
