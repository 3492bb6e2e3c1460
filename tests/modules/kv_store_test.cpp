/*
 * Tests the key-value store and its kv_set and kv_all commands, persisted as state.json in the app
 * data folder. KvStoreTest points the data folder at a scratch directory and builds a fresh store
 * for each test, and restart drops the store so the next use reloads the file. The tests cover the
 * key rules, JSON escaping, the per-value and total limits, and how a file with a non-text value
 * is kept aside. They also check that a failed write keeps its change in memory, and that changes
 * held back by HeldWriter share one write.
 */
#include "modules/kv_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kernel/paths.h"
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

class KvStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The data folder is set before the store is built, so state.json lands in the scratch
        // directory.
        set_app_data_dir(dir.path());
        restart();
    }
    // A new store, as after a restart: the next use loads the file again.
    void restart() {
        // The old store is destroyed before the new one is built, so nothing loaded earlier
        // carries over.
        store.reset();
        store.emplace();
        // The commands are taken again from the new store.
        commands = store->commands();
    }
    std::filesystem::path file() const { return dir / "state.json"; }

    // Bytes of every entry but one: what the total limit counts beside a new value.
    std::size_t others(const std::string& key) {
        std::size_t sum = 0;
        auto all = store->all().value();
        for (const auto& [k, v] : all)
            if (k != key) sum += k.size() + v.size();
        return sum;
    }
    ScratchDir dir;
    std::optional<KvStore> store;
    std::vector<CommandEntry> commands;
};

// Keys must start with venno., be at most 200 bytes counted in bytes, and hold no control
// characters, the two-byte ones included; U+00A0 is allowed.
TEST_F(KvStoreTest, KeyRulesAtTheirBoundaries) {
    struct Case {
        std::string key;
        bool allowed;
    } cases[] = {
        {"venno.", true},
        {"venno." + std::string(194, 'k'), true},              // 200 bytes
        {"venno." + std::string(195, 'k'), false},             // 201 bytes
        {"venno." + std::string(97, 'n') + "\xC3\xB1", true},  // multi-byte counted in bytes
        {"venno", false},
        {"", false},
        {"Venno.shelf", false},
        {"VENNO.shelf", false},
        {"vennoXshelf", false},
        {"venno.a\tb", false},
        {"venno.a\nb", false},
        {"venno.a\x7f", false},
        {"venno.a\xC2\x85", false},  // U+0085
        {"venno.a\xC2\x9F", false},  // U+009F
        {"venno.a\xC2\xA0", true},   // U+00A0 is no control character
        {"venno.plugin.hello-venno", true},
    };
    for (const auto& c : cases) {
        // The value 1 is within every limit, so only the key decides the answer.
        auto answer = call_command(commands, "kv_set", {{"key", c.key}, {"value", "1"}});
        EXPECT_EQ(answer.ok, c.allowed) << c.key;
        if (!c.allowed) {
            EXPECT_EQ(answer.error, "Clave no válida") << c.key;
        }
    }
}

TEST_F(KvStoreTest, FirstSetCreatesTheFileWithOnlyThatEntry) {
    // kv_all with no file gives an empty object and creates nothing.
    EXPECT_EQ(call_command(commands, "kv_all").value, json::object());
    EXPECT_FALSE(std::filesystem::exists(file()));
    auto answer = call_command(commands, "kv_set", {{"key", "venno.shelf"}, {"value", "[\"a b\"]"}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_TRUE(answer.value.is_null());
    // The first set writes compact JSON through a .tmp file, which is gone afterwards.
    EXPECT_EQ(read_file(file()), R"({"venno.shelf":"[\"a b\"]"})");
    EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));

    restart();
    EXPECT_EQ(call_command(commands, "kv_all").value, (json{{"venno.shelf", "[\"a b\"]"}}));
}

TEST_F(KvStoreTest, ValuesAreEscapedAndReadBackExactly) {
    // Quote, backslash, newline, tab and the other controls are escaped, while slash, DEL and
    // multi-byte characters are written raw.
    const std::string value = "a\"b\\c/\n\t\x01\x1f\x7f \xC3\xB1 \xF0\x9F\x8E\xB5";
    ASSERT_TRUE(store->set("venno.text", value));
    EXPECT_EQ(read_file(file()), "{\"venno.text\":\"a\\\"b\\\\c/\\n\\t\\u0001\\u001f\x7f \xC3\xB1 \xF0\x9F\x8E\xB5\"}");
    restart();
    EXPECT_EQ(store->all().value().at("venno.text"), value);
}

