/*
 * Checks how a chat request is trimmed before sending and how it is routed. conversation_to_send
 * filters roles, drops leading assistant turns, keeps a window of recent messages and cuts long
 * content. ai_chat_dispatch runs its message, attachment and provider checks in a fixed order.
 * Further tests cover reading a request from JSON, writing a reply back, and the UTF-8 helpers
 * those steps rely on. Routing tests use the AiTest fixture's access handle and a per-test
 * directory for attachment files.
 */
#include "modules/ai/chat.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ai_fixture.h"
#include "modules/ai/text.h"

namespace venno {
namespace {

using Messages = std::vector<ChatMessage>;

// Projects the messages onto their content so a whole result can be compared in one EXPECT_EQ,
// leaving roles aside.
std::vector<std::string> contents(const Messages& m) {
    std::vector<std::string> out;
    for (const auto& x : m) out.push_back(x.content);
    return out;
}

// Only "user" and "assistant" survive, and role names are matched exactly, so "User" is dropped
// along with "system" and "tool". The opening assistant greeting goes because it leads the
// conversation, and the blank assistant reply goes because of its content.
TEST(Conversation, LeadingAssistantAndUnsentRolesAreDropped) {
    Messages in{{"assistant", "¡Hola!"}, {"system", "s"},       {"user", "pregunta"},      {"tool", "t"},
                {"assistant", "   "},    {"User", "mayúscula"}, {"assistant", "respuesta"}};
    auto out = conversation_to_send(in);
    EXPECT_EQ(contents(out), (std::vector<std::string>{"pregunta", "respuesta"}));
}

TEST(Conversation, NothingLeftIsEmpty) {
    // Two cases leave nothing: only assistant messages, all dropped as leading, and a blank user
    // message beside a system one.
    EXPECT_TRUE(conversation_to_send({{"assistant", "a"}, {"assistant", "b"}}).empty());
    EXPECT_TRUE(conversation_to_send({{"user", " \n\t"}, {"system", "s"}}).empty());
}

TEST(Conversation, TheLastThirtyStartingWithAUser) {
    Messages in;
    // Even indices are user turns and odd ones assistant turns, so contents "0" and "30" are both
    // users.
    for (int i = 0; i < 31; ++i) in.push_back({i % 2 == 0 ? "user" : "assistant", std::to_string(i)});
    auto out = conversation_to_send(in);
    // 31 kept: the oldest goes, then the new oldest is an assistant message and goes too.
    ASSERT_EQ(out.size(), 29u);
    EXPECT_EQ(out.front().content, "2");
    EXPECT_EQ(out.back().content, "30");
}

TEST(Conversation, ContentIsCutByCharactersAndNotTrimmed) {
    std::string wide;
    for (int i = 0; i < 20000; ++i) wide += "ñ";
    // The first user message is 25000 ASCII bytes; the assistant one is 20000 two-byte characters,
    // 40000 bytes.
    auto out = conversation_to_send({{"user", std::string(25000, 'a')}, {"assistant", wide}, {"user", "  x  "}});
    // The cut is at 20000 characters, which for ASCII is 20000 bytes. The wide message, also 20000
    // characters, passes whole though it has twice as many bytes.
    EXPECT_EQ(out[0].content.size(), 20000u);
    EXPECT_EQ(out[1].content, wide);
    EXPECT_EQ(out[2].content, "  x  ");
}

class Routing : public testing::AiTest {
protected:
    // Builds a request that passes the message check, so each test reaches the check it means to
    // exercise.
    ChatRequest request(std::string provider) {
        ChatRequest r;
        r.provider = std::move(provider);
        r.messages = {{"user", "hola"}};
        return r;
    }
};

TEST_F(Routing, ProvidersOutsideTheRoutes) {
    // Empty and lowercase "none" both mean no provider was chosen; "None" and "Groq" show the
    // names are matched case-sensitively.
    EXPECT_EQ(ai_chat_dispatch(access, request("")).error(),
              "Venno AI no está configurada: elige un proveedor en Ajustes → Venno AI.");
    EXPECT_EQ(ai_chat_dispatch(access, request("none")).error(),
              "Venno AI no está configurada: elige un proveedor en Ajustes → Venno AI.");
    EXPECT_EQ(ai_chat_dispatch(access, request("None")).error(), "Proveedor no soportado");
    EXPECT_EQ(ai_chat_dispatch(access, request("Groq")).error(), "Proveedor no soportado");
}

TEST_F(Routing, ChecksRunInOrder) {
    ChatRequest r = request("none");
    r.messages = {{"assistant", "solo yo"}};
    // A lone assistant message empties the conversation, and that error comes before the provider
    // check even with provider "none".
    EXPECT_EQ(ai_chat_dispatch(access, r).error(), "Mensaje vacío");
    r.messages = {{"user", "hola"}};
    r.attachments = {"/no/existe"};
    // With a valid message, an unreadable attachment is reported before the provider check.
    EXPECT_EQ(ai_chat_dispatch(access, r).error(), "No se puede leer /no/existe");
}

TEST_F(Routing, OnlyTheFirstTenAttachmentsAreRead) {
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) {
        auto p = dir() / ("f" + std::to_string(i) + ".txt");
        // Each file holds its own index, so all ten reads succeed.
        std::ofstream(p) << i;
        paths.push_back(p.string());
    }
    paths.push_back("/no/existe");
    paths.push_back("/tampoco");
    ChatRequest r = request("none");
    r.attachments = paths;
    // The eleventh would fail; reaching the provider check shows it was not read.
    EXPECT_EQ(ai_chat_dispatch(access, r).error(),
              "Venno AI no está configurada: elige un proveedor en Ajustes → Venno AI.");
}

TEST(ChatRecords, ReadingTheRequestAndWritingTheReply) {
    // Unknown fields at both levels are ignored, and a null model reads as an absent one.
    auto r = read_chat_request(json::parse(R"({"provider":"groq","model":null,"messages":[
        {"role":"user","content":"hola","extra":1}],"attachments":["/a"],"unknown":true})"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->provider, "groq");
    EXPECT_FALSE(r->model);
    EXPECT_EQ(r->attachments, std::vector<std::string>{"/a"});

