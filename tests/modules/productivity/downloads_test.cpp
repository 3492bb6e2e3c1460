// The Downloads listing and watcher on a real folder named by a fixture
// user-dirs.dirs, with writers acting as Chromium and Firefox.
#include "modules/productivity/downloads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

#include "support/call.h"
#include "support/event_recorder.h"
#include "support/scratch.h"

namespace venno {
namespace {

using testing::call_command;
using testing::EventRecorder;
using testing::ScratchDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Writes `bytes` copies of 'x' over any old contents, then sets both the access and the
// modification time to `seconds` after the epoch, so listing order follows the given number and
// not the moment of writing.
void touch(const fs::path& path, std::int64_t seconds, std::size_t bytes = 1) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(bytes, 'x');
    timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimes(path.c_str(), times);
}

// Keeps the entries' order, so one comparison checks a whole ordering.
std::vector<std::string> names(const std::vector<DownloadEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.file.name);
    return out;
}

// Hidden names start with "~" or are desktop.ini in any case; a tilde inside a name, a longer name
// and a dot-file still list. In-progress suffixes match in any case ("MP4.crdownload", "Ä.PART"),
// but only as the last extension and only after a dot.
TEST(DownloadNames, ListedAndInProgress) {
    for (const char* name : {"~$informe.docx", "~tmp", "Desktop.INI", "desktop.ini"})
        EXPECT_FALSE(is_listed_download(name)) << name;
    for (const char* name : {"informe.docx", "a~b", "desktop.ini.bak", ".hidden"})
        EXPECT_TRUE(is_listed_download(name)) << name;
    for (const char* name : {"video.MP4.crdownload", "setup.part", "x.partial", "y.download", "z.opdownload", "Ä.PART"})
        EXPECT_TRUE(is_in_progress_name(name)) << name;
    for (const char* name : {"download", "archive.parts", "part", "a.crdownload.zip"})
        EXPECT_FALSE(is_in_progress_name(name)) << name;
}

TEST(DownloadDiff, ProgressDoneAndComebacks) {
    // Sets in_progress by the same name rule the listing uses, so each entry matches what the
    // watcher would build.
    auto entry = [](std::string name, std::uint64_t size, bool dir = false) {
        DownloadEntry e;
        e.file.path = "/d/" + name;
        e.file.name = name;
        e.file.size = size;
        e.file.is_dir = dir;
        e.in_progress = is_in_progress_name(name);
        return e;
    };
    // The remembered state maps each path to the size last seen for it.
    const DownloadMemory before = {{"/d/a.zip.crdownload", 10}, {"/d/old.txt", 3}, {"/d/same.part", 5}};
    const std::vector<DownloadEntry> now = {
        entry("a.zip.crdownload", 20),  // grew
        entry("same.part", 5),          // unchanged
        entry("new.part", 0),           // new and unfinished
        entry("folder", 0, true),       // a new folder: no arrival
        entry("old.txt", 4),            // known: nothing, whatever its size
        entry("back.pdf", 7),           // back in the newest 60
    };
    auto events = diff_downloads(before, now);
    // Events follow the order of `now`. A grown or new unfinished entry gives Progress with its
    // current size. An unfinished entry of unchanged size gives nothing. Only a finished file
    // missing from memory gives Done.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, DownloadEvent::Kind::Progress);
    EXPECT_EQ(events[0].entry.file.size, 20u);
    EXPECT_EQ(events[1].kind, DownloadEvent::Kind::Progress);
    EXPECT_EQ(events[1].entry.file.name, "new.part");
    EXPECT_EQ(events[2].kind, DownloadEvent::Kind::Done);
    EXPECT_EQ(events[2].entry.file.name, "back.pdf");
}

