// The media watchers against real players: Debian's mpv with mpv-mpris on a
// private session bus, and a stand-in "Venno Music" sounding through a
// PulseAudio null sink. One service runs the three watchers for the whole
// binary, as in the program; each test leaves no player behind.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "integrations/media.h"
#include "integrations/media_service.h"
#include "integrations/music_player.h"
#include "kernel/base64.h"
#include "kernel/image.h"
#include "kernel/palette.h"
#include "kernel/settings/settings.h"
#include "support/call.h"
#include "support/event_recorder.h"
#include "support/fifo.h"
#include "support/parked.h"
#include "support/scoped_env.h"
#include "support/scratch.h"

extern char** environ;

namespace venno {
namespace {

using namespace std::chrono_literals;
using testing::EventRecorder;

// Generous: a loaded two-core machine starts mpv slowly.
constexpr auto kLimit = 60s;

std::uint16_t free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

std::uint16_t push_port = 0;
testing::ScratchDir* settings_dir = nullptr;
// Never destroyed: its watchers serve every test of the binary.
MediaService* media = nullptr;

void start_watchers() {
    static std::once_flag once;
    std::call_once(once, [] {
        push_port = free_port();
        ::setenv("VENNO_MUSIC_PUSH_PORT", std::to_string(push_port).c_str(), 1);
        settings_dir = new testing::ScratchDir();
        settings_load(settings_dir->path());
        media = new MediaService;
        ASSERT_TRUE(media->start());
    });
}

void allow_other_players(bool allow) { ASSERT_TRUE(settings_set(json{{"music", {{"allowOtherPlayers", allow}}}})); }

// The next "media://state" that satisfies `want`, looking from event `from` on.
std::optional<json> wait_state(const EventRecorder& events, const std::function<bool(const json&)>& want,
                               std::size_t from = 0) {
    auto deadline = std::chrono::steady_clock::now() + kLimit;
    for (std::size_t i = from;; ++i) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return std::nullopt;
        auto state = events.wait_for(std::string(kMediaStateEvent), left, i);
        if (!state) return std::nullopt;
        if (want(*state)) return state;
    }
}

// Waits until the watcher finished a rebuild begun after this call.
void settle_watcher() {
    auto before = media->rebuilds();
    media->send(MediaCommand::refresh());
    auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (media->rebuilds() <= before && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_GT(media->rebuilds(), before);
}

bool testing_call_media_control(const std::string& action, std::int64_t position_ms) {
    return testing::call_command(media->commands(), "media_control", {{"action", action}, {"positionMs", position_ms}})
        .ok;
}

struct Child {
    pid_t pid = -1;
    Child(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) pid = -1;
    }
    void signal(int sig) const { ::kill(pid, sig); }
    void end() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~Child() { end(); }
};

// ---- mpv ------------------------------------------------------------------------------

void put_u32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A 16-bit mono tone with RIFF INFO tags (title, artist, album).
std::string tagged_wav(int seconds) {
    const std::uint32_t rate = 8000;
    std::string pcm;
    for (std::uint32_t i = 0; i < rate * static_cast<std::uint32_t>(seconds); ++i) {
        auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
        pcm.push_back(static_cast<char>(v & 0xff));
        pcm.push_back(static_cast<char>((v >> 8) & 0xff));
    }
    auto tag = [](std::string id, std::string text) {
        text.push_back('\0');
        if (text.size() % 2) text.push_back('\0');
        std::string chunk = id;
        put_u32(chunk, static_cast<std::uint32_t>(text.size()));
        return chunk + text;
    };
    std::string info =
        "INFO" + tag("INAM", "Tono de prueba") + tag("IART", "Artista Ñ") + tag("IPRD", "Álbum de prueba");
    std::string fmt = "fmt ";
    put_u32(fmt, 16);
    fmt += std::string("\x01\x00\x01\x00", 4);
    put_u32(fmt, rate);
    put_u32(fmt, rate * 2);
    fmt += std::string("\x02\x00\x10\x00", 4);
    std::string list = "LIST";
    put_u32(list, static_cast<std::uint32_t>(info.size()));
    list += info;
    std::string data = "data";
    put_u32(data, static_cast<std::uint32_t>(pcm.size()));
    data += pcm;
    std::string body = "WAVE" + fmt + list + data;
    std::string wav = "RIFF";
    put_u32(wav, static_cast<std::uint32_t>(body.size()));
    return wav + body;
}

class Mpv : public ::testing::Test {
protected:
    void SetUp() override {
        start_watchers();
        media->player().set({});
        folder = dir / "Música de prueba";
        std::filesystem::create_directory(folder);
        testing::write_file(folder / "tono.wav", tagged_wav(120));
        Image img;
        img.width = img.height = 8;
        img.rgba.assign(8 * 8 * 4, 0);
        for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
            img.rgba[i] = 200;
            img.rgba[i + 1] = 40;
            img.rgba[i + 2] = 60;
            img.rgba[i + 3] = 255;
        }
        cover_png = *encode_png(img);
        testing::write_file(folder / "cover.png", cover_png);
    }

