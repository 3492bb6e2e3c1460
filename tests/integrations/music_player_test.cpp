// The music player's rules: its state file, the audio inference, commands
// sent to it, pushes and the push endpoint's bytes over a real socket.
#include "integrations/music_player.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "integrations/media.h"
#include "integrations/media_service.h"
#include "kernel/files.h"
#include "support/call.h"
#include "support/fifo.h"
#include "support/parked.h"
#include "support/scratch.h"
#include "support/scoped_env.h"
#include "support/slow_clients.h"

namespace venno {
namespace {

using namespace std::chrono_literals;

const Instant t0 = Instant{} + 1000s;  // an arbitrary monotonic origin
// A fixed wall-clock time in milliseconds; the tests only use offsets from it.
constexpr std::int64_t kNowMs = 1'700'000'000'000;

// ---- player.json ------------------------------------------------------------------

TEST(PlayerFile, SongFields) {
    // Cases for one song: artist is used when non-empty. Otherwise artists is joined with ", "
    // from object names and strings, and the 7 is skipped. An album object gives its name and an
    // album number gives "". An explicit empty cover is kept over thumb, while a null cover falls
    // back to thumb. Duration in seconds becomes milliseconds: 215.5 gives 215,500.
    struct Case {
        const char* name;
        std::string song;
        std::string artist, album, cover;
        std::int64_t duration_ms;
    };
    const Case cases[] = {
        {"artists when artist is empty", R"({"title":"T","artist":"","artists":[{"name":"A"},"B",7]})", "A, B", "", "",
         0},
        {"artist wins over artists", R"({"title":"T","artist":"Z","artists":["B"]})", "Z", "", "", 0},
        {"album object", R"({"title":"T","album":{"name":"X"}})", "", "X", "", 0},
        {"album number", R"({"title":"T","album":5})", "", "", "", 0},
        {"empty cover wins over thumb", R"({"title":"T","cover":"","thumb":"th"})", "", "", "", 0},
        {"null cover gives thumb", R"({"title":"T","cover":null,"thumb":"th"})", "", "", "th", 0},
        {"fractional duration", R"({"title":"T","duration":215.5})", "", "", "", 215'500},
    };
    for (const auto& c : cases) {
        // Each song is wrapped as the only entry of a queue at index 0, so it becomes current.
        auto file = parse_player_file(R"({"queue":{"songs":[)" + c.song + R"(],"index":0}})");
        ASSERT_TRUE(file) << c.name << ": " << file.error();
        ASSERT_TRUE(file->current) << c.name;
        EXPECT_EQ(file->current->artist, c.artist) << c.name;
        EXPECT_EQ(file->current->album, c.album) << c.name;
        EXPECT_EQ(file->current->cover, c.cover) << c.name;
        EXPECT_EQ(file->current->duration_ms, c.duration_ms) << c.name;
    }
}

TEST(PlayerFile, WholeFileRules) {
    // 12.3456 s is 12,345.6 ms; the expected 12,345 drops the fraction.
    auto time = parse_player_file(R"({"queue":{"songs":[{"title":"a"}],"index":0},"time":12.3456})");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->position_ms, 12'345);

    // An index past the two songs still parses, but with no current song.
    auto past_end = parse_player_file(R"({"queue":{"songs":[{"title":"a"},{"title":"b"}],"index":3}})");
    ASSERT_TRUE(past_end);
    EXPECT_FALSE(past_end->current);

    // Refused whole: a negative or fractional index, a null title, a null queue, a null time, a
    // duplicate key, a missing index and trailing text.
    const char* refused[] = {
        R"({"queue":{"songs":[{"title":"a"}],"index":-1}})",
        R"({"queue":{"songs":[{"title":"a"}],"index":1.5}})",
        R"({"queue":{"songs":[{"title":null}],"index":0}})",
        R"({"queue":null})",
        R"({"queue":{"songs":[],"index":0},"time":null})",
        R"({"queue":{"songs":[{"title":"a","title":"b"}],"index":0}})",
        R"({"queue":{"songs":[{"title":"a"}]}})",
        R"({"queue":{"songs":[{"title":"a"}],"index":0}} x)",
    };
    for (const char* text : refused) EXPECT_FALSE(parse_player_file(text)) << text;
}

TEST(PlayerFile, AppliedUnlessPushRecent) {
    PlayerSong song;
    song.title = "New";
    song.artist = "A";
    // The file was written 10 s before now.
    const std::int64_t written = kNowMs - 10'000;

    MusicPlayerState paused;
    // On a paused record the file is applied, and the new track's anchor is expected at 2,000 ms
    // before now.
    ASSERT_TRUE(apply_player_file(paused, song, 5'000, written, t0, kNowMs));
    EXPECT_EQ(paused.position_updated_at, kNowMs - 2000) << "new track while paused";

    MusicPlayerState playing;
    playing.playing = true;
    // While playing, the file's write time becomes the anchor, with the file's 5,000 ms position.
    apply_player_file(playing, song, 5'000, written, t0, kNowMs);
    EXPECT_EQ(playing.position_updated_at, written) << "while playing: the file's time";
    EXPECT_EQ(playing.position_ms, 5'000);

    MusicPlayerState pushed;
    // A push 10 s old is still recent, so the file is refused and the pushed title stays.
    pushed.pushed_at = t0 - 10s;
    pushed.title = "Pushed";
    EXPECT_FALSE(apply_player_file(pushed, song, 0, written, t0, kNowMs));
    EXPECT_EQ(pushed.title, "Pushed");
}

// A pipe put where the player keeps its state file is refused at once: the
// watcher thread that reads it must never wait on it.
TEST(PlayerFile, ReadOnlyFromARegularFile) {
    testing::ScratchDir dir;
    // ScopedEnv points XDG_CONFIG_HOME at the scratch folder for the test's scope.
    testing::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
    const auto path = music_player_file_path();
    // The state file path is expected under the config home.
    ASSERT_EQ(path, dir / "Venno Music" / "player.json");
    std::filesystem::create_directories(path->parent_path());

    ASSERT_EQ(::mkfifo(path->c_str(), 0600), 0);
    // finishes_within bounds the read; an empty optional means the read blocked on the pipe.
    auto piped = testing::finishes_within([&] { return read_player_file(*path); }, {*path});
    ASSERT_TRUE(piped) << "the read waits on the pipe";
    ASSERT_FALSE(*piped);
    // The read returns an error, kNotRegularFile, instead of data.
    EXPECT_EQ(piped->error(), kNotRegularFile);

    std::filesystem::remove(*path);
    // After the pipe is swapped for a regular file with the same path, the same call parses it.
    testing::write_file(*path, R"({"queue":{"songs":[{"title":"a"}],"index":0}})");
    auto plain = read_player_file(*path);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->current->title, "a");
}

TEST(PlayerFile, SecondsToMs) {
    // NaN gives 0.
    EXPECT_EQ(seconds_to_ms(std::nan("")), 0);
    // Values past the int64 range saturate at its limits instead of overflowing.
    EXPECT_EQ(seconds_to_ms(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(seconds_to_ms(-1e300), std::numeric_limits<std::int64_t>::min());
    // -0.0019 s is -1.9 ms, which goes to -1: rounded toward zero.
    EXPECT_EQ(seconds_to_ms(-0.0019), -1);
}

// ---- audio inference -------------------------------------------------------------

TEST(AudioScan, Inference) {
    const std::string exe = "/opt/Venno Music";
    // Sound starts: playing at once, counted from 120 ms back.
    MusicPlayerState s;
    // A scan that finds the executable with sound: playing at once, with the anchor set 120 ms
    // before now.
    apply_audio_scan(s, {exe, true}, t0, kNowMs);
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(s.position_updated_at, kNowMs - 120);
    EXPECT_EQ(s.exe, exe);

    // Silent for 1.4 s: still playing; at 1.5 s it stops, adding what played
    // until it was last heard.
    apply_audio_scan(s, {exe, false}, t0 + 1400ms, kNowMs + 1400);
    EXPECT_TRUE(s.playing);
    // At 1.5 s of silence playing ends. The position adds the 120 ms from the anchor, at kNowMs -
    // 120, up to when sound was last heard, at kNowMs.
    apply_audio_scan(s, {exe, false}, t0 + 1500ms, kNowMs + 1500);
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.position_ms, 120);  // heard at kNowMs, anchored 120 ms before
    EXPECT_EQ(s.position_updated_at, kNowMs + 1500);

    // A hold keeps the state until it passes.
    MusicPlayerState held;
    // A hold ends 1 s after t0.
    held.hold_until = t0 + 1s;
    // Sound heard during the hold changes nothing.
    apply_audio_scan(held, {exe, true}, t0, kNowMs);
    EXPECT_FALSE(held.playing);
    // At the hold's own instant the scan applies again, so the hold covers times strictly before
    // hold_until.
    apply_audio_scan(held, {exe, true}, t0 + 1s, kNowMs + 1000);
    EXPECT_TRUE(held.playing);

    // A recent push wins over silence; the player vanishing still ends playing
    // once the push is old.
    MusicPlayerState pushed;
    // A push 10 s old is still recent.
    pushed.pushed_at = t0 - 10s;
    pushed.playing = true;
    // Silence does not end a recently pushed playing state.
    apply_audio_scan(pushed, {exe, false}, t0, kNowMs);
    EXPECT_TRUE(pushed.playing);
    // At t0 + 31 s the push is 41 s old, past the 40 s recency. A scan with no executable found
    // then ends playing.
    apply_audio_scan(pushed, {std::nullopt, false}, t0 + 31s, kNowMs);
    EXPECT_FALSE(pushed.playing);
}

// A record that was never pushed is not recent. 39 s is recent, but exactly 40 s is not.
TEST(PushRecency, FortySeconds) {
    MusicPlayerState s;
    EXPECT_FALSE(push_is_recent(s, t0));
    s.pushed_at = t0 - 39s;
    EXPECT_TRUE(push_is_recent(s, t0));
    s.pushed_at = t0 - 40s;
    EXPECT_FALSE(push_is_recent(s, t0));
}

// ---- commands to the player --------------------------------------------------------

TEST(PlayerCommand, OptimisticRecord) {
    // Play and pause both become "toggle", prev becomes "previous", and seek has no player
    // command.
    EXPECT_EQ(player_command_for("play"), "toggle");
    EXPECT_EQ(player_command_for("pause"), "toggle");
    EXPECT_EQ(player_command_for("prev"), "previous");
    EXPECT_EQ(player_command_for("seek"), std::nullopt);

    // Playing at 1,000 ms, anchored 4 s ago.
    MusicPlayerState s;
    s.playing = true;
    s.position_ms = 1000;
    s.position_updated_at = kNowMs - 4000;
    // A toggle pauses: the 4,000 ms played so far is folded in, giving 5,000. A 1.6 s hold is set
    // so audio scans do not undo the change.
    apply_player_command(s, "toggle", t0, kNowMs);
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.position_ms, 5000);
    EXPECT_EQ(s.hold_until, t0 + 1600ms);

    // Toggling again resumes, and audible_at is set to t0.
    apply_player_command(s, "toggle", t0, kNowMs);
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(s.audible_at, t0);

    // Next restarts at 0 ms, anchored now, under a longer 2.5 s hold.
    apply_player_command(s, "next", t0, kNowMs);
    EXPECT_EQ(s.position_ms, 0);
    EXPECT_EQ(s.position_updated_at, kNowMs);
    EXPECT_EQ(s.hold_until, t0 + 2500ms);
}

// ---- pushes ----------------------------------------------------------------------

TEST(Push, Apply) {
    // A record with a full track, so the test can see which fields a partial push keeps.
    MusicPlayerState s;
    s.title = "Old";
    s.artist = "A";
    s.cover = "c";
    s.duration_ms = 9000;
    s.position_ms = 700;

    auto only_playing = parse_push(R"({"playing":true})");
    ASSERT_TRUE(only_playing);
    // A push with only playing keeps the title, artist and duration. The absent progress resets
    // the position to 0, anchored now.
    apply_push(s, *only_playing, t0, kNowMs);
    EXPECT_EQ(s.title, "Old");
    EXPECT_EQ(s.artist, "A");
    EXPECT_EQ(s.duration_ms, 9000);
    EXPECT_EQ(s.position_ms, 0);
    EXPECT_EQ(s.position_updated_at, kNowMs);
    EXPECT_TRUE(s.playing);

    auto empty = parse_push("{}");
    ASSERT_TRUE(empty);
    // An empty object clears the title, leaves playing off and stamps pushed_at with t0.
    apply_push(s, *empty, t0, kNowMs);
    EXPECT_EQ(s.title, "");
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.pushed_at, t0);

    // Refused: a fractional progress, a null playing, a duration in exponent form, a progress
    // beyond int64, a numeric title, a duplicate key, trailing text, and an array in place of an
    // object.
    for (const char* bad :
         {R"({"progressMs":1500.5})", R"({"playing":null})", R"({"durationMs":1e3})",
          R"({"progressMs":9223372036854775808})", R"({"title":1})", R"({"title":"a","title":"b"})", R"({} x)", "[]"})
        EXPECT_FALSE(parse_push(bad)) << bad;
    // Accepted: a null title, a negative progress, an unknown key, and trailing whitespace.
    EXPECT_TRUE(parse_push(R"({"title":null,"progressMs":-5,"extra":[1]}  )"));
}

// Builds a POST to /api/nowplaying with a Host line and the given header lines, each of which must
// end in CRLF. Content-Length is taken from the body's size, followed by the blank line and the
// body.
std::string request(std::string_view head_lines, std::string_view body) {
    return "POST /api/nowplaying HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(head_lines) +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

TEST(Push, RequestComplete) {
    // Content-Length 4 with the 2-byte body "{}" is not complete yet.
    EXPECT_FALSE(push_request_complete("POST /api/nowplaying HTTP/1.1\r\nContent-Length: 4\r\n\r\n{}"));
    // The header name matches in any case and with no space after the colon; "{ }\n" fills the 4
    // bytes.
    EXPECT_TRUE(push_request_complete("POST /api/nowplaying HTTP/1.1\r\nCONTENT-LENGTH:4\r\n\r\n{ }\n"));
    // A length of +0 with nothing after the blank line is complete.
    EXPECT_TRUE(push_request_complete("POST /x HTTP/1.1\r\ncontent-length: +0\r\n\r\n"));
    // A non-numeric length still counts as complete once the head is in.
    EXPECT_TRUE(push_request_complete("GET / HTTP/1.1\r\nContent-Length: nope\r\n\r\n"));
}

// ---- the endpoint over a socket ------------------------------------------------------

// The endpoint on a system-chosen loopback port, served on a thread of its
// own until the test ends.
struct Endpoint {
    // The service whose player record the served pushes change.
    MediaService media;
    // Filled in from the bound socket, since port 0 lets the system choose.
    std::uint16_t port = 0;
    // Declared after media, so it is destroyed before media, which the served thread uses through
    // this.
    std::unique_ptr<BackgroundWatch> server;

    explicit Endpoint(PushWatch watch = {}) {
        auto fd = open_push_listener(0);
        // Throwing fails the test at construction instead of serving on an unknown socket.
        if (!fd) throw std::runtime_error(fd.error());
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        // getsockname reads back the port the system picked.
        getsockname(*fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        // The lambda takes the listener fd by value and moves the watch hooks in, so nothing in it
        // refers to the constructor's locals.
        server =
            std::make_unique<BackgroundWatch>([this, listener = *fd, watch = std::move(watch)](WatchControl& control) {
                serve_push(media, listener, control, watch);
            });
    }
};

int connect_to(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect is recorded as a test failure, but the fd is still returned.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ADD_FAILURE() << "connect";
    return fd;
}

// Reads until the peer closes or recv fails, so it relies on the endpoint closing the connection
// after its reply.
std::string read_all(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

// One send of the whole request, then everything up to the close. MSG_NOSIGNAL turns a write to a
// closed peer into an error instead of SIGPIPE.
std::string round_trip(std::uint16_t port, std::string_view bytes) {
    int fd = connect_to(port);
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    auto reply = read_all(fd);
    ::close(fd);
    return reply;
}

// The exact success reply: Content-Length 11 matches the 11 bytes of {"ok":true}.
const std::string k200 =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{\"ok\":true}";
// The exact refusal: 14 bytes of {"error":"no"}, for any request that is not accepted.
const std::string k404 =
    "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 14\r\nConnection: "
    "close\r\n\r\n{\"error\":\"no\"}";

TEST(PushEndpoint, BytesToStatusAndChange) {
    const std::string body = R"({"title":"Pushed","playing":true})";
    const std::string json_type = "Content-Type: application/json\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        const std::string& reply;
        bool changes;
    };
    // A valid push is accepted with any case of the length header and with a charset on the JSON
    // type. GET, a query string, a missing or non-JSON type, and an Origin header get 404. A
    // fractional progress and a 20 KB body get 200 but change nothing.
    const Case cases[] = {
        {"valid push", request(json_type, body), k200, true},
        {"length header in capitals, no blank",
         "POST /api/nowplaying HTTP/1.1\r\nContent-Type: application/json\r\nCONTENT-LENGTH:" +
             std::to_string(body.size()) + "\r\n\r\n" + body,
         k200, true},
        {"json with a charset", request("Content-Type: application/json; charset=utf-8\r\n", body), k200, true},
        {"GET on the path", "GET /api/nowplaying HTTP/1.1\r\n\r\n", k404, false},
        {"query string", "POST /api/nowplaying?x=1 HTTP/1.1\r\n" + json_type + "\r\n" + body, k404, false},
        {"no content type", request("", body), k404, false},
        {"text/plain", request("Content-Type: text/plain\r\n", body), k404, false},
        {"form", request("Content-Type: application/x-www-form-urlencoded\r\n", body), k404, false},
        {"foreign origin", request(json_type + "Origin: http://127.0.0.1:9\r\n", body), k404, false},
        {"fractional progress", request(json_type, R"({"title":"Pushed","progressMs":1500.5})"), k200, false},
        {"20 KB body", request(json_type, R"({"title":")" + std::string(20'000, 'x') + R"("})"), k200, false},
    };
    Endpoint endpoint;
    for (const auto& c : cases) {
        // Clearing the record before each case keeps one case's change from being credited to the
        // next.
        endpoint.media.player().set({});
        EXPECT_EQ(round_trip(endpoint.port, c.bytes), c.reply) << c.name;
        auto title = endpoint.media.player().snapshot().title;
        EXPECT_EQ(title == "Pushed", c.changes) << c.name;
    }
}

// Pushes sent one after another, each before the last was answered, stand
// in the order they came: the record ends as the last one sent says, also
// when the first takes its time.
TEST(PushEndpoint, QuickPushesApplyOneAtATimeInTheOrderTheyCame) {
    constexpr int kPushes = 32;
    std::mutex mutex;
    std::condition_variable changed;
    int received = 0;
    bool first_held = false, release = false;
    std::vector<std::string> began;
    int applying = 0, most_at_once = 0;
    PushWatch watch;
    // Called with each request the endpoint has whole; it counts them and wakes the waiting test.
    watch.received = [&](std::string_view) {
        std::lock_guard lock(mutex);
        ++received;
        changed.notify_all();
    };
    // Records the order in which pushes start applying, and how many apply at once. The first
    // blocks under the lock until release, so later pushes arrive while it is still being applied.
    watch.applying = [&](const Push& push) {
        std::unique_lock lock(mutex);
        began.push_back(push.title.value_or(""));
        most_at_once = std::max(most_at_once, ++applying);
        if (began.size() == 1) {
            first_held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        }
        --applying;
    };
    Endpoint endpoint(std::move(watch));
    endpoint.media.player().set({});

    const auto push = [](int n) {
        return request("Content-Type: application/json\r\n",
                       R"({"title":")" + std::to_string(n) + R"(","playing":true})");
    };
    // Each push is sent once the one before is whole at the endpoint, and
    // none waits for its answer; the first is held as it is applied.
    std::vector<int> clients;
    // Opens a new client, sends one push in full, and waits on the shared condition until the
    // given predicate holds. No reply is read here.
    const auto send_and_wait = [&](int n, auto until) {
        clients.push_back(connect_to(endpoint.port));
        const std::string bytes = push(n);
        ASSERT_EQ(::send(clients.back(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        std::unique_lock lock(mutex);
        changed.wait(lock, until);
    };
    // The first push is followed only once its apply is held.
    send_and_wait(1, [&] { return first_held; });
    // Each later push is sent once the endpoint has received all the pushes so far; received also
    // counts the first push.
    for (int n = 2; n <= kPushes; ++n) send_and_wait(n, [&] { return received == n; });
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    // Every client is answered with 200, read only now.
    for (int fd : clients) {
        EXPECT_EQ(read_all(fd), k200);
        ::close(fd);
    }
    // The record ends with the last push sent, 32.
    EXPECT_EQ(endpoint.media.player().snapshot().title, std::to_string(kPushes));
    std::lock_guard lock(mutex);
    // Applies never overlapped, and they began in the order the pushes were sent.
    EXPECT_EQ(most_at_once, 1);
    std::vector<std::string> in_order;
    for (int n = 1; n <= kPushes; ++n) in_order.push_back(std::to_string(n));
    EXPECT_EQ(began, in_order);
}

TEST(PushEndpoint, TricklerDoesNotHoldPromptClient) {
    Endpoint endpoint;
    endpoint.media.player().set({});
    // Announces a body it never finishes: the endpoint gives up at its limit.
    int trickler = connect_to(endpoint.port);
    // Announces a 30-byte body but sends only its first byte.
    std::string head = "POST /api/nowplaying HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 30\r\n\r\n{";
    ::send(trickler, head.data(), head.size(), MSG_NOSIGNAL);
    // Sends a space every 100 ms until the socket turns readable (a reply or a hang-up) or a send
    // fails.
    std::thread keep_talking([&] {
        // A byte every 100 ms until the endpoint answers or hangs up.
        for (;;) {
            pollfd p{trickler, POLLIN, 0};
            if (::poll(&p, 1, 100) != 0) break;
            if (::send(trickler, " ", 1, MSG_NOSIGNAL) <= 0) break;
        }
    });
    // A complete push, sent while the trickler is still going, is answered and applied.
    auto prompt = round_trip(endpoint.port, request("Content-Type: application/json\r\n", R"({"title":"Pushed"})"));
    EXPECT_EQ(prompt, k200);
    EXPECT_EQ(endpoint.media.player().snapshot().title, "Pushed");
    // The thread ends once the endpoint has answered or dropped the trickler.
    keep_talking.join();
    // Answered at its limit (unless its own late bytes reset the connection),
    // and its cut-off body changed nothing.
    auto late = read_all(trickler);
    // The late reply is either the full 200 or nothing.
    EXPECT_TRUE(late == k200 || late.empty()) << late;
    EXPECT_EQ(endpoint.media.player().snapshot().title, "Pushed");
    ::close(trickler);
}

// Local clients that trickle a head or a body hold no worker: a valid push is
// answered while the attack goes on (which, answered one connection at a time
// at its limit, outlasts the bound given to the push).
TEST(PushEndpoint, SlowClientsNeverKeepAPushWaiting) {
    Endpoint endpoint;
    // Twenty loopback connections per attack: one attack sends a header line every second and
    // never ends the head; the other announces 1,000 body bytes and sends one every half second.
    const testing::SlowAttack attacks[] = {
        {"20 heads, a line every second",
         {"127.0.0.1"},
         20,
         "POST /api/nowplaying HTTP/1.1\r\n",
         "X-Slow: 1\r\n",
         std::chrono::seconds(1)},
        {"20 bodies, a byte every half second",
         {"127.0.0.1"},
         20,
         "POST /api/nowplaying HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{",
         " ",
         std::chrono::milliseconds(500)},
    };
    const std::string push = request("Content-Type: application/json\r\n", R"({"title":"Pushed"})");
    for (const auto& attack : attacks) {
        endpoint.media.player().set({});
        testing::SlowClients attackers(endpoint.port, attack);
        // The push must be answered with 200 within 30 s while the attackers keep going.
        EXPECT_EQ(testing::bounded_exchange(endpoint.port, push, std::chrono::seconds(30)), k200) << attack.name;
        EXPECT_EQ(endpoint.media.player().snapshot().title, "Pushed") << attack.name;
    }
}

TEST(PushEndpoint, PortTakenIsOneLineAndTheThreadEnds) {
    // A first listener on a system-chosen port holds it, so the watch loop finds the port taken.
    auto first = open_push_listener(0);
    ASSERT_TRUE(first);
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(*first, reinterpret_cast<sockaddr*>(&addr), &len);
    ::setenv("VENNO_MUSIC_PUSH_PORT", std::to_string(ntohs(addr.sin_port)).c_str(), 1);
    ::testing::internal::CaptureStderr();
    MediaService media;
    WatchControl control;
    music_push_watch_loop(media, control);  // returns: nothing to serve
    auto err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("VENNO_MUSIC_PUSH_PORT");
    ::close(*first);
    // Exactly kPushPortBusy and a newline, on a single line.
    EXPECT_EQ(err, std::string(kPushPortBusy) + "\n");
}

// With no sound server anywhere, the audio watcher rests (no look on a
// timer) until something it follows changes: the state file written then is
// read at once; a push wakes it too, to stop trusting the push in time.
TEST(MusicPlayerWatch, WithNoSoundServerItRestsUntilSomethingChanges) {
    testing::ScratchDir dir;
    // The runtime folder exists but is empty.
    std::filesystem::create_directories(dir / "run");
    testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").string());
    // PULSE_SERVER is removed, so together with the empty runtime folder no sound server can be
    // found.
    testing::ScopedEnv no_server("PULSE_SERVER", std::nullopt);
    // Borrows a free port, then closes it so the service's push watch can bind the same number.
    auto listener = open_push_listener(0);
    ASSERT_TRUE(listener);
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(*listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const auto port = ntohs(addr.sin_port);
    ::close(*listener);
    testing::ScopedEnv push_port("VENNO_MUSIC_PUSH_PORT", std::to_string(port));
    MediaService media;
    ASSERT_TRUE(media.start());
    // Once started, the audio thread is expected to park with no deadline.
    ASSERT_TRUE(testing::parks_without_deadline(kMusicAudioThread));

    std::filesystem::create_directories(dir / "config/Venno Music");
    // The state file is written only after the thread is parked, so reading it shows that the
    // file's change woke the thread.
    testing::write_file(dir / "config/Venno Music/player.json",
                        R"({"queue":{"songs":[{"title":"Escrita en reposo"}],"index":0}})");
    // Polls the record every 10 ms for up to 30 s until the file's title appears.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (media.player().snapshot().title != "Escrita en reposo" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(media.player().snapshot().title, "Escrita en reposo");
    // After reading the file, the thread parks again with no deadline.
    EXPECT_TRUE(testing::parks_without_deadline(kMusicAudioThread));

    // Trusted for a while, then no longer: the watcher waits for that moment.
    const std::string body = R"({"title":"Empujada","playing":true})";
    // A push over a raw socket, sent to the port the service was given.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string request = "POST /api/nowplaying HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    char reply[64] = {};
    // Waiting for the reply ensures the push was applied before the checks below.
    EXPECT_GT(::recv(fd, reply, sizeof reply - 1, 0), 0);
    ::close(fd);
    EXPECT_TRUE(media.player().snapshot().playing);
    // Parking is checked again with true; per the comment above, the thread now waits for the
    // moment the push stops counting as recent.
    EXPECT_TRUE(testing::parks(kMusicAudioThread, true));
}

TEST(MusicPlayerOpen, InstalledOrNot) {
    testing::ScratchDir dir;
    // XDG_DATA_HOME is saved so the destructor below can restore it, or remove it if it was unset,
    // when the test leaves scope, even on an early return.
    const char* was = std::getenv("XDG_DATA_HOME");
    std::string saved = was ? was : "";
    struct Restore {
        std::string value;
        bool had;
        ~Restore() { had ? (void)::setenv("XDG_DATA_HOME", value.c_str(), 1) : (void)::unsetenv("XDG_DATA_HOME"); }
    } restore{saved, was != nullptr};
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    MediaService media;
    // With nothing at the install path, the command fails with kPlayerNotInstalled.
    auto missing = testing::call_command(media.commands(), "venno_music_open");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, kPlayerNotInstalled);

    // The path the command is expected to look for under the data home.
    auto exe = dir / "Venno Music" / "Venno Music";
    std::filesystem::create_directories(exe.parent_path());
    auto marker = dir / "started";
    // A FIFO marker, so read_fifo blocks until the script has run.
    ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
    // The script writes its argument count in brackets.
    testing::write_file(exe, "#!/bin/sh\necho \"[$#]\" > '" + marker.string() + "'\n");
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    auto started = testing::call_command(media.commands(), "venno_music_open");
    EXPECT_TRUE(started.ok) << started.error;
    if (started.ok) {
        EXPECT_EQ(testing::read_fifo(marker), "[0]\n");  // started without arguments
    }
}

}  // namespace
}  // namespace venno
