// Whether a sound server may answer, from the places the client library
// would try: real listening sockets, absent ones, real configuration files.
#include "platform/pulse_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <functional>
#include <memory>

#include "platform/path_watch.h"
#include "support/parked.h"
#include "support/scoped_env.h"
#include "support/scratch.h"

namespace venno {
namespace {

// A unix socket listening at `path` for the life of the object.
struct Listener {
    // The socket is opened in the member initializer so it exists before the constructor binds it;
    // the destructor closes it, leaving nothing listening at the path.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    explicit Listener(const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copying at most one byte less than sun_path keeps its last byte zero from the
        // value-initialized addr, so the path stays terminated.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
        EXPECT_EQ(::listen(fd, 4), 0);
    }
    ~Listener() { ::close(fd); }
};

// Text with "@live", "@none" and "@file" standing for a listening socket, a
// path where nothing is and a regular file.
struct Case {
    const char* what;
    const char* server = nullptr;
    const char* runtime_path = nullptr;  // a folder: "live" has a listening "native", "empty" none
    const char* xdg = nullptr;           // likewise, its "pulse" subfolder
    const char* config = nullptr;        // the main client configuration
    const char* config_d = nullptr;      // one file of its ".d" folder
    // Adds the live system socket after an absent one, so one live socket among several system
    // places is enough.
    bool system_live = false;
    // What pulse_server_may_answer must return for this case.
    bool expected = false;
};

// Each case builds a PulsePlaces from scratch folders and files and checks the answer; the shared
// sockets and folders are made once, while each case gets its own configuration folder.
TEST(PulseServer, MayAnswerOnlyWhereSomethingCanListen) {
    testing::ScratchDir dir;
    const auto live = dir / "live/native";
    const auto none = dir / "empty/native";
    // The listeners must live for the whole loop, since cases expect the named socket, the runtime
    // folders and the system instance to be listening.
    Listener listening(live);
    std::filesystem::create_directories(dir / "empty");
    Listener xdg_live(dir / "xdg-live/pulse/native");
    std::filesystem::create_directories(dir / "xdg-empty/pulse");
    Listener system_instance(dir / "system/native");
    testing::write_file(dir / "not-a-socket", "x");

    // The table expects a server with no local path to check (empty, a network address, a host
    // name or one prefixed for a machine) to count as able to answer, PULSE_RUNTIME_PATH to hide
    // the runtime folder even when that one listens, and PULSE_SERVER to hide the configuration.
    const Case cases[] = {
        {.what = "a local socket named, absent", .server = "unix:@none"},
        {.what = "a bare path named, absent", .server = "@none"},
        {.what = "a regular file is no server", .server = "unix:@file"},
        {.what = "a local socket named, listening", .server = "unix:@live", .expected = true},
        {.what = "one of several listening", .server = "unix:@none unix:@live", .expected = true},
        {.what = "an empty server, left to the library", .server = "", .xdg = "xdg-empty", .expected = true},
        {.what = "a network server", .server = "tcp:127.0.0.1:4713", .expected = true},
        {.what = "a host name", .server = "sound.example", .expected = true},
        {.what = "an entry for one machine", .server = "{0123abcd}unix:@none", .expected = true},
        {.what = "the runtime folder, empty", .xdg = "xdg-empty"},
        {.what = "the runtime folder, listening", .xdg = "xdg-live", .expected = true},
        {.what = "PULSE_RUNTIME_PATH before the runtime folder", .runtime_path = "empty", .xdg = "xdg-live"},
        {.what = "PULSE_RUNTIME_PATH listening", .runtime_path = "live", .xdg = "xdg-empty", .expected = true},
        {.what = "no runtime folder at all: the home fallback is not followed", .expected = true},
        {.what = "the system-wide instance", .xdg = "xdg-empty", .system_live = true, .expected = true},
        {.what = "a configured server, absent", .xdg = "xdg-live", .config = "default-server = unix:@none\n"},
        {.what = "a configured network server",
         .xdg = "xdg-empty",
         .config = "default-server = tcp:host\n",
         .expected = true},
        {.what = "a commented-out server",
         .xdg = "xdg-empty",
         .config = "; default-server = tcp:host\n# default-server = tcp:host\n"},
        {.what = "automatic localhost",
         .xdg = "xdg-empty",
         .config = "auto-connect-localhost = yes\n",
         .expected = true},
        {.what = "automatic localhost, off", .xdg = "xdg-empty", .config = "auto-connect-localhost = no\n"},
        {.what = "an include not followed",
         .xdg = "xdg-empty",
         .config = ".include /elsewhere.conf\n",
         .expected = true},
        {.what = "the .d folder after the main file",
         .xdg = "xdg-empty",
         .config = "default-server = unix:@none\n",
         .config_d = "default-server = tcp:host\n",
         .expected = true},
        {.what = "PULSE_SERVER before the configuration",
         .server = "unix:@none",
         .xdg = "xdg-live",
         .config = "default-server = tcp:host\n"},
    };
    // Replaces every mark with the path it stands for; each mark is exactly 5 characters, the
    // length given to replace, and the search restarts from the beginning after each replacement.
    // For example "unix:@none unix:@live" becomes two unix: paths into the scratch folder.
    auto fill = [&](std::string text) {
        for (auto [mark, path] : {std::pair{"@live", live.string()}, std::pair{"@none", none.string()},
                                  std::pair{"@file", (dir / "not-a-socket").string()}})
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.replace(at, 5, path);
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh configuration folder per case, so a client.conf written by one case is never
        // read by the next.
        testing::ScratchDir config_dir;
        PulsePlaces places;
        if (c.server) places.server = fill(c.server);
        if (c.runtime_path) places.runtime_path = (dir / c.runtime_path).string();
        if (c.xdg) places.xdg_runtime_dir = (dir / c.xdg).string();
        // The first configuration path never exists, so the answer must come from the second file
        // alone.
        places.configs = {(config_dir / "missing.conf").string(), (config_dir / "client.conf").string()};
        if (c.config) testing::write_file(config_dir / "client.conf", fill(c.config));
        if (c.config_d) {
            std::filesystem::create_directories(config_dir / "client.conf.d");
            // The .d folder sits beside client.conf under the same name plus ".d"; the case with
            // both files expects the .d file's setting to win over the main file's.
            testing::write_file(config_dir / "client.conf.d/50-extra.conf", fill(c.config_d));
        }
        // An absent system socket is always listed first, so system_live checks a live socket that
        // is not the only entry.
        places.system_sockets = {(dir / "absent-system/native").string()};
        if (c.system_live) places.system_sockets.push_back((dir / "system/native").string());
        EXPECT_EQ(pulse_server_may_answer(places), c.expected);
    }
}

// Readable within a generous limit: something is pending.
bool readable(int fd, int ms = 30000) {
    // poll on one descriptor returns 1 only when it has input; with ms = 0 it checks without
    // waiting, which the tests use to assert that nothing is pending.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

// A path followed before its folders exist: each step on the way wakes the
// wait, other entries beside them do not count, and once there its own
// content does.
TEST(PathWatch, FollowsAPathFromTheNearestFolderThatExists) {
    testing::ScratchDir dir;
    const auto file = dir / "a/b/file.conf";
    PathWatch watch;
    // fd() is the descriptor to poll; a negative one would mean the watch could not be set up.
    ASSERT_GE(watch.fd(), 0);
    // The path is followed before a, b or the file exist, so the watch has to start from the
    // nearest existing folder, here the scratch folder itself.
    ASSERT_TRUE(watch.follow({file.string()}));
    EXPECT_FALSE(readable(watch.fd(), 0));

    struct Step {
        const char* what;
        std::function<void()> act;
        bool counts;
    };
    // counts is what changed() must report: false for entries that are not on the way to the file,
    // true for each folder on the path, the file, a new content and its removal.
    const Step steps[] = {
        {"another folder beside", [&] { std::filesystem::create_directory(dir / "other"); }, false},
        {"the first folder", [&] { std::filesystem::create_directory(dir / "a"); }, true},
        {"the second folder", [&] { std::filesystem::create_directory(dir / "a/b"); }, true},
        {"another file beside", [&] { testing::write_file(dir / "a/b/file.conf~", "x"); }, false},
        {"the file", [&] { testing::write_file(file, "one"); }, true},
        {"its content", [&] { testing::write_file(file, "two"); }, true},
        {"its end", [&] { std::filesystem::remove(file); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // Every step, even an unrelated entry, is expected to wake the descriptor; only changed()
        // tells whether it mattered.
        ASSERT_TRUE(readable(watch.fd()));
        EXPECT_EQ(watch.changed(), step.counts);
        EXPECT_FALSE(readable(watch.fd(), 0));  // all read
        // Following anew after each step lets the watch move down to the folder just made, ready
        // for the next step one level deeper.
        ASSERT_TRUE(watch.follow({file.string()}));
    }
    // A relative path is refused.
    EXPECT_FALSE(watch.follow({"relative/path"}));
}

// With no server, a wait on the places the look found empty ends when a
// server comes to one of them: by the event, with no look on a timer.
TEST(PulseServer, AServerComingWhereItWasLookedForEndsTheWait) {
    // arrive makes the change that brings a server and returns the listener to keep alive, or null
    // when the change is only a configuration file.
    struct Case {
        const char* what;
        const char* server = nullptr;  // "@none" stands for the socket to come
        bool runtime_folder = true;    // the runtime folder's "pulse" exists at first
        std::function<std::unique_ptr<Listener>(const testing::ScratchDir&)> arrive;
    };
    auto socket_at = [](const char* where) {
        return [where](const testing::ScratchDir& d) { return std::make_unique<Listener>(d / where); };
    };
    auto config = [](const char* file, const char* text) {
        return [file, text](const testing::ScratchDir& d) {
            std::filesystem::create_directories((d / file).parent_path());
            testing::write_file(d / file, text);
            return std::unique_ptr<Listener>();
        };
    };
    const Case cases[] = {
        {.what = "its socket in the runtime folder", .arrive = socket_at("xdg/pulse/native")},
        {.what = "the runtime folder made, then its socket",
         .runtime_folder = false,
         .arrive = socket_at("xdg/pulse/native")},
        {.what = "the named socket", .server = "unix:@none", .arrive = socket_at("named/native")},
        {.what = "the system-wide instance", .arrive = socket_at("system/native")},
        {.what = "a network server configured",
         .arrive = config("config/client.conf", "default-server = tcp:127.0.0.1:4713\n")},
        {.what = "a configuration that would be read first",
         .arrive = config("home/client.conf", "auto-connect-localhost = yes\n")},
        {.what = "a file of the .d folder",
         .arrive = config("config/client.conf.d/50-net.conf", "default-server = tcp:127.0.0.1:4713\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchDir dir;
        // Either the runtime folder's pulse subfolder exists at first, or only xdg does, so the
        // watch first sits on xdg and must move down once pulse appears.
        std::filesystem::create_directories(dir / (c.runtime_folder ? "xdg/pulse" : "xdg"));
        std::filesystem::create_directories(dir / "config");
        // A configuration that sets nothing, so the first look finds no server and the file is
        // there to be followed.
        testing::write_file(dir / "config/client.conf", "; nothing set\n");
        PulsePlaces places;
        if (c.server) places.server = "unix:" + (dir / "named/native").string();
        places.xdg_runtime_dir = (dir / "xdg").string();
        // home/client.conf is listed first and missing at the start; the case that writes it
        // expects its arrival alone to end the wait.
        places.configs = {(dir / "home/client.conf").string(), (dir / "config/client.conf").string()};
        places.system_sockets = {(dir / "system/native").string()};
        // The outlook carries both the answer and the places looked at, which the watch then
        // follows.
        auto outlook = pulse_outlook(places);
        ASSERT_FALSE(outlook.may_answer);
        PathWatch watch;
        ASSERT_TRUE(watch.follow(outlook.looked));
        EXPECT_FALSE(readable(watch.fd(), 0));

        auto server = c.arrive(dir);
        // Each change wakes the wait; the places are followed anew (a folder
        // on the way may have come) before the next look, so nothing that
        // changes after that look goes unseen.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!outlook.may_answer && std::chrono::steady_clock::now() < deadline) {
            // Each readable call waits up to 30 s; a wake that changed() does not count loops back
            // without a new look.
            if (!readable(watch.fd()) || !watch.changed()) continue;
            ASSERT_TRUE(watch.follow(outlook.looked));
            outlook = pulse_outlook(places);
        }
        EXPECT_TRUE(outlook.may_answer);
        // Once a server may answer, nothing is left to follow, so looked is expected empty.
        EXPECT_TRUE(outlook.looked.empty());
    }
}

// With no server, a watcher waits for one where it would come (no look on a
// timer) and goes on as soon as it comes; a stop ends the wait.
TEST(PulseServer, WaitingForAServerEndsWhenOneComesOrOnStop) {
    testing::ScratchDir dir;
    std::filesystem::create_directories(dir / "run");
    // These variables are set or unset for this test only; wait_for_pulse_server gets no
    // PulsePlaces, so the test steers it through the environment into the scratch folder.
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").string());
    testing::ScopedEnv server("PULSE_SERVER", std::nullopt);
    testing::ScopedEnv runtime_path("PULSE_RUNTIME_PATH", std::nullopt);
    testing::ScopedEnv config("PULSE_CLIENTCONFIG", (dir / "client.conf").string());
    constexpr const char* kThread = "venno-test-pulse";
    // -1 means the waiting function has not returned yet; it is expected to store 1 when a server
    // came and 0 when stopped.
    std::atomic<int> answer{-1};
    auto waiting = [&](WatchControl& control) { answer = wait_for_pulse_server(control, std::chrono::hours(1)); };
    {
        BackgroundWatch watch(waiting, kThread);
        // The thread must be parked with no deadline before the socket appears, so the server is
        // found through the event and not by an early look or a timer.
        ASSERT_TRUE(testing::parks_without_deadline(kThread));
        // The pulse folder does not exist yet; the Listener constructor makes it along with the
        // socket.
        Listener listening(dir / "run/pulse/native");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (answer == -1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(answer, 1);
    }
    // The socket file remains after the listener closes, so it is removed to leave no server for
    // the second run.
    std::filesystem::remove(dir / "run/pulse/native");
    answer = -1;
    {
        BackgroundWatch watch(waiting, kThread);
        ASSERT_TRUE(testing::parks_without_deadline(kThread));
    }
    EXPECT_EQ(answer, 0);
}
}  // namespace
}  // namespace venno