    std::unique_ptr<Child> start_mpv() {
        return std::make_unique<Child>(std::vector<std::string>{
            "mpv", "--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--no-video", "--ao=pulse", "--loop-file=inf",
            "--really-quiet", (folder / "tono.wav").string()});
    }

    testing::ScratchDir dir;
    std::filesystem::path folder;
    std::string cover_png;
};

TEST_F(Mpv, NowPlayingFollowsMpv) {
    allow_other_players(true);
    EventRecorder events;
    auto mpv = start_mpv();
    // The tags arrive a moment after the player appears.
    auto playing = wait_state(events, [](const json& s) {
        return s["playing"] == true && s["title"] != "" && s["artist"] != "" && s["durationMs"] != 0;
    });
    ASSERT_TRUE(playing) << "mpv never showed up playing";
    EXPECT_EQ((*playing)["title"], "Tono de prueba");
    EXPECT_EQ((*playing)["artist"], "Artista Ñ");
    EXPECT_EQ((*playing)["album"], "Álbum de prueba");
    EXPECT_TRUE((*playing)["source"].get<std::string>().starts_with("mpv"));
    EXPECT_FALSE((*playing)["isVenno"]);
    EXPECT_EQ((*playing)["durationMs"], 120'000);

    // The cover beside the file, as a data URL the palette can read.
    auto with_cover =
        (*playing)["cover"] != "" ? playing : wait_state(events, [](const json& s) { return s["cover"] != ""; });
    ASSERT_TRUE(with_cover);
    EXPECT_EQ((*with_cover)["cover"], "data:image/png;base64," + base64_encode(cover_png));
    auto palette = cover_palette((*with_cover)["cover"].get<std::string>(), palette_cache());
    ASSERT_TRUE(palette) << palette.error();

    // A playing player that changes nothing emits nothing.
    auto seen = events.payloads(std::string(kMediaStateEvent)).size();
    settle_watcher();
    EXPECT_EQ(events.payloads(std::string(kMediaStateEvent)).size(), seen);

    // Seek, then pause: both read back from the bus.
    ASSERT_TRUE(testing_call_media_control("seek", 30'000));
    auto sought = wait_state(
        events,
        [](const json& s) {
            auto at = s["positionMs"].get<std::int64_t>();
            return at >= 29'000 && at <= 40'000;
        },
        seen);
    EXPECT_TRUE(sought) << "no seek";
    ASSERT_TRUE(testing_call_media_control("toggle", 0));
    EXPECT_TRUE(wait_state(
        events, [](const json& s) { return s["playing"] == false && s["available"] == true; }, seen));
    auto sessions = list_media_sessions();
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 1u);
    EXPECT_EQ((*sessions)[0]["playing"], false);

    // Quitting empties the record.
    auto before_quit = events.payloads(std::string(kMediaStateEvent)).size();
    mpv->end();
    EXPECT_TRUE(wait_state(
        events, [](const json& s) { return s["available"] == false; }, before_quit));
}

TEST_F(Mpv, OtherPlayersOnlyWhenAllowed) {
    allow_other_players(true);
    EventRecorder events;
    auto mpv = start_mpv();
    ASSERT_TRUE(wait_state(events, [](const json& s) { return s["playing"] == true; }));
    auto seen = events.payloads(std::string(kMediaStateEvent)).size();
    allow_other_players(false);
    EXPECT_TRUE(wait_state(
        events, [](const json& s) { return s == json(MediaState{}); }, seen));
    mpv->end();
}

// ---- the stand-in "Venno Music" -----------------------------------------------------

// POSTs a push to the endpoint on `port` and returns the reply.
std::string push(std::string_view body, std::uint16_t port = push_port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "no connection";
    }
    std::string request = "POST /api/nowplaying HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buf[512];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return reply;
}

TEST(StandIn, DetectedPushedControlledAndGone) {
    start_watchers();
    allow_other_players(false);
    media->player().set({});
    testing::ScratchDir dir;
    auto log = dir / "commands";
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    ::setenv("VENNO_STANDIN_LOG", log.c_str(), 1);
    const char* built = std::getenv("VENNO_BINARY_DIR");
    ASSERT_NE(built, nullptr);
    EventRecorder events;
    // With no player, the watcher asks the server for nothing until it tells
    // of a stream.
    EXPECT_TRUE(testing::parks_without_deadline(kMusicAudioThread));
    Child player({std::string(built) + "/standin/Venno Music"});

    // Found by its audio, its track from player.json.
    auto detected = wait_state(
        events, [](const json& s) { return s["source"] == "Venno Music (detectado)" && s["playing"] == true; });
    ASSERT_TRUE(detected) << "the stand-in was not detected";
    EXPECT_EQ((*detected)["title"], "Canción de prueba");
    EXPECT_EQ((*detected)["artist"], "Prueba");
    EXPECT_EQ((*detected)["album"], "Álbum");
    EXPECT_EQ((*detected)["positionApprox"], true);
    EXPECT_EQ((*detected)["canNext"], true);

    // Silence: no longer playing once it has been quiet for a while.
    auto seen = events.payloads(std::string(kMediaStateEvent)).size();
    player.signal(SIGUSR1);
    EXPECT_TRUE(wait_state(
        events, [](const json& s) { return s["playing"] == false && s["available"] == true; }, seen));

    // A push makes it "Venno Music", exact, its cover as the player named it.
    seen = events.payloads(std::string(kMediaStateEvent)).size();
    EXPECT_EQ(push(R"({"title":"Empujada","artist":"Yo","cover":"http://127.0.0.1:9/portada.jpg","playing":true,)"
                   R"("progressMs":1000,"durationMs":5000})")
                  .substr(0, 15),
              "HTTP/1.1 200 OK");
    auto pushed = wait_state(
        events, [](const json& s) { return s["source"] == "Venno Music"; }, seen);
    ASSERT_TRUE(pushed);
    EXPECT_EQ((*pushed)["title"], "Empujada");
    EXPECT_EQ((*pushed)["positionApprox"], false);
    EXPECT_EQ((*pushed)["cover"], "http://127.0.0.1:9/portada.jpg");

    // "next" goes to the player itself: the FIFO read waits for its line.
    ASSERT_TRUE(testing_call_media_control("next", 0));
    EXPECT_EQ(testing::read_fifo(log), "next\n");

    // Quitting: its executable is forgotten, so it can no longer be steered.
    seen = events.payloads(std::string(kMediaStateEvent)).size();
    player.end();
    EXPECT_TRUE(wait_state(
        events, [](const json& s) { return s["source"] == "Venno Music" && s["canNext"] == false; }, seen));
    EXPECT_FALSE(media->player().snapshot().exe.has_value());
    ::unsetenv("VENNO_STANDIN_LOG");
}

// A sound server that starts only after a service's watcher has looked for
// one (no socket where the library would connect, not even its folder): the
// watcher waits on those places rather than looking again on a timer, and
// the player sounding through the server is still found.
TEST(StandIn, FoundThroughASoundServerThatStartsLater) {
    start_watchers();  // the shared service keeps its own port and server
    const char* built = std::getenv("VENNO_BINARY_DIR");
    ASSERT_NE(built, nullptr);
    testing::ScratchDir runtime;
    const auto socket = (runtime / "pulse/native").string();
    testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.path().string());
    testing::ScopedEnv no_server("PULSE_SERVER", std::nullopt);
    testing::ScopedEnv port("VENNO_MUSIC_PUSH_PORT", std::to_string(free_port()));
    EventRecorder events;
    // The shared service's watcher may rest too (its server, no player).
    const int resting = testing::parked(kMusicAudioThread, false);
    MediaService service;
    ASSERT_TRUE(service.start());
    EXPECT_TRUE(testing::parks_without_deadline(kMusicAudioThread, resting + 1));

    // The folder first, then the server's socket in it; the sink first: once
    // the socket is there, a player has somewhere to sound.
    std::filesystem::create_directories(runtime / "pulse");
    Child pulse({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                 "--load=module-null-sink sink_name=venno_late",
                 "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    ASSERT_GT(pulse.pid, 0);
    auto deadline = std::chrono::steady_clock::now() + kLimit;
    struct stat st {};
    while (::stat(socket.c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(S_ISSOCK(st.st_mode)) << "the late server did not start";

    Child player({std::string(built) + "/standin/Venno Music"});
    auto detected = wait_state(
        events, [](const json& s) { return s["source"] == "Venno Music (detectado)" && s["playing"] == true; });
    ASSERT_TRUE(detected) << "the stand-in was not detected through the late server";
    EXPECT_EQ((*detected)["title"], "Canción de prueba");
    EXPECT_TRUE(service.player().snapshot().exe.has_value());
}

// A service destroyed while its watchers wait (on the bus, on the sound
// server, on the push socket) ends them: the destructor returns, and the
// endpoint is closed.
TEST(MediaServiceStop, DestroyedWhileWaitingEndsItsWatchers) {
    start_watchers();  // the shared service keeps its own port
    const auto port = free_port();
    ::setenv("VENNO_MUSIC_PUSH_PORT", std::to_string(port).c_str(), 1);
    {
        MediaService service;
        ASSERT_TRUE(service.start());
        // Its endpoint answers, and its media watcher has built a record.
        auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (push(R"({"title":"x"})", port).substr(0, 15) != "HTTP/1.1 200 OK" &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        while (service.rebuilds() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_GT(service.rebuilds(), 0u);
        EXPECT_EQ(service.player().snapshot().title, "x");
    }
    EXPECT_EQ(push(R"({"title":"y"})", port), "no connection");
    ::setenv("VENNO_MUSIC_PUSH_PORT", std::to_string(push_port).c_str(), 1);
}

}  // namespace
}  // namespace venno
