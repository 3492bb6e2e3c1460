/*
 * Exercises the secret store reached through the fixture's `secrets` member: which names and
 * values it accepts, trimming of values, sealing on disk, removal, recovery from corrupt stores
 * and unreadable key files, concurrent writers, and the command table behind it. Each test changes
 * the store through set, store_key or remove and checks it through get and has. The helpers below
 * then read the file at secrets_path() directly, so on-disk format and permissions are checked
 * apart from the API. The key file is expected in dir(), next to the store.
 */
#include "kernel/base64.h"
#include "modules/secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "modules/ai/ai_fixture.h"
#include "modules/ai/text.h"
#include "support/call.h"

namespace venno {
namespace {

using testing::AiTest;
using testing::call_command;

// A path that cannot be opened yields an empty string, because nothing is streamed out of the
// unopened buffer.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the caller reads them back.
    std::ofstream(p, std::ios::binary) << bytes;
}

// Masks to the permission bits, so 0600 compares without the file-type bits; a failed stat records
// a test failure and returns 0 from the zeroed struct.
unsigned mode_of(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
}

class SecretStore : public AiTest {
protected:
    // Copied once per test so call_command can look commands up by name.
    const std::vector<CommandEntry> secret_table = secrets.commands();
};

TEST_F(SecretStore, NameAndValueRules) {
    struct Case {
        std::string name;
        std::string value;
        bool ok;
    } cases[] = {
        {std::string(64, 'a'), "v", true},
        {"ai.groq", "v", true},
        {"A-b_c.9", "", true},
        {std::string(65, 'a'), "v", false},
        {"", "v", false},
        {"ai groq", "v", false},
        {"ai/groq", "v", false},
        {"aiñ", "v", false},
        {"ai.groq", std::string(4096, 'k'), true},
        // Refused on the size as received, even though trimming would shrink it.
        {"ai.groq", "k" + std::string(4096, ' '), false},
    };
    // The cases set the limits: a 64-character name passes and 65 fails; letters, digits, '.', '-'
    // and '_' pass; a space, a slash or a non-ASCII letter fails. A 4096-byte value passes.
    for (const auto& c : cases) {
        auto r = secrets.set(c.name, c.value);
        // Only the first ten characters of the name are printed, so 64- and 65-character names
        // stay readable in failures.
        EXPECT_EQ(r.has_value(), c.ok) << c.name.substr(0, 10) << " / " << c.value.size();
        if (!c.ok) {
            EXPECT_EQ(r.error(), "Nombre o valor no válido");
        }
    }
}

TEST_F(SecretStore, StoresTrimmedAndSealedReadsBackAndDeletes) {
    EXPECT_FALSE(secrets.has("ai.groq"));
    EXPECT_FALSE(std::filesystem::exists(secrets_path()));

    // Spaces, tabs and newlines on both sides are dropped before sealing.
    store_key("ai.groq", " \t gsk-secreta-123\n ");
    EXPECT_TRUE(secrets.has("ai.groq"));
    EXPECT_EQ(secrets.get("ai.groq"), "gsk-secreta-123");
    EXPECT_EQ(secrets.get("ai.other"), std::nullopt);

    // One compact object of Base64 texts; the plain key is nowhere in it.
    const std::string stored = read_file(secrets_path());
    EXPECT_EQ(stored.find("gsk-secreta"), std::string::npos);
    // No space anywhere means the store is written compactly, not indented.
    EXPECT_EQ(stored.find(' '), std::string::npos);
    auto doc = json::parse(stored);
    ASSERT_TRUE(doc.is_object());
    ASSERT_TRUE(doc["ai.groq"].is_string());
    // The member is Base64 text; what it decodes to is sealed, not the key.
    EXPECT_TRUE(base64_decode(doc["ai.groq"].get<std::string>()).has_value());

    ASSERT_TRUE(secrets.remove("ai.groq"));
    EXPECT_FALSE(secrets.has("ai.groq"));
    // Removing the last name leaves an empty object rather than deleting the file.
    EXPECT_EQ(read_file(secrets_path()), "{}");
}

TEST_F(SecretStore, SettingTwiceKeepsOneMemberWithTheSecondValue) {
    store_key("ai.groq", "first");
    store_key("ai.groq", "second");
    // A second set replaces the member instead of adding another.
    EXPECT_EQ(json::parse(read_file(secrets_path())).size(), 1u);
    EXPECT_EQ(secrets.get("ai.groq"), "second");
}

TEST_F(SecretStore, AnEmptyValueIsAStoredKey) {
    store_key("ai.openai", "   ");
    // A value that trims to nothing is still stored: get gives "" rather than nullopt.
    EXPECT_EQ(secrets.get("ai.openai"), "");
}

TEST_F(SecretStore, DeletingWithoutAFileWritesAnEmptyStore) {
    // Removing an absent name succeeds and still creates the file.
    ASSERT_TRUE(secrets.remove("ai.nothing"));
    EXPECT_EQ(read_file(secrets_path()), "{}");
}

TEST_F(SecretStore, WrittenWholeThroughATemporarySiblingReadableByTheUserAlone) {
    store_key("ai.groq", "k");
    // The write goes through a ".tmp" sibling that must not remain afterwards.
    EXPECT_FALSE(std::filesystem::exists(secrets_path().string() + ".tmp"));
    EXPECT_EQ(mode_of(secrets_path()), 0600u);
    // No keyring answers in this suite: the master key lives beside the store.
    const auto key_file = dir() / "secrets.key";
    ASSERT_TRUE(std::filesystem::exists(key_file));
    EXPECT_EQ(mode_of(key_file), 0600u);
}

TEST_F(SecretStore, AStoreThatIsNotAnObjectOfTextsReadsAsEmptyAndIsKeptAside) {
    // A non-string member, an array, invalid JSON and an empty file each read as an empty store.
    for (const std::string bad : {R"({"ai.groq":5})", "[1,2]", "{not json", ""}) {
        write_file(secrets_path(), bad);
        EXPECT_FALSE(secrets.has("ai.groq")) << bad;
        EXPECT_EQ(secrets.get("ai.groq"), std::nullopt);
    }
    write_file(secrets_path(), R"({"ai.groq":5,"ai.mistral":"abc"})");
    store_key("ai.gemini", "g");
    // On the next write the unreadable content is moved to ".corrupt" unchanged. The new store
    // keeps only the new member, so the readable "ai.mistral" is not carried over.
    EXPECT_EQ(read_file(secrets_path().string() + ".corrupt"), R"({"ai.groq":5,"ai.mistral":"abc"})");
    EXPECT_EQ(json::parse(read_file(secrets_path())).size(), 1u);
}

TEST_F(SecretStore, AStoreThatIsNotAFileIsKeptAsideToo) {
    // A directory at the store path is likewise moved aside on the next write.
    std::filesystem::create_directory(secrets_path());
    EXPECT_FALSE(secrets.has("ai.groq"));
    store_key("ai.groq", "k");
    EXPECT_TRUE(std::filesystem::is_directory(secrets_path().string() + ".corrupt"));
    EXPECT_EQ(secrets.get("ai.groq"), "k");
}

TEST_F(SecretStore, AMemberThatCannotBeOpenedIsThereButHasNoValue) {
    store_key("ai.groq", "k");
    auto doc = json::parse(read_file(secrets_path()));
    doc["ai.copied"] = base64_encode(std::string(60, 'x'));  // sealed elsewhere
    doc["ai.garbled"] = "%%%";
    write_file(secrets_path(), doc.dump());
    for (const char* name : {"ai.copied", "ai.garbled"}) {
        // Both members exist, but neither opens: one is valid Base64 that was not sealed with this
        // key, the other is not Base64. The good member still reads.
        EXPECT_TRUE(secrets.has(name));
        EXPECT_EQ(secrets.get(name), std::nullopt);
    }
    EXPECT_EQ(secrets.get("ai.groq"), "k");
}

TEST_F(SecretStore, AKeyFileThatCannotBeReadIsNeverReplaced) {
    // A key file that cannot be parsed makes set fail with its path. It is neither overwritten nor
    // followed by a store file.
    write_file(dir() / "secrets.key", "not a key\n");
    auto r = secrets.set("ai.groq", "k");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No se puede leer la clave de los secretos: " + (dir() / "secrets.key").string());
    EXPECT_EQ(read_file(dir() / "secrets.key"), "not a key\n");
    EXPECT_FALSE(std::filesystem::exists(secrets_path()));
}

TEST_F(SecretStore, AFolderThatDoesNotExistGivesTheSystemsText) {
    set_app_data_dir(dir() / "missing");
    auto r = secrets.set("ai.groq", "k");
    ASSERT_FALSE(r);
    // The system's message for errno 2 is passed through.
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

TEST_F(SecretStore, ConcurrentChangesAreNotLost) {
    // Eight threads set distinct names at once; every value must survive, so concurrent rewrites
    // of the store must not drop each other's members.
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([this, i] { ASSERT_TRUE(secrets.set("ai.k" + std::to_string(i), std::to_string(i))); });
    for (auto& t : writers) t.join();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(secrets.get("ai.k" + std::to_string(i)), std::to_string(i));
}

TEST_F(SecretStore, CommandsAnswerThroughTheDispatcher) {
    auto set = call_command(secret_table, "secret_set", {{"name", "ai.groq"}, {"value", "k"}});
    ASSERT_TRUE(set.ok) << set.error;
    // set and delete answer null, and has answers a boolean.
    EXPECT_EQ(set.value, nullptr);
    EXPECT_EQ(call_command(secret_table, "secret_has", {{"name", "ai.groq"}}).value, true);
    EXPECT_EQ(call_command(secret_table, "secret_delete", {{"name", "ai.groq"}}).value, nullptr);
    EXPECT_EQ(call_command(secret_table, "secret_has", {{"name", "ai.groq"}}).value, false);

    EXPECT_EQ(call_command(secret_table, "secret_set", {{"name", "bad name"}, {"value", "k"}}).error,
              "Nombre o valor no válido");
    // A missing argument is refused by the dispatcher's own check, before the store is reached.
    EXPECT_EQ(call_command(secret_table, "secret_set", {{"name", "ai.groq"}}).error,
              "invalid args `value` for command `secret_set`: command secret_set missing required key value");
}

}  // namespace
}  // namespace venno
