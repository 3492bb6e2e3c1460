/*
 * Checks the rules for where a stored API key may be sent and which keys may be sent at all.
 * url_may_carry_key accepts https to any host and plain http only to this computer, judging the
 * host that follows any user part. is_sendable_key rejects control characters. The fixture tests
 * then show ai_chat_dispatch, list_models and probe_models applying both rules to custom bases,
 * environment overrides and stored keys before any request reaches the fake service.
 */
#include "modules/ai/key_safety.h"

#include <gtest/gtest.h>

#include "ai_fixture.h"
#include "modules/ai/chat.h"
#include "modules/ai/models.h"

namespace venno {
namespace {

using testing::FakeService;
using testing::ScopedEnv;

TEST(KeySafety, WhichAddressesMayReceiveAKey) {
    const std::pair<const char*, bool> cases[] = {
        {"https://api.groq.com/openai/v1", true},
        {"HTTPS://Api.Example.com/v1", true},
        {"http://localhost:1234/v1", true},
        {"http://LOCALHOST/v1", true},
        {"http://127.0.0.1:8080/v1", true},
        {"http://127.1.2.3/v1", true},
        {"http://[::1]:11434", true},
        {"http://user@localhost/v1", true},
        {"http://localhost.example.org/v1", false},
        {"http://localhost@host.example/v1", false},
        {"http://127.0.0.1@host.example/v1", false},
        {"http://127.0.0.1.nip.io/v1", false},
        {"http://127.0.0.1:80@evil.example/", false},
        {"http://192.168.1.10:8080/v1", false},
        {"http://10.0.0.1/", false},
        {"http://[::2]/", false},
        {"http://example.com/?u=http://localhost", false},
        {"ftp://localhost/", false},
        {"localhost:8080/v1", false},
        {"//localhost/v1", false},
        {"", false},
    };
    for (const auto& [url, ok] : cases) EXPECT_EQ(url_may_carry_key(url), ok) << url;
}

TEST(KeySafety, KeysWithControlCharactersAreNotSendable) {
    EXPECT_TRUE(is_sendable_key("sk-proj-AbC_123.xyz"));
    // An empty key is allowed; only its characters are judged here.
    EXPECT_TRUE(is_sendable_key(""));
    // Line feed, carriage return, tab, DEL and other control bytes are all refused.
    for (const char* bad : {"sk\nx", "sk\rx", "sk\tx", "sk\x7fx", "sk\x01x"}) EXPECT_FALSE(is_sendable_key(bad)) << bad;
}

class KeyDestinations : public testing::AiTest {
protected:
    FakeService fake;
    static ChatRequest chat(std::string provider) {
        ChatRequest r;
        r.provider = std::move(provider);
        r.model = "m";
        r.messages = {{"user", "hola"}};
        return r;
    }
};

TEST_F(KeyDestinations, ACustomBaseIsJudgedOnItsParsedAddress) {
    // The last base has a leading space; it is not trimmed before parsing and fails like the
    // others.
    for (const char* base : {"http://localhost.example.org/v1", "http://localhost@host.example/v1",
                             "http://192.168.1.10:8080/v1", " https://api.example.com/v1"}) {
        ChatRequest request = chat("openai");
        request.base_url = base;
        EXPECT_EQ(ai_chat_dispatch(access, request).error(), "La URL base debe ser https (o local)") << base;
        EXPECT_EQ(list_models(access, "openai", base).error(), "La URL base debe ser https (o local)") << base;
    }
}

TEST_F(KeyDestinations, AKeyWithALineBreakIsRefusedBeforeAnyRequest) {
    ScopedEnv groq("VENNO_GROQ_URL", fake.origin());
    ScopedEnv anthropic("VENNO_ANTHROPIC_URL", fake.origin());
    // Each stored key carries a control character, and the groq one would add a header line if
    // sent.
    store_key("ai.groq", "gsk-abc\nX-Injected: 1");
    store_key("ai.anthropic", "sk-ant\r\nx");
    store_key("ai.openai", "sk\x01");
    const std::string refused(kKeyNotSendable);

    EXPECT_EQ(ai_chat_dispatch(access, chat("groq")).error(), refused);
    EXPECT_EQ(ai_chat_dispatch(access, chat("anthropic")).error(), refused);
    ChatRequest custom = chat("openai");
    custom.base_url = fake.origin() + "/v1";
    EXPECT_EQ(ai_chat_dispatch(access, custom).error(), refused);
    EXPECT_EQ(list_models(access, "groq", std::nullopt).error(), refused);
    EXPECT_EQ(probe_models(access, "groq", {"m"}).error(), refused);
    // No request reached the fake, so the key check ran before any connection for chat, model list
    // and probe alike.
    EXPECT_TRUE(fake.seen().empty());
}

TEST_F(KeyDestinations, AProviderAddressOverPlainHttpOffThisComputerGetsNoKey) {
    // Environment overrides for predefined providers are held to the same https-or-local rule as a
    // custom base.
    ScopedEnv groq("VENNO_GROQ_URL", "http://localhost.example.org");
    ScopedEnv anthropic("VENNO_ANTHROPIC_URL", "http://localhost@host.example");
    store_key("ai.groq", "gsk");
    store_key("ai.anthropic", "sk-ant");
    EXPECT_EQ(ai_chat_dispatch(access, chat("groq")).error(), "La URL base debe ser https (o local)");
    EXPECT_EQ(ai_chat_dispatch(access, chat("anthropic")).error(), "La URL base debe ser https (o local)");
    EXPECT_EQ(list_models(access, "anthropic", std::nullopt).error(), "La URL base debe ser https (o local)");
    EXPECT_EQ(probe_models(access, "groq", {"m"}).error(), "La URL base debe ser https (o local)");
}

}  // namespace
}  // namespace venno
