// The secret store against keyrings that misbehave: one that fails a lookup,
// one that holds something that is not a key, one that is not there, and one
// whose lookup waits (a password prompt nobody has answered yet).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>

#include "modules/ai/ai_fixture.h"
#include "kernel/settings/settings.h"
#include "modules/secrets.h"
#include "support/call.h"

namespace venno {
namespace {

using testing::AiTest;
using testing::answered;
using testing::call_command;
using testing::start_command;

// An in-memory Secret Service.
struct FakeKeyring {
    std::mutex mutex;
    std::map<std::string, std::string> items;
    int stores = 0;
    int fail_lookups = 0;  // the next this many lookups fail
    bool present = true;

    // While set, a lookup says it started and waits for the gate.
    std::shared_ptr<std::promise<void>> entered;
    std::shared_future<void> gate;

    Keyring keyring() {
        return Keyring{
            [this](const std::string& store) -> Result<KeyringLookup> {
                std::shared_future<void> wait_for;
                {
                    std::lock_guard lock(mutex);
                    if (entered) {
                        entered->set_value();
                        entered.reset();
                        wait_for = gate;
                    }
                }
                // Bounded, so a store that waited on the calling thread
                // fails the test instead of hanging it.
                if (wait_for.valid() && wait_for.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
                    return fail("nadie contestó");
                std::lock_guard lock(mutex);
                if (!present) return KeyringLookup{KeyringLookup::State::NoKeyring, {}};
                if (fail_lookups > 0) {
                    --fail_lookups;
                    return fail("Did not receive a reply");
                }
                auto it = items.find(store);
                if (it == items.end()) return KeyringLookup{KeyringLookup::State::None, {}};
                return KeyringLookup{KeyringLookup::State::Found, it->second};
            },
            [this](const std::string& store, const std::string& text) -> Result<void> {
                std::lock_guard lock(mutex);
                if (!present) return fail("no hay llavero");
                items[store] = text;
                ++stores;
                return {};
            },
        };
    }
};

class KeyringFaults : public AiTest {
protected:
    FakeKeyring fake;
    Secrets keyed{fake.keyring()};
    const std::vector<CommandEntry> keyed_table = keyed.commands();
};

TEST_F(KeyringFaults, OnlyAKeyringThatHoldsNoKeyGetsANewOne) {
    ASSERT_TRUE(keyed.set("ai.groq", "uno"));
    EXPECT_EQ(fake.stores, 1);
    const std::string key = fake.items.at(secrets_path().string());
    EXPECT_FALSE(std::filesystem::exists(dir() / "secrets.key"));

    // A lookup that fails is no answer: the command fails and the key stays.
    fake.fail_lookups = 1;
    auto failed = call_command(keyed_table, "secret_set", {{"name", "ai.mistral"}, {"value", "dos"}});
    EXPECT_EQ(failed.error, "No se pudo consultar el llavero: Did not receive a reply");
    EXPECT_EQ(fake.stores, 1);
    EXPECT_EQ(fake.items.at(secrets_path().string()), key);
    EXPECT_FALSE(std::filesystem::exists(dir() / "secrets.key"));
    EXPECT_FALSE(keyed.has("ai.mistral"));

    // Once it answers again, old and new values open under the one key.
    ASSERT_TRUE(keyed.set("ai.mistral", "dos"));
    EXPECT_EQ(fake.stores, 1);
    EXPECT_EQ(keyed.get("ai.groq"), "uno");
    EXPECT_EQ(keyed.get("ai.mistral"), "dos");
}

TEST_F(KeyringFaults, AnItemThatIsNotAKeyIsNeverReplaced) {
    for (const char* held : {"", "no es una clave", "AAEC"}) {
        fake.items[secrets_path().string()] = held;
        auto r = keyed.set("ai.groq", "k");
        ASSERT_FALSE(r) << held;
        EXPECT_EQ(r.error(), "La clave de los secretos del llavero no es válida");
        EXPECT_EQ(fake.items.at(secrets_path().string()), held);
    }
    EXPECT_EQ(fake.stores, 0);
    EXPECT_FALSE(std::filesystem::exists(secrets_path()));
}

TEST_F(KeyringFaults, WithoutAKeyringTheKeyGoesToTheKeyFile) {
    fake.present = false;
    ASSERT_TRUE(keyed.set("ai.groq", "k"));
    EXPECT_TRUE(std::filesystem::exists(dir() / "secrets.key"));
    EXPECT_EQ(fake.stores, 0);
    // Once the keyring is back, the key file keeps sealing and opening.
    fake.present = true;
    ASSERT_TRUE(keyed.set("ai.mistral", "m"));
    EXPECT_EQ(fake.stores, 0);
    EXPECT_EQ(keyed.get("ai.groq"), "k");
}

// A locked keyring asks its user for the password and the lookup waits for
// the answer. The secret commands wait with it, on a task; the main loop
// (here: the thread that dispatches) goes on answering.
TEST_F(KeyringFaults, ASecretWaitingOnThePromptLeavesEverythingElseAnswering) {
    settings_load(dir());
    ASSERT_TRUE(settings_set({{"language", "es"}}));
    std::promise<void> open_gate;
    auto started = std::make_shared<std::promise<void>>();
    auto lookup_started = started->get_future();
    {
        std::lock_guard lock(fake.mutex);
        fake.entered = started;
        fake.gate = open_gate.get_future().share();
    }

    auto set = start_command(keyed_table, "secret_set", {{"name", "ai.groq"}, {"value", "k"}});
    ASSERT_EQ(lookup_started.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(answered(set));

    EXPECT_EQ(call_command("settings_get").value, (json{{"language", "es"}}));
    EXPECT_TRUE(call_command("settings_set", {{"value", {{"language", "en"}}}}).ok);
    EXPECT_TRUE(call_command("kv_set", {{"key", "venno.x"}, {"value", "1"}}).ok);
    // The store's lock is not held across the keyring call.
    EXPECT_EQ(call_command(keyed_table, "secret_has", {{"name", "ai.other"}}).value, false);
    EXPECT_FALSE(answered(set));

    open_gate.set_value();
    auto answer = set.get();
    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(keyed.get("ai.groq"), "k");
}

}  // namespace
}  // namespace venno
