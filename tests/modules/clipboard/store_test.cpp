// The history on a real database file: inserting, refreshing, pruning with
// files, searching, clearing, and the one-slot write-back.
#include "modules/clipboard/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "kernel/database.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "kernel/settings/settings.h"
#include "kernel/storage.h"
#include "kernel/threads.h"
#include "modules/clipboard/capture.h"
#include "modules/clipboard/clipboard_service.h"
#include "modules/kv_store.h"
#include "support/call.h"
#include "support/held_writer.h"
#include "support/scratch.h"

namespace venno {
namespace {

using testing::answered;
using testing::call_command;
using testing::drop_database;
using testing::HeldWriter;
using testing::ScratchDir;
using testing::start_command;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file whose reader waits until the test hands it its bytes: a slow disk.
// The store's reads of that one path wait here while one stands; every other
// path is read as usual.
class SlowFile {
public:
    // Sets the shared static state that the static read consults, and resets both flags so that
    // each SlowFile starts unreached and unreleased, as happens once per pass in the loop of
    // AReadInFlightHoldsUpNoWrite.
    explicit SlowFile(fs::path path) {
        std::lock_guard lock(mutex_);
        path_ = std::move(path);
        waiting_ = released_ = false;
        bytes_.clear();
    }
    ~SlowFile() {
        release("");  // never leaves a reader stuck
        // With the path cleared, later reads of the same path go straight to disk.
        std::lock_guard lock(mutex_);
        path_.clear();
    }
    SlowFile(const SlowFile&) = delete;
    SlowFile& operator=(const SlowFile&) = delete;

    // Waits (bounded) for the reader to reach the file, then gives it `bytes`.
    bool release(const std::string& bytes) {
        std::unique_lock lock(mutex_);
        // A second release changes nothing and reports success, so the destructor's release("")
        // keeps the bytes a test already handed over.
        if (released_) return true;
        // Even when no reader arrives within 60s, the file is marked released, so a reader that
        // comes later returns at once instead of waiting.
        const bool reached = changed_.wait_for(lock, 60s, [] { return waiting_; });
        released_ = true;
        bytes_ = bytes;
        changed_.notify_all();
        return reached;
    }

