/*
 * Checks the settings store in two layers. native_from turns the front end's JSON document into
 * the core's typed view, taking records as objects or arrays and falling back to the whole default
 * view when any known field has the wrong shape. settings_load reads settings.json from a folder,
 * creating the folder and setting an unreadable file aside as settings.json.corrupt. settings_set,
 * called directly or as the settings_set command, replaces the whole document: readers see it at
 * once, the file is written through settings.json.tmp, waiting calls are answered when that write
 * ends, and listeners then run in registration order.
 */
#include "kernel/settings/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "support/call.h"
#include "support/held_writer.h"
#include "support/scratch.h"

namespace venno {
namespace {

using testing::answered;
using testing::call_command;
using testing::HeldWriter;
using testing::read_file;
using testing::ScratchDir;
using testing::start_command;
using testing::write_file;

// Starts from the default view and applies one change, so each expected case names only the fields
// that differ from the defaults.
Native with(std::function<void(Native&)> change) {
    Native n;
    change(n);
    return n;
}

// A known field of the wrong type, a count that is fractional or negative, or a record array that
// does not fit, as gamer [true, 1], turns the whole view to defaults, not just that field.
TEST(NativeView, ReadsWhatFitsAndFallsBackWholeOtherwise) {
    struct Case {
        const char* document;
        Native expected;
    } cases[] = {
        {"{}", Native{}},
        {"[]", Native{}},
        {"[1, 2]", Native{}},
        {"null", Native{}},
        {"\"text\"", Native{}},
        {R"({"position": {"marginTop": 10}})", with([](Native& n) { n.position.margin_top = 10.0; })},
        {R"({"position": {"monitor": 3, "customX": -40.5}, "clipboard": {"maxItems": 5}})", with([](Native& n) {
             // Fields not named keep their defaults.
             n.position.monitor = 3;
             n.position.custom_x = -40.5;
             n.clipboard.max_items = 5;
         })},
        {R"({"position": {"monitor": 18446744073709551615}})",
         with([](Native& n) { n.position.monitor = 18446744073709551615u; })},
        // Counts are whole: a float (even 1.0) or a negative count makes the
        // whole view default.
        {R"({"position": {"monitor": 1.0}, "gamer": {"enabled": true}})", Native{}},
        {R"({"position": {"monitor": 2.7}, "clipboard": {"paused": true}})", Native{}},
        {R"({"clipboard": {"maxItems": 250.5}, "gamer": {"enabled": true}})", Native{}},
        {R"({"position": {"monitor": -1}, "gamer": {"enabled": true}})", Native{}},
        {R"({"position": {"monitor": -0.5}, "gamer": {"enabled": true}})", Native{}},
        {R"({"clipboard": {"maxItems": "200"}, "gamer": {"enabled": true}})", Native{}},
        {R"({"overlay": null, "clipboard": {"paused": true}, "profiles": [{"id": "p1"}]})", Native{}},
        {R"({"position": {"anchor": null}})", Native{}},
        {R"({"overlay": {"apps": ["code.exe", 3]}})", Native{}},
        {R"({"music": {"allowOtherPlayers": "true"}})", Native{}},
        {R"({"profiles": {}})", Native{}},
        {R"({"profiles": [{"id": "p1"}, 4]})", Native{}},
        // Keys no record names are skipped at every level.
        {R"({"theme": {"id": "black"}, "position": {"anchor": "right", "extra": [null]}, "shape": 3})",
         with([](Native& n) { n.position.anchor = "right"; })},
        // Records given as arrays take their fields in declaration order.
        {R"({"position": ["left", 1, 2.5, 3, 2], "music": [true]})", with([](Native& n) {
             // The array fills Position in order: anchor, margin top, margin X, custom X, monitor,
             // the same order as the braced Position values further down.
             n.position = Position{"left", 1.0, 2.5, 3.0, 2};
             n.music.allow_other_players = true;
         })},
        {R"({"clipboard": [false]})", with([](Native& n) { n.clipboard.enabled = false; })},
        {R"({"gamer": [true, 1]})", Native{}},
        {R"([{"anchor": "custom"}, {"mode": "only", "apps": ["game.exe"]}])", with([](Native& n) {
             // A top-level array fills Native's records in order, so the first object is the
             // position record and the second the overlay record.
             n.position.anchor = "custom";
             n.overlay.mode = "only";
             n.overlay.apps = {"game.exe"};
         })},
        {R"({"profiles": [{"id": "p1", "apps": ["code.exe"], "position": {"anchor": "left"}, "gamer": true}]})",
         with([](Native& n) {
             // A profile carries its own position record, and its gamer key is a plain boolean,
             // not a record.
             Profile p;
             p.id = "p1";
             p.apps = {"code.exe"};
             p.position.anchor = "left";
             p.gamer = true;
             n.profiles = {p};
         })},
    };
    for (const auto& c : cases) EXPECT_EQ(native_from(json::parse(c.document)), c.expected) << c.document;
}

// The document as the front end saves it: numbers from a JavaScript page, the
// front end's own sections beside the core's.
TEST(NativeView, ReadsTheFrontEndsDocument) {
    // Integers such as marginTop 6 fill double fields, and sections the view has no record for,
    // like language and ai, are skipped without spoiling it.
    auto document = json::parse(R"({
      "language": "es",
      "position": {"anchor": "custom", "marginTop": 6, "marginX": 24, "customX": 812.5, "monitor": 1},
      "overlay": {"mode": "except", "apps": ["code.exe"], "hideFullscreen": false, "keepVisible": ["obs64.exe"]},
      "music": {"allowOtherPlayers": true, "showLyricsButton": true},
      "clipboard": {"enabled": true, "paused": false, "maxItems": 1000},
      "gamer": {"enabled": false},
      "profiles": [{"id": "pm1abc", "name": "Juego", "enabled": true, "apps": ["javaw.exe"], "titles": [],
                    "position": {"anchor": "left", "marginTop": 0, "marginX": 24, "customX": 0, "monitor": 0},
                    "fullscreen": "hide", "gamer": true}],
      "ai": {"avatar": {"hue": null}}
    })");
    Native n = native_from(document);
    EXPECT_EQ(n.position, (Position{"custom", 6.0, 24.0, 812.5, 1}));
    EXPECT_EQ(n.overlay, (Overlay{"except", {"code.exe"}, false, {"obs64.exe"}}));
    EXPECT_TRUE(n.music.allow_other_players);
    EXPECT_EQ(n.clipboard.max_items, 1000u);
    ASSERT_EQ(n.profiles.size(), 1u);
    EXPECT_EQ(n.profiles[0].fullscreen, "hide");
    EXPECT_EQ(n.profiles[0].position, (Position{"left", 0.0, 24.0, 0.0, 0}));
    EXPECT_TRUE(n.profiles[0].gamer);
}

// Each test gets its own scratch folder; load() points the store at it and file() is where the
// store reads and writes.
class SettingsStore : public ::testing::Test {
protected:
    void load() { settings_load(dir.path()); }
    std::filesystem::path file() const { return dir / "settings.json"; }
    ScratchDir dir;
};

// A valid array is kept as the document; a byte-order mark, invalid UTF-8, an incomplete object or
// whitespace alone count as unreadable and leave an empty object.
TEST_F(SettingsStore, LoadingGivesTheDocumentOrAnEmptyObject) {
    struct Case {
        const char* name;
        std::string bytes;  // empty: no file
        json expected;
        // True when loading should move the file to settings.json.corrupt with its bytes
        // unchanged.
        bool kept_aside;
    } cases[] = {
        {"missing", "", json::object(), false},
        {"object", R"({"language":"en"})", json{{"language", "en"}}, false},
        {"array", "[1, 2]", json::array({1, 2}), false},
        {"invalid", "{\"language\": ", json::object(), true},
        {"byte-order mark", "\xEF\xBB\xBF{}", json::object(), true},
        {"not UTF-8", "{\"a\": \"\xff\"}", json::object(), true},
        {"empty", " ", json::object(), true},
    };
    for (const auto& c : cases) {
        ScratchDir here;
        if (!c.bytes.empty()) write_file(here / "settings.json", c.bytes);
        // Loading from a fresh folder replaces whatever document the previous case loaded.
        settings_load(here.path());
        EXPECT_EQ(settings_document(), c.expected) << c.name;
        EXPECT_EQ(std::filesystem::exists(here / "settings.json.corrupt"), c.kept_aside) << c.name;
        if (c.kept_aside) {
            EXPECT_EQ(read_file(here / "settings.json.corrupt"), c.bytes) << c.name;
        }
    }
}

// Every missing folder on the way is created, and an empty folder gives an empty object and the
// default view.
TEST_F(SettingsStore, LoadingCreatesTheFolder) {
    settings_load(dir / "a" / "b");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    EXPECT_EQ(settings_document(), json::object());
    EXPECT_EQ(native_settings(), Native{});
}

TEST_F(SettingsStore, SavedFileIsIndentedWithSortedKeys) {
    load();
    auto value = json::parse(R"({"profiles": [], "b": {"z": [], "a": {}}, "a": [1, "x", true, null, 2.5],
                                 "position": {"monitor": 1, "anchor": "left"}, "ñ": "ü"})");
    auto answer = call_command("settings_set", {{"value", value}});
    ASSERT_TRUE(answer.ok) << answer.error;
    // The command answers a null value on success.
    EXPECT_TRUE(answer.value.is_null());
    // Two-space indent, keys sorted so ñ comes after the ASCII keys, non-ASCII text written as is,
    // and no newline after the closing brace.
    EXPECT_EQ(read_file(file()),
              "{\n"
              "  \"a\": [\n"
              "    1,\n"
              "    \"x\",\n"
              "    true,\n"
              "    null,\n"
              "    2.5\n"
              "  ],\n"
              "  \"b\": {\n"
              "    \"a\": {},\n"
              "    \"z\": []\n"
              "  },\n"
              "  \"position\": {\n"
              "    \"anchor\": \"left\",\n"
              "    \"monitor\": 1\n"
              "  },\n"
              "  \"profiles\": [],\n"
              "  \"ñ\": \"ü\"\n"
              "}");
    // No temporary file is left once the save succeeds.
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.tmp"));
    // The front end's own keys come back unchanged; the core's take effect at once.
    EXPECT_EQ(call_command("settings_get").value, value);
    EXPECT_EQ(native_settings().position.anchor, "left");
    EXPECT_EQ(native_settings().position.monitor, 1u);
}

