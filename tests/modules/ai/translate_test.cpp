#include "modules/ai/translate.h"

#include <gtest/gtest.h>

#include "ai_fixture.h"
#include "support/call.h"

namespace venno {
namespace {

using testing::FakeService;
using testing::ScopedEnv;

json mymemory(const std::string& text, json status = 200, json extra = json::object()) {
    json body = {{"responseData", {{"translatedText", text}, {"match", 1}}},
                 {"responseStatus", std::move(status)},
                 {"responseDetails", ""},
                 {"matches", json::array()}};
    body.update(extra);
    return body;
}

TranslateRequest request(std::string text, std::string from = "es", std::string to = "en") {
    return TranslateRequest{std::move(text), std::move(from), std::move(to), "mymemory", {}, {}, {}};
}

class MyMemory : public testing::AiTest {
protected:
    FakeService fake;
    ScopedEnv env{"VENNO_MYMEMORY_URL", fake.origin()};

    // Echoes each piece back in capitals so joins are visible.
    void echo() {
        fake.on("GET", "/get", [](const httplib::Request& req, httplib::Response& res) {
            std::string q = req.get_param_value("q");
            for (auto& c : q) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            res.set_content(mymemory(q).dump(), "application/json");
        });
    }
};

TEST_F(MyMemory, PiecesOfFourHundredEightyCharactersJoinedAsTheyCome) {
    echo();
    auto one = translate_text(access, request(std::string(480, 'a')));
    ASSERT_TRUE(one) << one.error();
    EXPECT_EQ(fake.seen().size(), 1u);

    auto two = translate_text(access, request(std::string(480, 'b') + "c"));
    ASSERT_TRUE(two);
    auto seen = fake.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].params["q"], "c");
    EXPECT_EQ(seen[1].params["langpair"], "es|en");
    EXPECT_EQ(two->text, std::string(480, 'B') + "C");
    EXPECT_EQ(to_json(*two), (json{{"text", two->text}, {"detected", nullptr}, {"provider", "MyMemory"}}));
}

TEST_F(MyMemory, TextIsTrimmedAndCutToFourThousandCharacters) {
    echo();
    EXPECT_EQ(translate_text(access, request(" \n\t \u3000")).error(), "Escribe un texto");
    EXPECT_TRUE(fake.seen().empty());
    std::string text;
    for (int i = 0; i < 4001; ++i) text += "é";
    ASSERT_TRUE(translate_text(access, request("  " + text + "  ")));
    std::string sent;
    for (const auto& s : fake.seen()) sent += s.params.at("q");
    EXPECT_EQ(sent.size(), 8000u);  // 4000 two-byte characters
    EXPECT_EQ(fake.seen().size(), 9u);
}

TEST_F(MyMemory, AutoDetectionAndTheDetectedLanguage) {
    fake.reply(
        "GET", "/get", 200,
        mymemory("hello", 200, {{"responseData", {{"translatedText", "hello"}, {"detectedLanguage", "es"}}}}).dump());
    auto r = translate_text(access, request("hola", "auto"));
    ASSERT_TRUE(r);
    EXPECT_EQ(fake.seen()[0].params["langpair"], "Autodetect|en");
    EXPECT_EQ(r->detected, "es");

    fake.reply("GET", "/get", 200, mymemory("hello", 200, {{"matches", {{{"source", "es-ES"}}}}}).dump());
    r = translate_text(access, request("hola", "AUTO"));
    EXPECT_EQ(fake.seen()[1].params["langpair"], "AUTO|en");
    EXPECT_EQ(r->detected, "es");
}

TEST_F(MyMemory, APieceWithoutTranslationAddsNothing) {
    int n = 0;
    fake.on("GET", "/get", [&](const httplib::Request&, httplib::Response& res) {
        json body = ++n == 1 ? json{{"responseStatus", 200}, {"responseData", json::object()}} : mymemory("fin");
        res.set_content(body.dump(), "application/json");
    });
    auto r = translate_text(access, request(std::string(481, 'x')));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->text, "fin");
}

TEST_F(MyMemory, OnlyAnIntegerStatusOtherThanTwoHundredIsAnError) {
    struct Case {
        int http;
        std::string body;
        std::string error;
    } cases[] = {
        {200, mymemory("", 403, {{"responseDetails", "'AUTO' IS AN INVALID SOURCE LANGUAGE"}}).dump(),
         "MyMemory: 'AUTO' IS AN INVALID SOURCE LANGUAGE"},
        {200, mymemory("", 500, {{"responseDetails", nullptr}}).dump(), "MyMemory: error"},
        {200, mymemory("", 403, {{"responseDetails", ""}}).dump(), "MyMemory: "},
        {200, mymemory("", -1).dump(), "MyMemory: "},
        {503, mymemory("", 429, {{"responseDetails", "TOO MANY REQUESTS"}}).dump(), "MyMemory: TOO MANY REQUESTS"},
    };
    for (const auto& c : cases) {
        fake.reply("GET", "/get", c.http, c.body);
        EXPECT_EQ(translate_text(access, request("hola")).error(), c.error) << c.body;
    }
    fake.reply("GET", "/get", 200, "<html>", "text/html");
    EXPECT_TRUE(translate_text(access, request("hola")).error().starts_with("error decoding response body"));
}