    // Has the signature the service expects for a file reader, so &SlowFile::read can be passed as
    // a plain function. Only the one slowed path is held back; every other path is passed to
    // read_whole_file with its limit.
    static Result<std::string> read(const fs::path& path, std::size_t max_bytes) {
        std::unique_lock lock(mutex_);
        if (path != path_) {
            lock.unlock();
            return read_whole_file(path, max_bytes);
        }
        waiting_ = true;
        changed_.notify_all();
        // Returns whatever bytes_ holds once released, or when 120s pass without a release.
        changed_.wait_for(lock, 120s, [] { return released_; });
        return bytes_;
    }

private:
    // The state is static because the service keeps only a function pointer with no object, so one
    // SlowFile at a time decides which path is slow.
    static inline std::mutex mutex_;
    static inline std::condition_variable changed_;
    static inline fs::path path_;
    static inline bool waiting_ = false, released_ = false;
    static inline std::string bytes_;
};

// Each test gets a fresh database and settings in its own scratch directory, and a service whose
// desk records writes instead of touching a display.
class ClipStore : public ::testing::Test {
protected:
    void SetUp() override {
        drop_database();
        ASSERT_TRUE(open_database(dir.path()));
        set_app_data_dir(dir.path());
        settings(json::object());
    }
    void TearDown() override {
        drop_database();
        // Removes any runner a HeldMainLoop installed, so the next test does not post into a deque
        // that no longer exists.
        install_main_runner(nullptr);
    }
    testing::Answer clip(const std::string& name, json args = json::object(),
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return call_command(table, name, std::move(args), limit);
    }
    void settings(const json& document) {
        testing::write_file(dir / "settings.json", document.dump());
        settings_load(dir.path());
    }
    void sql(const std::string& statement) {
        auto db = lock_database();
        ASSERT_TRUE(db);
        ASSERT_EQ(sqlite3_exec(*db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statement;
    }
    // Stores a text and gives it a creation time of its own, so order never
    // rests on two stores sharing a millisecond.
    std::int64_t store(const std::string& text, std::int64_t created, const char* kind = "text",
                       std::optional<std::string> image = std::nullopt) {
        // The hash comes from the text alone, so storing the same text twice refreshes one row
        // instead of adding a second.
        auto outcome = store_clip(kind, text, image, content_hash(text));
        EXPECT_TRUE(outcome.item) << text;
        if (!outcome.item) return 0;
        // Overwriting created after the store gives each row a distinct, chosen age, which the
        // pruning and ordering checks rely on.
        sql("UPDATE clip SET created=" + std::to_string(created) + " WHERE id=" + std::to_string(outcome.item->id));
        return outcome.item->id;
    }
    // The thumb file holds the five bytes "thumb", and its base64 is the dGh1bWI= that the list
    // checks expect inside the data URL.
    std::string picture(int n) {
        const auto path = (dir / ("p" + std::to_string(n) + ".png")).string();
        testing::write_file(path, "png");
        testing::write_file(path + ".thumb.png", "thumb");
        return path;
    }
    std::vector<std::string> texts(const std::string& query = "") {
        std::vector<std::string> out;
        auto answer = clip("clipboard_list", {{"query", query}});
        EXPECT_TRUE(answer.ok) << answer.error;
        for (const auto& item : answer.value) out.push_back(item["text"]);
        return out;
    }
    ScratchDir dir;
    // What reached the clipboard, a picture as "picture".
    std::vector<std::string> written;
    // A desk that is always there and keeps what is written; writable once
    // the service is started.
    ClipboardService service{
        ClipboardDesk{[](std::shared_ptr<ClipCaptureQueue>) { return 1ul; }, [](unsigned long) {},
                      [this](ClipboardWrite write) { written.push_back(write.image ? "picture" : write.text); }},
        &SlowFile::read};
    std::vector<CommandEntry> table = service.commands();
};

// maxItems 5 is treated as 10: one pinned row plus ten unpinned rows lists 11, and the eleventh
// unpinned row prunes t0, the oldest at created 10, leaving 11. "kept" lists first despite being
// oldest (created 1), because pinned rows come first.
TEST_F(ClipStore, MaxItemsBelowTenActsAsTenAndPinnedNeverCount) {
    settings({{"clipboard", {{"maxItems", 5}}}});
    const auto pinned = store("kept", 1);
    ASSERT_TRUE(clip("clipboard_pin", {{"id", pinned}, {"pinned", true}}).ok);
    for (int i = 0; i < 10; ++i) store("t" + std::to_string(i), 10 + i);
    EXPECT_EQ(texts().size(), 11u);
    store("t10", 100);
    auto now = texts();
    EXPECT_EQ(now.size(), 11u);
    EXPECT_EQ(now.front(), "kept");
    EXPECT_EQ(std::count(now.begin(), now.end(), "t0"), 0);
}

// With empty settings, forty-one pictures at created 100 to 140 leave 40 rows. The oldest picture
// goes, along with its thumb file. listed[0] is the newest, whose thumb is read from disk and sent
// inline.
TEST_F(ClipStore, TheFortyFirstPictureGoesWithItsFiles) {
    std::vector<std::string> paths;
    for (int i = 0; i < 41; ++i) {
        paths.push_back(picture(i));
        store("Imagen " + std::to_string(i), 100 + i, "image", paths.back());
    }
    EXPECT_FALSE(fs::exists(paths[0]));
    EXPECT_FALSE(fs::exists(paths[0] + ".thumb.png"));
    EXPECT_TRUE(fs::exists(paths[1]));
    EXPECT_EQ(texts().size(), 40u);
    auto listed = clip("clipboard_list").value;
    EXPECT_EQ(listed[0]["thumb"], "data:image/png;base64,dGh1bWI=");
}

// After the unpin, 11 unpinned rows exceed the limit of 10, so a fresh insert would prune.
// Re-storing "again" instead refreshes the existing row: inserted is false, the id is kept, the
// row moves to the front, and all 11 remain.
TEST_F(ClipStore, ARefreshKeepsIdAndPinAndPrunesNothing) {
    settings({{"clipboard", {{"maxItems", 10}}}});
    const auto first = store("again", 1);
    ASSERT_TRUE(clip("clipboard_pin", {{"id", first}, {"pinned", true}}).ok);
    for (int i = 0; i < 10; ++i) store("t" + std::to_string(i), 10 + i);
    sql("UPDATE clip SET pinned=0 WHERE id=" + std::to_string(first));  // now it would be pruned by an insert
    auto outcome = store_clip("text", "again", std::nullopt, content_hash("again"));
    ASSERT_TRUE(outcome.item);
    EXPECT_FALSE(outcome.inserted);
    EXPECT_EQ(outcome.item->id, first);
    EXPECT_EQ(texts().size(), 11u);
    EXPECT_EQ(texts().front(), "again");
}

// The query behaves like SQL LIKE with no escaping: % and _ stay wildcards and only ASCII letters
// fold case. "%" finds 4 rows because the NULL-text row never matches, yet an empty query lists
// all 5, with that row (created 5) first as "".
TEST_F(ClipStore, SearchIsSqliteLike) {
    store("Hola Mundo", 1);
    store("100% seguro", 2);
    store("a_b", 3);
    store("ÁRBOL", 4);
    sql("INSERT INTO clip(kind,text,image,hash,pinned,created) VALUES('text',NULL,NULL,'x',0,5)");
    EXPECT_EQ(texts("MUNDO"), std::vector<std::string>{"Hola Mundo"});
    EXPECT_EQ(texts("%").size(), 4u);  // every non-NULL text
    EXPECT_EQ(texts("a_b"), std::vector<std::string>{"a_b"});
    EXPECT_EQ(texts("l_ M").size(), 1u);  // "_" is any one character
    EXPECT_TRUE(texts("árbol").empty());  // only ASCII letters fold
    EXPECT_EQ(texts().size(), 5u);
    EXPECT_EQ(texts().front(), "");  // NULL text lists as empty
}

// keepPinned true removes only unpinned rows and their files. keepPinned false then removes the
// pinned picture's files as well.
TEST_F(ClipStore, ClearWithAndWithoutPinned) {
    const auto kept = picture(1), gone = picture(2);
    const auto pinned = store("Imagen 1", 1, "image", kept);
    store("Imagen 2", 2, "image", gone);
    store("text", 3);
    ASSERT_TRUE(clip("clipboard_pin", {{"id", pinned}, {"pinned", true}}).ok);
    ASSERT_TRUE(clip("clipboard_clear", {{"keepPinned", true}}).ok);
    EXPECT_EQ(texts(), std::vector<std::string>{"Imagen 1"});
    EXPECT_TRUE(fs::exists(kept + ".thumb.png"));
    EXPECT_FALSE(fs::exists(gone));
    ASSERT_TRUE(clip("clipboard_clear", {{"keepPinned", false}}).ok);
    EXPECT_TRUE(texts().empty());
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(kept + ".thumb.png"));
}

// Asking for the image of a text row surfaces the raw column-type error. Deleting an id that does
// not exist (999) still answers ok.
TEST_F(ClipStore, DeleteTakesTheFilesAndImageOfATextIsAnError) {
    const auto path = picture(1);
    const auto id = store("Imagen 1", 1, "image", path);
    const auto text = store("plain", 2);
    auto image = clip("clipboard_image", {{"id", text}});
    EXPECT_FALSE(image.ok);
    EXPECT_EQ(image.error, "Invalid column type Null at index: 0, name: image");
    ASSERT_TRUE(clip("clipboard_delete", {{"id", id}}).ok);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".thumb.png"));
    EXPECT_TRUE(clip("clipboard_delete", {{"id", 999}}).ok);
}

// Every history command answers the same uninitialised-database error. The write fails for a
// different reason: the service was never started, so its desk is not writable.
TEST_F(ClipStore, WithoutDatabaseOrListener) {
    drop_database();
    for (const auto& [name, args] :
         std::vector<std::pair<std::string, json>>{{"clipboard_list", json::object()},
                                                   {"clipboard_pin", {{"id", 1}, {"pinned", true}}},
                                                   {"clipboard_delete", {{"id", 1}}},
                                                   {"clipboard_clear", {{"keepPinned", false}}}}) {
        auto answer = clip(name, args);
        EXPECT_EQ(answer.error, "Base de datos no inicializada") << name;
    }
    EXPECT_FALSE(store_clip("text", "x", std::nullopt, "h").item);
    auto write = clip("clipboard_write_text", {{"text", "x"}});
    EXPECT_EQ(write.error, "Portapapeles no disponible");
}

// The main loop, held back: what a post asks of it waits here.
struct HeldMainLoop {
    std::deque<std::function<void()>> jobs;
    HeldMainLoop() {
        install_main_runner([this](std::function<void()> fn) { jobs.push_back(std::move(fn)); });
    }
    void run() {
        while (!jobs.empty()) {
            // The job is moved out and popped before it runs, so any job it posts is queued behind
            // it and still runs in this same drain.
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
    }
};

// Both copies are posted before the loop runs, yet only "second" is written, because the
// write-back keeps one pending slot and the later copy replaces the earlier one.
TEST_F(ClipStore, TwoCopiesBeforeTheLoopRunsWriteOnlyTheSecond) {
    service.start();
    HeldMainLoop loop;
    const auto a = store("first", 1), b = store("second", 2);
    ASSERT_TRUE(clip("clipboard_copy", {{"id", a}}).ok);
    ASSERT_TRUE(clip("clipboard_copy", {{"id", b}}).ok);
    loop.run();
    EXPECT_EQ(written, std::vector<std::string>{"second"});

    // Over-long texts are cut to 1,000,000 characters ("ñ" is two bytes each).
    std::string longer;
    // 1,000,001 two-byte characters make 2,000,002 bytes; cutting to 1,000,000 characters leaves
    // 2,000,000 bytes, so the limit counts characters, not bytes.
    for (int i = 0; i < 1'000'001; ++i) longer += "ñ";
    ASSERT_TRUE(clip("clipboard_write_text", {{"text", longer}}).ok);
    loop.run();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].size(), 2'000'000u);
}

