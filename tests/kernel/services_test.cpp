/*
 * Exercises the kernel's shared services. Events go to one installed sink that can be replaced
 * from any thread, even from inside itself, and emitters must survive a throwing sink and a
 * process that is exiting. The clock and path helpers are checked first as pure functions of their
 * inputs, then against the live environment. The database is reached through a lock that
 * serialises threads and stays refused once a holder throws. The thread helpers cut OS thread
 * names, run tasks in parallel off the caller and hand work to an installable main runner.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>

#include <atomic>
#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "kernel/clock.h"
#include "kernel/database.h"
#include "kernel/events.h"
#include "kernel/paths.h"
#include "kernel/threads.h"
#include "support/event_recorder.h"

namespace venno {
namespace {

// Clearing the sink first means every emit on the worker finds none; the recorder installed
// afterwards then shows nothing was kept back for a later sink.
TEST(Events, DroppedSilentlyBeforeASinkIsInstalled) {
    install_event_sink(nullptr);
    std::thread worker([] {
        emit_json("media://state", json{{"title", "x"}});
        emit_event("island://flush");
        emit_bool("island://hover", true);
    });
    worker.join();

    testing::EventRecorder recorder;  // installed after: sees nothing earlier
    EXPECT_TRUE(recorder.events().empty());
}

TEST(Events, ThreeFormsCarryTheirPayloads) {
    testing::EventRecorder recorder;
    emit_json("island://layout", json{{"scale", 1.5}});
    emit_event("island://flush");
    emit_bool("island://hover", false);
    // events() keeps emission order, so index 0 is the JSON form, 1 the bare event with a null
    // payload and 2 the boolean.
    auto events = recorder.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].payload, (json{{"scale", 1.5}}));
    EXPECT_TRUE(events[1].payload.is_null());
    EXPECT_EQ(events[2].payload, json(false));
}

TEST(Events, RefusedNamesAreDropped) {
    testing::EventRecorder recorder;
    // Each of these is refused and none reaches the recorder: empty, containing a space, ending in
    // a newline, and a.b without a :// part.
    for (const char* name : {"", "island://bad name", "media://state\n", "a.b"}) emit_event(name);
    EXPECT_TRUE(recorder.events().empty());
}

TEST(Events, ManyThreadsEmitAtOnce) {
    testing::EventRecorder recorder;
    constexpr int kThreads = 8, kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kEach; ++i) emit_json("island://cursor", json::array({i, i}));
        });
    for (auto& t : threads) t.join();
    // 8 threads times 200 emits gives 1600; an event lost or delivered twice under contention
    // would change the count.
    EXPECT_EQ(recorder.events().size(), static_cast<std::size_t>(kThreads * kEach));
}

// Watcher threads go on emitting while the program exits: exiting must not
// free what they use (the sanitizer would report it, or hang reporting it).
TEST(Events, ThreadsEmittingWhileTheProcessExitsAreHarmless) {
    // The exit happens in a forked child, so a crash or hang during its teardown is seen from here
    // instead of ending the whole test run.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        install_event_sink([](std::string_view, const json&) {});
        std::atomic<bool> emitting{false};
        std::thread([&emitting] {
            for (;;) {
                emit_json("island://cursor", json::array({1, 2}));
                // Set only after an emit has gone through the sink, so the main thread exits while
                // the emitter is known to be running.
                emitting.store(true);
            }
        }).detach();
        while (!emitting.load()) std::this_thread::yield();
        std::exit(0);
    }
    int status = 0;
    pid_t done = 0;
    // Up to 1200 polls 50 ms apart give the child about 60 s to end before it counts as hung.
    for (int i = 0; i < 1200 && (done = ::waitpid(child, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // done is still 0 only when the loop ran out; the child is killed and reaped so no zombie is
    // left.
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the exiting process hung";
    }
    // Requiring exit code 0 also fails a teardown that dies by a signal, not only one that hangs.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Events, AFailingSinkDoesNotReachTheCaller) {
    install_event_sink([](std::string_view, const json&) { throw std::runtime_error("delivery failed"); });
    EXPECT_NO_THROW(emit_event("island://flush"));
    // Clears the throwing sink so later tests do not emit into it.
    install_event_sink(nullptr);
}

TEST(Events, ReplacingASinkWaitsForCallsStillInsideIt) {
    // What a sink captures (a recorder, say) dies once the caller has
    // replaced it, so no call may still be running inside it by then.
    std::promise<void> entered, release, replaced;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> returned{false};
    // Starts true so the test also fails if the sink never gets as far as reading returned.
    bool returned_while_inside = true;
    install_event_sink([&](std::string_view, const json&) {
        entered.set_value();
        released.wait();
        // Read after release: it is true only if install_event_sink returned while this call was
        // still inside the sink.
        returned_while_inside = returned.load();
    });
    std::thread emitter([] { emit_event("island://flush"); });
    // The emitter is now parked inside the sink, so the replacement below races a live call.
    entered.get_future().wait();
    std::thread replacer([&] {
        install_event_sink(nullptr);
        returned = true;
        replaced.set_value();
    });
    // A replacement that does not wait is back well within this bound; one
    // that waits is not, and then the bound only costs time.
    replaced.get_future().wait_for(std::chrono::milliseconds(300));
    release.set_value();
    emitter.join();
    replacer.join();
    // False means the replacement returned only after the sink call had ended.
    EXPECT_FALSE(returned_while_inside);
}

TEST(Events, ASinkMayReplaceItself) {
    int calls = 0;
    install_event_sink([&](std::string_view, const json&) {
        ++calls;
        // Replacing from inside the sink cannot wait for the very call it runs in without hanging,
        // so this must return.
        install_event_sink(nullptr);
    });
    emit_event("island://flush");
    emit_event("island://flush");
    // The second emit finds no sink, so the count stays at one.
    EXPECT_EQ(calls, 1);
}

TEST(Clock, UnixMillisecondsRoundDown) {
    struct Case {
        timespec ts;
        std::uint64_t ms;
    } cases[] = {
        {{1, 900'000}, 1000},  // 1970-01-01 00:00:01.0009
        {{0, 0}, 0},
        {{-5, 0}, 0},  // before 1970
        {{1'700'000'000, 999'999'999}, 1'700'000'000'999},
    };
    // Worked cases: 1 s plus 900000 ns is 1000.9 ms, truncated to 1000; a negative second count
    // gives 0 instead of wrapping the unsigned result; the last is 1700000000 times 1000 plus 999.
    for (const auto& c : cases) EXPECT_EQ(unix_ms_from(c.ts), c.ms) << c.ts.tv_sec;
}

TEST(Clock, NowIsAfterTheProgramWasWritten) { EXPECT_GT(now_unix_ms(), 1'750'000'000'000u); }

// Order of sources: an absolute XDG data home, else home, else the account home, the two homes
// getting .local/share before the app folder; relative values are skipped, and with none left the
// answer is nullopt.
TEST(Paths, DataDirFollowsTheXdgRulesAndInventsNoStandIn) {
    struct Case {
        DataDirSources sources;
        std::optional<std::filesystem::path> dir;
    } cases[] = {
        {{"/srv/data", "/home/ana", "/home/acct"}, "/srv/data/es.venno.island"},
        {{"", "/home/ana", "/home/acct"}, "/home/ana/.local/share/es.venno.island"},
        {{"relative/ignored", "/home/ana", ""}, "/home/ana/.local/share/es.venno.island"},
        {{"", "", "/home/acct"}, "/home/acct/.local/share/es.venno.island"},
        {{"", "relative", "/home/acct"}, "/home/acct/.local/share/es.venno.island"},
        {{"", "", ""}, std::nullopt},
        {{"data", "home", "acct"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data_dir_from(c.sources), c.dir)
            << c.sources.xdg_data_home << " | " << c.sources.home << " | " << c.sources.account_home;
}

TEST(Paths, DownloadsFollowUserDirsReadAfresh) {
    const std::string home = std::getenv("HOME");
    char pattern[] = "/tmp/venno-userdirs.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path config = pattern;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    auto write = [&](const std::string& text) { std::ofstream(config / "user-dirs.dirs") << text; };
    EXPECT_EQ(downloads_dir(), std::filesystem::path(home) / "Downloads") << "no file";
    // $HOME expands, comment lines are skipped, escaped quotes are unescaped and the last
    // assignment wins; relative or unquoted values and other keys leave the Downloads fallback.
    struct Case {
        std::string text;
        std::filesystem::path dir;
    } cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n", std::filesystem::path(home) / "Descargas"},
        {"# comentario\nXDG_DOWNLOAD_DIR=\"/srv/bajadas\"\n", "/srv/bajadas"},
        {"XDG_DOWNLOAD_DIR=\"/srv/con \\\"comillas\\\"\"\n", "/srv/con \"comillas\""},
        {"XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"\n", "/b"},
        {"XDG_DOWNLOAD_DIR=\"relativa\"\n", std::filesystem::path(home) / "Downloads"},
        {"XDG_DOWNLOAD_DIR=/sin/comillas\n", std::filesystem::path(home) / "Downloads"},
        {"XDG_DOWNLOADS_DIR=\"/otra\"\nXDG_DESKTOP_DIR=\"/escritorio\"\n", std::filesystem::path(home) / "Downloads"},
    };
    for (const auto& c : cases) {
        write(c.text);
        // Queried after each rewrite, so an answer cached from an earlier reading fails every
        // later case.
        EXPECT_EQ(downloads_dir(), c.dir) << c.text;
    }
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(config);
}

TEST(Paths, ResolvedFromTheEnvironmentThenTheAccount) {
    const std::string home = std::getenv("HOME");
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(resolve_app_data_dir(), std::filesystem::path("/srv/data/es.venno.island"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(resolve_app_data_dir(), std::filesystem::path(home) / ".local/share/es.venno.island");
    unsetenv("HOME");
    auto from_account = resolve_app_data_dir();
    // Restored before any assertion, since a failing ASSERT returns at once and would leave HOME
    // unset for later tests.
    setenv("HOME", home.c_str(), 1);
    // Which branch runs depends on whether this account has a home at all.
    if (account_home().empty()) {
        ASSERT_FALSE(from_account);
        EXPECT_TRUE(from_account.error().starts_with("no se sabe dónde guardar los datos")) << from_account.error();
    } else {
        EXPECT_EQ(from_account, std::filesystem::path(account_home()) / ".local/share/es.venno.island");
    }
}

// Runs before any test stores a folder: the slot starts empty.
TEST(Paths, AppDataDirIsTheTemporaryFolderUntilStored) {
    EXPECT_EQ(app_data_dir(), std::filesystem::temp_directory_path());
    set_app_data_dir("/var/lib/venno-test");
    EXPECT_EQ(app_data_dir(), std::filesystem::path("/var/lib/venno-test"));
}

TEST(Database, MissingConnectionAnswersNotInitialised) {
    install_database(nullptr);
    auto db = lock_database();
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "Base de datos no inicializada");
}

TEST(Database, LockSerialisesUseAcrossThreads) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    install_database(raw);
    {
        auto db = lock_database();
        ASSERT_TRUE(db);
        ASSERT_EQ(sqlite3_exec(*db, "CREATE TABLE n(v INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Read-then-write without the lock would lose increments.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                auto db = lock_database();
                ASSERT_TRUE(db);
                // Each insert stores the row count it sees, so under the lock the stored values
                // run 0, 1, 2 and so on with no repeats.
                sqlite3_exec(*db, "INSERT INTO n(v) SELECT COUNT(*) FROM n", nullptr, nullptr, nullptr);
            }
        });
    for (auto& t : threads) t.join();
    auto db = lock_database();
    ASSERT_TRUE(db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(*db, "SELECT COUNT(DISTINCT v) FROM n", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // 8 threads times 50 inserts is 400 rows; 400 distinct values means no two inserts saw the
    // same count.
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 400);
    sqlite3_finalize(stmt);
    // Assigning an error value drops the guard and with it the lock before the connection is
    // uninstalled and closed.
    db = fail("released");
    install_database(nullptr);
    sqlite3_close(raw);
}

TEST(Database, AHolderThatFailsPoisonsTheLock) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    install_database(raw);
    // The throw leaves this scope while the guard is held, so it is destroyed during unwinding.
    try {
        auto db = lock_database();
        ASSERT_TRUE(db);
        throw std::runtime_error("half-done write");
    } catch (const std::runtime_error&) {}
    for (int i = 0; i < 2; ++i) {  // stays unusable
        auto again = lock_database();
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), "Base de datos bloqueada");
    }
    install_database(nullptr);
    sqlite3_close(raw);
}

TEST(Threads, OsNameIsCutTo15BytesWithoutSplittingCharacters) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"venno-cursor", "venno-cursor"},
        {"venno-privacy-microphone", "venno-privacy-m"},
        {"venno-privacy-webcam", "venno-privacy-w"},
        {"venno-música-ñandú", "venno-música-"},  // "ñ" would straddle byte 15
    };
    for (const auto& c : cases) {
        // Worked case: "venno-música-" is 14 bytes since ú takes two, and ñ would need bytes 15
        // and 16, so it is dropped.
        auto name = os_thread_name(c.in);
        EXPECT_EQ(name, c.out);
        EXPECT_LE(name.size(), 15u);
    }
}

TEST(Threads, NamedThreadKnowsItsFullName) {
    std::promise<std::string> seen;
    auto future = seen.get_future();
    ASSERT_TRUE(spawn_named_thread("venno-privacy-microphone", [&] {
        char os[32] = {};
        pthread_getname_np(pthread_self(), os, sizeof os);
        // Built inside the thread: current_thread_name gives the full name set at spawn,
        // pthread_getname_np the cut system copy.
        seen.set_value(std::string(current_thread_name()) + "|" + os);
    }));
    EXPECT_EQ(future.get(), "venno-privacy-microphone|venno-privacy-m");
}

TEST(Threads, TasksRunOffTheCallingThreadAndInParallel) {
    // Eight tasks that each wait for all the others only finish when they
    // really run at the same time.
    constexpr int kTasks = 8;
    // All eight must arrive before any passes, so tasks run fewer at a time block here and the 10
    // s wait fails.
    std::barrier sync(kTasks);
    std::atomic<int> done{0};
    std::promise<void> all;
    auto caller = std::this_thread::get_id();
    std::atomic<bool> ran_on_caller{false};
    for (int i = 0; i < kTasks; ++i)
        ASSERT_TRUE(spawn_task([&] {
            // Recorded rather than asserted, so the task still reaches the barrier; a task
            // returning early would leave the others waiting.
            if (std::this_thread::get_id() == caller) ran_on_caller = true;
            sync.arrive_and_wait();
            if (++done == kTasks) all.set_value();
        }));
    ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(ran_on_caller);
}

TEST(Threads, BlockingJobsAnswerTheirTask) {
    auto outer = std::make_shared<std::promise<int>>();
    auto future = outer->get_future();
    // The task blocks on the future from run_blocking and answers 41 plus 1.
    spawn_task([outer] { outer->set_value(run_blocking([] { return 41; }).get() + 1); });
    EXPECT_EQ(future.get(), 42);
}

TEST(Threads, RunOnMainUsesTheInstalledRunner) {
    int inline_runs = 0;
    // With no runner installed, run_on_main runs the function inline before returning.
    run_on_main([&] { ++inline_runs; });
    EXPECT_EQ(inline_runs, 1);

    std::vector<std::function<void()>> queued;
    install_main_runner([&](std::function<void()> fn) { queued.push_back(std::move(fn)); });
    run_on_main([&] { ++inline_runs; });
    EXPECT_EQ(inline_runs, 1);
    ASSERT_EQ(queued.size(), 1u);
    queued[0]();
    EXPECT_EQ(inline_runs, 2);
    // Uninstalled so later callers go back to running inline.
    install_main_runner(nullptr);
}

TEST(ThreadsDeathTest, FatalWritesItsTextAndExits) {
    // EXPECT_EXIT matches the text against what the child writes to stderr and requires exit code
    // 1.
    EXPECT_EXIT(fatal("hilo de red"), ::testing::ExitedWithCode(1), "hilo de red");
}

}  // namespace
}  // namespace venno