TEST_F(SettingsStore, ANonObjectIsRefusedAndChangesNothing) {
    write_file(file(), R"({"language": "en"})");
    load();
    int runs = 0;
    // The listener stays registered after the test, so it counts through a static pointer that is
    // cleared at the end and then does nothing.
    static int* counter = nullptr;
    counter = &runs;
    add_settings_listener([] {
        if (counter) ++*counter;
    });
    // Array, string, null and number are each refused with the same message.
    for (json value : {json::array({1}), json("texto"), json(nullptr), json(3)}) {
        auto answer = call_command("settings_set", {{"value", value}});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, "La configuración debe ser un objeto");
    }
    // No listener ran, the file keeps its exact bytes, and the document in memory is unchanged.
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(read_file(file()), R"({"language": "en"})");
    EXPECT_EQ(settings_document(), (json{{"language", "en"}}));
    counter = nullptr;
}

TEST_F(SettingsStore, AMissingValueIsAnArgumentError) {
    load();
    auto answer = call_command("settings_set", json::object());
    // The text is the command layer's argument error, naming the command and the missing key.
    EXPECT_EQ(answer.error,
              "invalid args `value` for command `settings_set`: command settings_set missing required key value");
}

TEST_F(SettingsStore, AFailedWriteKeepsTheOldFileAndDocument) {
    write_file(file(), R"({"language": "en"})");
    load();
    // A folder at the temporary path makes the save's write fail with EISDIR, error 21 on Linux.
    std::filesystem::create_directory(dir / "settings.json.tmp");
    auto answer = call_command("settings_set", {{"value", {{"language", "es"}}}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "Is a directory (os error 21)");
    EXPECT_EQ(read_file(file()), R"({"language": "en"})");
    // Readers still see the old document after the failure.
    EXPECT_EQ(call_command("settings_get").value, (json{{"language", "en"}}));
}

TEST_F(SettingsStore, ACorruptFileSurvivesTheNextSave) {
    write_file(dir / "settings.json.corrupt", "an older broken copy");
    // Loading moves this broken file to .corrupt, replacing the older copy written just above.
    write_file(file(), R"({"position": {"anchor": "left"},)");
    load();
    EXPECT_EQ(settings_document(), json::object());
    ASSERT_TRUE(call_command("settings_set", {{"value", {{"language", "es"}}}}).ok);
    ASSERT_TRUE(call_command("settings_set", {{"value", {{"language", "en"}}}}).ok);
    // Two saves later the set-aside copy still holds the bytes of the file that failed to load.
    EXPECT_EQ(read_file(dir / "settings.json.corrupt"), R"({"position": {"anchor": "left"},)");
    EXPECT_EQ(read_file(file()), "{\n  \"language\": \"en\"\n}");
}

TEST_F(SettingsStore, AnUnreadableFileThatCannotBeMovedBlocksTheSave) {
    write_file(file(), "{oops");
    // A non-empty folder at .corrupt keeps the broken file from being moved there.
    std::filesystem::create_directories(dir / "settings.json.corrupt" / "occupied");
    load();
    EXPECT_EQ(settings_document(), json::object());
    auto answer = call_command("settings_set", {{"value", {{"language", "es"}}}});
    // The save is refused rather than overwrite a file that was never read.
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(read_file(file()), "{oops");

    std::filesystem::remove_all(dir / "settings.json.corrupt");
    // With the way clear the save first moves the broken file aside, then writes.
    ASSERT_TRUE(call_command("settings_set", {{"value", {{"language", "es"}}}}).ok);
    EXPECT_EQ(read_file(dir / "settings.json.corrupt"), "{oops");
}

// The file is written off the main loop: readers see a change at once, and
// the call is answered once the file holds it; changes waiting together are
// written once, the island following once.
TEST_F(SettingsStore, AChangeIsSeenAtOnceAndAnsweredWhenDurable) {
    write_file(file(), R"({"language": "en"})");
    load();
    static int* runs = nullptr;
    int count = 0;
    add_settings_listener([] {
        if (runs) ++*runs;
    });
    runs = &count;

    // While held, nothing reaches the file and no call is answered, as the checks below show.
    HeldWriter held;
    auto first = start_command("settings_set", {{"value", {{"language", "es"}}}});
    auto second = start_command("settings_set", {{"value", {{"language", "fr"}}}});
    // Readers see the later change before anything is written.
    EXPECT_EQ(call_command("settings_get").value, (json{{"language", "fr"}}));
    EXPECT_FALSE(answered(first));
    EXPECT_FALSE(answered(second));
    EXPECT_EQ(read_file(file()), R"({"language": "en"})");
    // Listeners follow the write, not the change, so none has run yet.
    EXPECT_EQ(count, 0);

    held.release();
    EXPECT_TRUE(first.get().ok);
    EXPECT_TRUE(second.get().ok);
    // Only the later document is on disk.
    EXPECT_EQ(read_file(file()), "{\n  \"language\": \"fr\"\n}");
    // Both waiting changes went out in one write, so the listener ran once.
    EXPECT_EQ(count, 1);
    runs = nullptr;
}

TEST_F(SettingsStore, AFailedWriteAnswersEveryWaitingCallAndReadersGoBack) {
    write_file(file(), R"({"language": "en"})");
    load();
    std::filesystem::create_directory(dir / "settings.json.tmp");
    HeldWriter held;
    auto first = start_command("settings_set", {{"value", {{"language", "es"}}}});
    auto second = start_command("settings_set", {{"value", {{"language", "fr"}}}});
    // Before the write, readers already see the newest change.
    EXPECT_EQ(settings_document(), (json{{"language", "fr"}}));
    held.release();
    // The one failed write answers both waiting calls with its error.
    EXPECT_EQ(first.get().error, "Is a directory (os error 21)");
    EXPECT_EQ(second.get().error, "Is a directory (os error 21)");
    // Readers then return to the document that is on disk.
    EXPECT_EQ(call_command("settings_get").value, (json{{"language", "en"}}));
    EXPECT_EQ(read_file(file()), R"({"language": "en"})");
}

// Runs in a fresh copy of the test program, where nothing has been loaded yet.
TEST(SettingsDeathTest, BeforeLoadingNothingIsStoredButListenersStillRun) {
    // The threadsafe style runs the death test in a freshly started copy of the program, so no
    // earlier test's load is visible.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Before any load, settings_set succeeds and still runs listeners, but the document stays
    // null, the view stays default, and no settings file or temporary file appears in the working
    // folder.
    EXPECT_EXIT(
        {
            static bool ran = false;
            add_settings_listener([] { ran = true; });
            bool ok = settings_document().is_null() && settings_set({{"language", "es"}}).has_value() && ran &&
                      settings_document().is_null() && native_settings() == Native{} &&
                      !std::filesystem::exists("settings.json") && !std::filesystem::exists("settings.json.tmp");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SettingsListeners, RunInRegistrationOrderAfterEachChange) {
    ScratchDir dir;
    settings_load(dir.path());
    static std::vector<std::string>* seen = nullptr;
    std::vector<std::string> order;
    seen = &order;
    add_settings_listener([] {
        // The first listener already sees the new anchor, so the change is applied before any
        // listener runs.
        if (seen) seen->push_back("layout:" + native_settings().position.anchor);
    });
    add_settings_listener([] {
        if (seen) seen->push_back("foreground");
    });
    add_settings_listener([] {
        if (seen) seen->push_back("media");
    });
    ASSERT_TRUE(settings_set({{"position", {{"anchor", "right"}}}}));
    EXPECT_EQ(order, (std::vector<std::string>{"layout:right", "foreground", "media"}));
    // Cleared so these listeners, still registered, record nothing in later tests.
    seen = nullptr;
}

}  // namespace
}  // namespace venno