// The missing file is found while the command runs, so it fails and queues nothing for the loop.
TEST_F(ClipStore, CopyingAPictureWhoseFileIsGoneWritesNothing) {
    service.start();
    HeldMainLoop loop;
    const auto path = picture(1);
    fs::remove(path);
    const auto id = store("Imagen 1", 1, "image", path);
    auto answer = clip("clipboard_copy", {{"id", id}});
    EXPECT_EQ(answer.error, "Imagen no encontrada");
    loop.run();
    EXPECT_TRUE(written.empty());
}

// The list stalls on the thumb file and the copy stalls on the picture itself. While each read is
// held, key-value, settings and pin writes must all finish.
TEST_F(ClipStore, AReadInFlightHoldsUpNoWrite) {
    KvStore kv;
    const auto kv_table = kv.commands();
    service.start();
    const auto png = encode_png(Image{1, 1, {255, 0, 0, 255}}).value();
    const auto other = store("otro", 1);
    struct Case {
        std::string command;
        std::string slow;  // which of the picture's files the read waits on
    } cases[] = {{"clipboard_list", ".thumb.png"}, {"clipboard_copy", ""}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto path = picture(++n);
        const auto id = store("Imagen " + std::to_string(n), 10 + n, "image", path);
        SlowFile slow(path + c.slow);
        auto read = start_command(table, c.command, c.command == "clipboard_copy" ? json{{"id", id}} : json::object());

        // Settings, the key-value store and the history itself all change meanwhile.
        auto kept = call_command(kv_table, "kv_set", {{"key", "venno.lento"}, {"value", c.command}}, 60s);
        ASSERT_TRUE(kept.ok) << kept.error;
        auto set = call_command("settings_set", {{"value", {{"clipboard", {{"maxItems", 50 + n}}}}}}, 60s);
        EXPECT_TRUE(set.ok) << set.error;
        auto pin = clip("clipboard_pin", {{"id", other}, {"pinned", n % 2 == 1}}, 60s);
        EXPECT_TRUE(pin.ok) << pin.error;
        // Still unanswered after those three writes, which proves they finished alongside the
        // stalled read rather than queued behind it.
        EXPECT_FALSE(answered(read));  // still reading

        // The copy needs bytes that decode as a picture, while the list only base64-encodes the
        // thumb file, so "thumb" is enough there.
        ASSERT_TRUE(slow.release(c.slow.empty() ? png : "thumb"));
        ASSERT_EQ(read.wait_for(60s), std::future_status::ready);
        const auto answer = read.get();
        ASSERT_TRUE(answer.ok) << answer.error;
        if (c.command == "clipboard_list") {
            ASSERT_FALSE(answer.value.empty());
            EXPECT_EQ(answer.value[0]["id"], id);
            EXPECT_EQ(answer.value[0]["thumb"], "data:image/png;base64,dGh1bWI=");
        } else {
            EXPECT_EQ(written, std::vector<std::string>{"picture"});
        }
    }
    EXPECT_EQ(kv.all().value().at("venno.lento"), "clipboard_copy");
}