// Neither the HTTP status, a status that is no integer, nor an empty or odd
// translation makes an answer an error: what came is the translation.
TEST_F(MyMemory, WhatIsNotExaminedGoesThroughAsTheTranslation) {
    struct Case {
        int http;
        std::string body;
        std::string text;
    } cases[] = {
        {502, R"({})", ""},
        {429, R"({"responseDetails":"TOO MANY REQUESTS","responseData":{"translatedText":"hi"}})", "hi"},
        {200, mymemory("INVALID LANGUAGE PAIR", "403", {{"responseDetails", "INVALID LANGUAGE PAIR"}}).dump(),
         "INVALID LANGUAGE PAIR"},
        {200, mymemory("hi", 403.5).dump(), "hi"},
        {200, mymemory("hi", nullptr).dump(), "hi"},
        {200, mymemory("MYMEMORY WARNING: YOU USED ALL AVAILABLE FREE TRANSLATIONS FOR TODAY").dump(),
         "MYMEMORY WARNING: YOU USED ALL AVAILABLE FREE TRANSLATIONS FOR TODAY"},
        {200, mymemory("   ").dump(), "   "},
        {200, R"({"responseStatus":200})", ""},
    };
    for (const auto& c : cases) {
        fake.reply("GET", "/get", c.http, c.body);
        auto r = translate_text(access, request("hola"));
        ASSERT_TRUE(r) << c.body << ": " << r.error();
        EXPECT_EQ(r->text, c.text) << c.body;
        EXPECT_EQ(r->provider, "MyMemory");
    }
}

TEST_F(MyMemory, NoConnection) {
    ScopedEnv gone("VENNO_MYMEMORY_URL", "http://127.0.0.1:1");
    auto r = translate_text(access, request("hola"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(
        "Sin conexión con MyMemory: error sending request for url (http://127.0.0.1:1/get?q=hola"))
        << r.error();
}

class AiTranslation : public testing::AiTest {
protected:
    FakeService fake;
    ScopedEnv env{"VENNO_ANTHROPIC_URL", fake.origin()};
    void SetUp() override {
        AiTest::SetUp();
        store_key("ai.anthropic", "k");
    }
    void answer(const std::string& text) {
        fake.reply("POST", "/v1/messages", 200,
                   json{{"content", {{{"type", "text"}, {"text", text}}}}, {"model", "claude"}}.dump());
    }
    TranslateRequest ai(std::string text) {
        TranslateRequest r = request(std::move(text), "auto", "fr");
        r.provider = "ai";
        r.ai_provider = "anthropic";
        return r;
    }
};

TEST_F(AiTranslation, AFencedJsonAnswer) {
    answer("```json\n{\"detected\":\"es\",\"text\":\"bonjour\"}\n```");
    auto r = translate_text(access, ai("  hola  "));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(to_json(*r), (json{{"text", "bonjour"}, {"detected", "es"}, {"provider", "Venno AI · anthropic"}}));

    auto body = fake.seen().back().json_body();
    EXPECT_EQ(body["system"],
              "Eres un traductor. Detecta el idioma del texto y tradúcelo a fr. Responde SOLO en JSON: "
              "{\"detected\":\"<código ISO 639-1>\",\"text\":\"<traducción>\"}");
    EXPECT_EQ(body["output_config"], (json{{"effort", "low"}}));
    EXPECT_EQ(body["messages"], json::parse(R"([{"role":"user","content":"hola"}])"));
}

TEST_F(AiTranslation, ProseIsTheTranslation) {
    answer("  Bonjour à tous  ");
    auto r = translate_text(access, ai("hola a todos"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "  Bonjour à tous  ");
    EXPECT_EQ(r->detected, std::nullopt);
    EXPECT_EQ(translation_from_reply("```\n{\"text\":\"x\",\"detected\":7}```", "p").detected, std::nullopt);
    EXPECT_EQ(translation_from_reply("[1,2]", "p").text, "[1,2]");
}

TEST_F(AiTranslation, AnEmptyAnswerIsAnEmptyTranslationAndAMissingProviderAnError) {
    answer("");
    auto empty = translate_text(access, ai("hola"));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty->text, "");
    answer("```json\n{\"detected\":\"es\",\"text\":\"\"}\n```");
    auto fenced = translate_text(access, ai("hola"));
    ASSERT_TRUE(fenced) << fenced.error();
    EXPECT_EQ(to_json(*fenced), (json{{"text", ""}, {"detected", "es"}, {"provider", "Venno AI · anthropic"}}));
    TranslateRequest none = ai("hola");
    none.ai_provider.reset();
    EXPECT_EQ(translate_text(access, none).error(),
              "Venno AI no está configurada: elige un proveedor en Ajustes → Venno AI.");
}

TEST_F(AiTranslation, CommandAnswersThroughTheDispatcher) {
    answer("{\"detected\":\"es\",\"text\":\"salut\"}");
    auto answer = testing::call_command(ai_table, "translate",
                                        {{"request",
                                          {{"text", "hola"},
                                           {"from", "auto"},
                                           {"to", "fr"},
                                           {"provider", "ai"},
                                           {"aiProvider", "anthropic"},
                                           {"aiModel", nullptr}}}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value["text"], "salut");
    EXPECT_EQ(
        testing::call_command(ai_table, "translate", {{"request", {{"text", "hola"}, {"from", "es"}, {"to", "fr"}}}})
            .error,
        "invalid args `request` for command `translate`: missing field `provider`");
}

}  // namespace
}  // namespace venno