    // Field errors name either the missing field or the JSON type found against the type expected.
    EXPECT_EQ(read_chat_request(json::parse(R"({"messages":[]})")).error(), "missing field `provider`");
    EXPECT_EQ(read_chat_request(json::parse(R"({"provider":1,"messages":[]})")).error(),
              "invalid type: integer `1`, expected a string");
    EXPECT_EQ(read_chat_request(json::parse(R"({"provider":"x","messages":{}})")).error(),
              "invalid type: map, expected a sequence");

    EXPECT_EQ(to_json(ChatReply{"t", "m", "p", "n"}),
              (json{{"text", "t"}, {"model", "m"}, {"provider", "p"}, {"notice", "n"}}));
    // An absent notice leaves the key out instead of writing null.
    EXPECT_FALSE(to_json(ChatReply{"t", "m", "p", std::nullopt}).contains("notice"));
}

TEST(Text, Utf8Helpers) {
    // Non-ASCII whitespace at both ends is trimmed as well as ASCII spaces, tabs and newlines.
    EXPECT_EQ(trim_unicode("\u00a0\u3000 hola\t\n\u2029"), "hola");
    EXPECT_TRUE(is_blank(" \u2003\n"));
    // "añb" is four bytes but three characters, so a two-character prefix keeps the whole two-byte
    // "ñ".
    EXPECT_EQ(utf8_prefix("añb", 2), "añ");
    EXPECT_EQ(utf8_length("añb"), 3u);
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // a surrogate
    EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));      // overlong
    EXPECT_TRUE(is_valid_utf8("ñ€𝄞"));
}

}  // namespace
}  // namespace venno
