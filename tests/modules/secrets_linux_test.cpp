// The secret store against a real Secret Service: GNOME Keyring started on
// this suite's private session bus with a login keyring unlocked from a
// password on its standard input, as a desktop session would start it.
#include <fcntl.h>
#include <libsecret/secret.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "kernel/json.h"
#include "kernel/paths.h"
#include "modules/secrets.h"

extern char** environ;

namespace venno {
namespace {

bool start_keyring_daemon() {
    int input[2];
    if (::pipe(input) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("gnome-keyring-daemon"), const_cast<char*>("--unlock"),
                    const_cast<char*>("--components=secrets"), const_cast<char*>("--daemonize"), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "gnome-keyring-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    if (spawned != 0) {
        ::close(input[1]);
        return false;
    }
    const char password[] = "venno-test";
    bool wrote = ::write(input[1], password, sizeof password - 1) == static_cast<ssize_t>(sizeof password - 1);
    ::close(input[1]);
    int status = 0;
    // --daemonize: the first process ends once the daemon serves the bus.
    return wrote && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> keyring_item(const std::filesystem::path& store) {
    static const SecretSchema schema = [] {
        SecretSchema s{};  // the attribute list ends at the first empty entry
        s.name = "es.venno.island.SecretsKey";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"store", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    GError* error = nullptr;
    gchar* text = secret_password_lookup_sync(&schema, nullptr, &error, "store", store.c_str(), nullptr);
    if (error != nullptr) g_error_free(error);
    if (text == nullptr) return std::nullopt;
    std::string out = text;
    secret_password_free(text);
    return out;
}

std::filesystem::path fresh_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "venno-keyring-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

class KeyringStore : public ::testing::Test {
protected:
    static void SetUpTestSuite() { daemon_ready = start_keyring_daemon(); }

    void SetUp() override {
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "this suite needs a session bus";
        ASSERT_TRUE(daemon_ready) << "gnome-keyring-daemon did not start";
        dir = fresh_dir();
        set_app_data_dir(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static inline bool daemon_ready = false;
    std::filesystem::path dir;
    Secrets secrets;
};

TEST_F(KeyringStore, TheMasterKeyLivesInTheKeyringNotOnDisk) {
    ASSERT_TRUE(secrets.set("ai.groq", " gsk-123 "));
    EXPECT_EQ(secrets.get("ai.groq"), "gsk-123");
    EXPECT_FALSE(std::filesystem::exists(dir / "secrets.key"));
    auto item = keyring_item(secrets_path());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->size(), 44u);  // 32 bytes in Base64

    // Later values reuse the same key.
    ASSERT_TRUE(secrets.set("ai.mistral", "m"));
    EXPECT_EQ(keyring_item(secrets_path()), item);
    EXPECT_EQ(secrets.get("ai.mistral"), "m");
}

TEST_F(KeyringStore, ValuesSealedUnderEitherKeyStayReadable) {
    ASSERT_TRUE(secrets.set("ai.groq", "under-keyring"));
    // A key file appears (as when the keyring was away once): new values use
    // it, and the older ones still open with the keyring's key.
    {
        std::ofstream key(dir / "secrets.key");
        key << "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\n";
    }
    ASSERT_TRUE(secrets.set("ai.gemini", "under-file"));
    EXPECT_EQ(secrets.get("ai.groq"), "under-keyring");
    EXPECT_EQ(secrets.get("ai.gemini"), "under-file");
    std::filesystem::remove(dir / "secrets.key");
    EXPECT_EQ(secrets.get("ai.gemini"), std::nullopt);
}

// The real keyring behind a lookup that fails once (as when the daemon does
// not answer in time): the item GNOME Keyring holds is never replaced.
TEST_F(KeyringStore, ALookupThatFailsReplacesNothing) {
    ASSERT_TRUE(secrets.set("ai.groq", "one"));
    const auto item = keyring_item(secrets_path());
    ASSERT_TRUE(item);

    const Keyring real = system_keyring();
    auto failures = std::make_shared<int>(1);
    Secrets flaky(Keyring{[real, failures](const std::string& store) -> Result<KeyringLookup> {
                              if (*failures > 0) {
                                  --*failures;
                                  return fail("Timeout was reached");
                              }
                              return real.lookup(store);
                          },
                          real.store});
    auto failed = flaky.set("ai.mistral", "two");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "No se pudo consultar el llavero: Timeout was reached");
    EXPECT_EQ(keyring_item(secrets_path()), item);
    EXPECT_FALSE(std::filesystem::exists(dir / "secrets.key"));

    ASSERT_TRUE(flaky.set("ai.mistral", "two"));
    EXPECT_EQ(keyring_item(secrets_path()), item);
    EXPECT_EQ(secrets.get("ai.groq"), "one");
    EXPECT_EQ(secrets.get("ai.mistral"), "two");
}

TEST_F(KeyringStore, AStoreCopiedFromAnotherFolderDoesNotOpen) {
    ASSERT_TRUE(secrets.set("ai.groq", "one"));
    const auto first = secrets_path();
    const auto other = fresh_dir();
    set_app_data_dir(other);
    ASSERT_TRUE(secrets.set("ai.mistral", "two"));
    std::filesystem::copy_file(first, secrets_path(), std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(secrets.has("ai.groq"));
    EXPECT_EQ(secrets.get("ai.groq"), std::nullopt);
    std::filesystem::remove_all(other);
}

}  // namespace
}  // namespace venno