TEST_F(KvStoreTest, NoWriteWhenNothingChanges) {
    ASSERT_TRUE(store->set("venno.a", "1"));
    // The file is removed behind the store's back; an equal value or the removal of an absent key
    // must not write it again, but a real removal does, giving {}.
    std::filesystem::remove(file());
    EXPECT_TRUE(store->set("venno.a", "1"));           // same value
    EXPECT_TRUE(store->set("venno.b", std::nullopt));  // absent key
    EXPECT_FALSE(std::filesystem::exists(file()));
    ASSERT_TRUE(store->set("venno.a", std::nullopt));
    EXPECT_EQ(read_file(file()), "{}");
}

TEST_F(KvStoreTest, ValueLimitAtItsBoundary) {
    // Exactly kKvMaxValueBytes is allowed, while one byte more is refused and not stored.
    EXPECT_TRUE(store->set("venno.big", std::string(kKvMaxValueBytes, 'v')));
    auto answer =
        call_command(commands, "kv_set", {{"key", "venno.big2"}, {"value", std::string(kKvMaxValueBytes + 1, 'v')}});
    EXPECT_EQ(answer.error, "Valor demasiado grande");
    EXPECT_EQ(store->all().value().count("venno.big2"), 0u);
}

TEST_F(KvStoreTest, TotalLimitCountsOnlyTheOtherEntries) {
    // Nine full values and one small one.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(store->set("venno.b" + std::to_string(i), std::string(kKvMaxValueBytes, 'x')));
    ASSERT_TRUE(store->set("venno.small", std::string(1000, 's')));

    for (std::string key : {"venno.new", "venno.small"}) {
        // For a new key the room is the limit minus all entries; for venno.small its own old value
        // is left out, so a replacement can reuse its bytes.
        std::size_t room = kKvMaxTotalBytes - others(key);
        // The room is below the value limit, so the refusal below comes from the total limit.
        ASSERT_LT(room, kKvMaxValueBytes) << key;
        auto over = store->set(key, std::string(room + 1, 'o'));
        ASSERT_FALSE(over) << key;
        EXPECT_EQ(over.error(), "Almacenamiento lleno");
        EXPECT_TRUE(store->set(key, std::string(room, 'o'))) << key;
        EXPECT_EQ(store->all().value().at(key).size(), room);
    }
    // Both accepted values reached the file: every byte plus the JSON framing.
    std::size_t stored = 2;
    auto all = store->all().value();
    for (const auto& [k, v] : all) stored += k.size() + v.size() + 6;
    EXPECT_EQ(std::filesystem::file_size(file()), stored - 1);
}

TEST_F(KvStoreTest, AFileWithANonTextValueIsKeptAsideWhole) {
    // A non-string value makes the whole file unreadable: its bytes are kept in
    // state.json.corrupt, the store starts empty, and later writes leave that copy as it is.
    const std::string bad = R"({"venno.a":"1","venno.n":5})";
    write_file(file(), bad);
    EXPECT_EQ(call_command(commands, "kv_all").value, json::object());
    EXPECT_EQ(read_file(dir / "state.json.corrupt"), bad);
    ASSERT_TRUE(store->set("venno.b", "2"));
    ASSERT_TRUE(store->set("venno.c", "3"));
    EXPECT_EQ(read_file(dir / "state.json.corrupt"), bad);
    EXPECT_EQ(json::parse(read_file(file())), (json{{"venno.b", "2"}, {"venno.c", "3"}}));
}

TEST_F(KvStoreTest, HandEditedKeysAreKept) {
    // Keys read from the file are kept and written back even when they break the key rule; only
    // keys given to kv_set are checked.
    write_file(file(), R"({"other": "x", "venno.a": "1"})");
    EXPECT_EQ(call_command(commands, "kv_all").value, (json{{"other", "x"}, {"venno.a", "1"}}));
    ASSERT_TRUE(store->set("venno.b", "2"));
    EXPECT_EQ(json::parse(read_file(file())), (json{{"other", "x"}, {"venno.a", "1"}, {"venno.b", "2"}}));
    EXPECT_FALSE(std::filesystem::exists(dir / "state.json.corrupt"));
}