// Reads run beside the writer, yet never before the changes asked ahead of
// them, and of two copies the later one asked is the one written.
TEST_F(ClipStore, ReadsSeeTheChangesAskedBeforeThemAndTheLastCopyWins) {
    service.start();
    const auto gone = store("borrado", 1), kept = store("queda", 2);
    {
        // While the writer is held, the delete is queued ahead of the copy and the list, and both
        // reads must wait for it. The copy then finds no row and the list shows only "queda".
        HeldWriter held;
        auto deleted = start_command(table, "clipboard_delete", {{"id", gone}});
        auto copied = start_command(table, "clipboard_copy", {{"id", gone}});
        auto listed = start_command(table, "clipboard_list");
        held.release();
        for (auto* answer : {&deleted, &copied, &listed}) ASSERT_EQ(answer->wait_for(60s), std::future_status::ready);
        EXPECT_TRUE(deleted.get().ok);
        EXPECT_EQ(copied.get().error, "Query returned no rows");
        const auto list = listed.get();
        ASSERT_TRUE(list.ok) << list.error;
        ASSERT_EQ(list.value.size(), 1u);
        EXPECT_EQ(list.value[0]["id"], kept);
    }
    // The failed copy queued nothing.
    EXPECT_TRUE(written.empty());

    // A picture still decoding when a later copy is written stays out.
    const auto path = picture(1);
    const auto slow_id = store("Imagen 1", 3, "image", path);
    SlowFile slow(path);
    auto first = start_command(table, "clipboard_copy", {{"id", slow_id}});
    // The text copy is asked after the picture copy, yet completes first because the picture copy
    // is stalled on its file.
    auto second = clip("clipboard_copy", {{"id", kept}}, 60s);
    ASSERT_TRUE(second.ok) << second.error;
    ASSERT_TRUE(slow.release(encode_png(Image{1, 1, {0, 0, 255, 255}}).value()));
    ASSERT_EQ(first.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(first.get().ok);
    ASSERT_FALSE(written.empty());
    // Once released, the picture copy still answers ok, but the last write is the later-asked
    // text.
    EXPECT_EQ(written.back(), "queda");
}

}  // namespace
}  // namespace venno