// Each test gets a scratch home whose user-dirs.dirs names "$HOME/Descargas" as the download
// folder. HOME and XDG_CONFIG_HOME point into it until TearDown sets the saved values back; an
// unset variable was saved as an empty string.
class DownloadsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = home / "Descargas";
        fs::create_directories(folder);
        fs::create_directories(home / ".config");
        testing::write_file(home / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n");
        saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
        saved_config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("HOME", saved_home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    }
    // Fails the test on an error answer but still returns the value, which is the listed entries
    // as a JSON array.
    json list(json args = json::object()) {
        auto answer = call_command("downloads_list", std::move(args));
        EXPECT_TRUE(answer.ok) << answer.error;
        return answer.value;
    }
    ScratchDir home;
    fs::path folder;
    std::string saved_home, saved_config;
};

TEST_F(DownloadsFolder, ListsNewestFirstWithinTheLimits) {
    EXPECT_EQ(call_command("downloads_folder").value, folder.string());
    for (int i = 0; i < 320; ++i) touch(folder / ("f" + std::to_string(i) + ".txt"), 1'600'000'000 + i);
    // These are newer than every f file, so listing either one would put it first.
    touch(folder / "~$lock.docx", 1'700'000'000);
    touch(folder / "desktop.ini", 1'700'000'000);
    auto listed = list();
    ASSERT_EQ(listed.size(), 40u);
    EXPECT_EQ(listed[0]["name"], "f319.txt");
    EXPECT_EQ(listed[0]["kind"], "text");
    EXPECT_EQ(listed[0]["inProgress"], false);
    // The time is given in milliseconds: (1600000000 + 319) * 1000.
    EXPECT_EQ(listed[0]["modified"], (1'600'000'000ll + 319) * 1000);
    // A limit above 300 is cut to 300 even though 320 files qualify. A limit of 0 lists nothing,
    // and null means the default of 40.
    EXPECT_EQ(list({{"limit", 1000}}).size(), 300u);
    EXPECT_EQ(list({{"limit", 0}}).size(), 0u);
    EXPECT_EQ(list({{"limit", nullptr}}).size(), 40u);
    // Only non-negative integers pass. A negative number, a float with an integral value and a
    // numeric string all fail.
    for (const json& bad : {json(-1), json(40.0), json("40")})
        EXPECT_FALSE(call_command("downloads_list", {{"limit", bad}}).ok) << bad.dump();
}

TEST_F(DownloadsFolder, EqualTimesKeepTheListingOrder) {
    // The files are created in b, a, c, d order with one shared time. The result keeps the order
    // of `items`, not name or creation order, so the sort is stable.
    for (const char* name : {"b", "a", "c", "d"}) touch(folder / name, 1'600'000'000);
    std::vector<FileEntry> items;
    for (const char* name : {"c", "a", "d", "b"}) items.push_back(*file_entry_from_path((folder / name).string()));
    EXPECT_EQ(names(newest_downloads(items, 40)), (std::vector<std::string>{"c", "a", "d", "b"}));
}

TEST_F(DownloadsFolder, FirefoxPlaceholderWaitsForItsPart) {
    // A zero-byte file beside a ".part" of the same name is left out; only the part is listed.
    touch(folder / "doc.pdf", 1'600'000'000, 0);
    touch(folder / "doc.pdf.part", 1'600'000'001, 100);
    EXPECT_EQ(names(list_downloads(40)), std::vector<std::string>{"doc.pdf.part"});
}

TEST_F(DownloadsFolder, AFolderThatCannotBeOpenedListsNothing) {
    testing::write_file(home / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/nonexistent/venno-downloads\"\n");
    // The folder command still reports the configured path. Listing a folder that cannot be opened
    // answers ok with an empty array.
    EXPECT_EQ(call_command("downloads_folder").value, "/nonexistent/venno-downloads");
    EXPECT_TRUE(list().empty());
}

TEST_F(DownloadsFolder, TheWatchEndsByItselfWhenItsFolderGoes) {
    std::promise<void> ended;
    auto over = ended.get_future();
    // The promise is set only after watch_downloads returns. The future being ready within 20 s
    // therefore shows the watch ended without being stopped.
    BackgroundWatch watch([dir = folder.string(), &ended](WatchControl& control) {
        watch_downloads(dir, control);
        ended.set_value();
    });
    // The folder is removed only after wait_ready, so the watch is already in place when the
    // folder goes.
    ASSERT_TRUE(watch.wait_ready());
    fs::remove_all(folder);
    EXPECT_EQ(over.wait_for(20s), std::future_status::ready);
}

// The watcher over the real folder: each writer's steps, one settled pass at
// a time (every pass ends with "downloads://changed"). Each test ends by
// stopping the watch while it waits for a change.
class DownloadsWatcher : public DownloadsFolder {
protected:
    void SetUp() override {
        DownloadsFolder::SetUp();
        // The watch is started on the fixture folder and awaited before any change, so the first
        // change a test makes falls inside a pass.
        watcher = std::make_unique<BackgroundWatch>(
            [dir = folder.string()](WatchControl& control) { watch_downloads(dir, control); });
        ASSERT_TRUE(watcher->wait_ready());
    }
    void TearDown() override {
        // The watch is reset before the base TearDown restores HOME, so it ends before the
        // environment changes.
        watcher.reset();
        DownloadsFolder::TearDown();
    }
    // Makes a change and waits for the pass that saw it.
    void pass(const std::function<void()>& change) {
        // Counting the payloads first makes the wait ask for one beyond those already seen, so an
        // earlier pass cannot satisfy it.
        const auto seen = events.payloads("downloads://changed").size();
        change();
        ASSERT_TRUE(events.wait_for("downloads://changed", 20s, seen)) << "no pass after the change";
    }
    std::vector<json> payloads(const char* name) { return events.payloads(name); }
    EventRecorder events;
    std::unique_ptr<BackgroundWatch> watcher;
};

void grow(const fs::path& path, std::size_t bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(bytes, 'z');
}

TEST_F(DownloadsWatcher, ChromiumGrowsThenRenames) {
    const auto partial = folder / "setup.exe.crdownload";
    // The first grow creates the partial file, which counts as a new unfinished download.
    pass([&] { grow(partial, 1000); });
    pass([&] { grow(partial, 500); });
    pass([&] { fs::rename(partial, folder / "setup.exe"); });
    auto progress = payloads("downloads://progress");
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0], (json{{"bytes", 1000}, {"name", "setup.exe.crdownload"}}));
    // 1000 + 500: the size reported is the running total, not the step.
    EXPECT_EQ(progress[1]["bytes"], 1500);
    auto done = payloads("downloads://done");
    ASSERT_EQ(done.size(), 1u);
    // The rename yields one Done under the final name, with the full size and inProgress false.
    EXPECT_EQ(done[0]["name"], "setup.exe");
    EXPECT_EQ(done[0]["size"], 1500);
    EXPECT_EQ(done[0]["inProgress"], false);
}

TEST_F(DownloadsWatcher, FirefoxIsAnnouncedOnceUnderItsFinalName) {
    pass([&] {
        touch(folder / "photo.jpg", 1'600'000'000, 0);
        grow(folder / "photo.jpg.part", 300);
    });
    pass([&] { grow(folder / "photo.jpg.part", 300); });
    pass([&] { fs::rename(folder / "photo.jpg.part", folder / "photo.jpg"); });
    auto progress = payloads("downloads://progress");
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[1], (json{{"bytes", 600}, {"name", "photo.jpg.part"}}));
    auto done = payloads("downloads://done");
    ASSERT_EQ(done.size(), 1u);
    // The rename over the zero-byte placeholder announces the download once, under its final name,
    // with the part's 600 bytes.
    EXPECT_EQ(done[0]["name"], "photo.jpg");
    EXPECT_EQ(done[0]["size"], 600);
}

TEST_F(DownloadsWatcher, AFolderIsNoArrival) {
    // A new directory ends a pass but never counts as a finished download.
    pass([&] { fs::create_directory(folder / "nueva"); });
    EXPECT_TRUE(payloads("downloads://done").empty());
}

}  // namespace
}  // namespace venno