TEST_F(KvStoreTest, AFailedWriteKeepsTheChangeInMemoryForTheNextWrite) {
    ASSERT_TRUE(store->set("venno.a", "1"));
    // A directory at the temp path makes the write fail with the system error; the old file stays,
    // and the change stays in memory, so the next write that succeeds includes it.
    std::filesystem::create_directory(dir / "state.json.tmp");
    auto answer = call_command(commands, "kv_set", {{"key", "venno.b"}, {"value", "2"}});
    EXPECT_EQ(answer.error, "Is a directory (os error 21)");
    EXPECT_EQ(read_file(file()), R"({"venno.a":"1"})");
    EXPECT_EQ(call_command(commands, "kv_all").value, (json{{"venno.a", "1"}, {"venno.b", "2"}}));

    std::filesystem::remove(dir / "state.json.tmp");
    ASSERT_TRUE(store->set("venno.c", "3"));
    EXPECT_EQ(json::parse(read_file(file())), (json{{"venno.a", "1"}, {"venno.b", "2"}, {"venno.c", "3"}}));
}

// The page's mirror writes often: changes waiting together share one write
// of the file, each answered once the file holds it (or with its error).
TEST_F(KvStoreTest, ChangesWaitingTogetherShareOneWriteAndItsAnswer) {
    ASSERT_TRUE(store->set("venno.a", "1"));
    {
        // While held is alive, changes are answered only after their write; the file keeps its old
        // contents.
        HeldWriter held;
        auto b = start_command(commands, "kv_set", {{"key", "venno.b"}, {"value", "2"}});
        // No value means removing venno.a.
        auto a = start_command(commands, "kv_set", {{"key", "venno.a"}});
        // kv_all already sees both pending changes, though neither has been answered yet.
        EXPECT_EQ(call_command(commands, "kv_all").value, (json{{"venno.b", "2"}}));
        EXPECT_FALSE(answered(b));
        EXPECT_FALSE(answered(a));
        EXPECT_EQ(read_file(file()), R"({"venno.a":"1"})");
        held.release();
        // Both answers come from a single write that holds both changes.
        EXPECT_TRUE(b.get().ok);
        EXPECT_TRUE(a.get().ok);
        EXPECT_EQ(read_file(file()), R"({"venno.b":"2"})");
    }
    {
        HeldWriter held;
        // The .tmp directory makes the shared write fail, so both waiting changes get its error.
        std::filesystem::create_directory(dir / "state.json.tmp");
        auto c = start_command(commands, "kv_set", {{"key", "venno.c"}, {"value", "3"}});
        auto d = start_command(commands, "kv_set", {{"key", "venno.d"}, {"value", "4"}});
        // Refusals and changes that change nothing do not wait for the disk.
        EXPECT_EQ(call_command(commands, "kv_set", {{"key", "venno.b"}, {"value", "2"}}).ok, true);
        EXPECT_EQ(call_command(commands, "kv_set", {{"key", "otra"}, {"value", "2"}}).error, "Clave no válida");
        held.release();
        EXPECT_EQ(c.get().error, "Is a directory (os error 21)");
        EXPECT_EQ(d.get().error, "Is a directory (os error 21)");
    }
}

TEST_F(KvStoreTest, ArgumentsAreReadByTheDispatcher) {
    // Argument types are checked before the store runs, and each error names the key and the type
    // expected.
    EXPECT_EQ(call_command(commands, "kv_set", {{"value", "1"}}).error,
              "invalid args `key` for command `kv_set`: command kv_set missing required key key");
    EXPECT_EQ(call_command(commands, "kv_set", {{"key", "venno.a"}, {"value", 1}}).error,
              "invalid args `value` for command `kv_set`: invalid type: integer `1`, expected a string");
    EXPECT_TRUE(call_command(commands, "kv_set", {{"key", "venno.a"}}).ok);  // no value: a removal
}

}  // namespace
}  // namespace venno
