/*
 * Checks how a model is picked when none is configured or the configured one fails.
 * auto_pick_model fetches the provider's model list from the fake service, filters it through
 * is_usable_chat_model and a per-provider preference, and falls back to a default model when the
 * list cannot be had, caching that answer. The Fallback tests drive ai_chat_dispatch so that a
 * model-not-found reply marks the model unavailable and retries with a new pick, up to three
 * retries, with a notice naming both models. Environment variables point the groq, openrouter and
 * gemini addresses at the fake service in every test.
 */
#include "modules/ai/model_choice.h"

#include <gtest/gtest.h>

#include <set>

#include "ai_fixture.h"
#include "modules/ai/chat.h"
#include "modules/ai/providers.h"

namespace venno {
namespace {

using testing::FakeService;
using testing::ScopedEnv;

// Builds a body in the shape of an OpenAI-style model list, one entry per id, in the given order.
json model_list(std::initializer_list<const char*> ids) {
    json data = json::array();
    for (const char* id : ids) data.push_back({{"id", id}, {"object", "model"}});
    return json{{"object", "list"}, {"data", data}};
}

class ModelChoice : public testing::AiTest {
protected:
    FakeService fake;
    ScopedEnv groq{"VENNO_GROQ_URL", fake.origin()};
    ScopedEnv openrouter{"VENNO_OPENROUTER_URL", fake.origin()};
    ScopedEnv gemini{"VENNO_GEMINI_URL", fake.origin()};

    // Assumes the provider id is known, since the looked-up entry is dereferenced unchecked; "key"
    // is sent as the bearer token.
    std::string pick(const std::string& provider) { return auto_pick_model(*provider_lookup(provider), "key"); }
};

TEST_F(ModelChoice, AListThatCannotBeFetchedGivesTheDefaultModelOnce) {
    // A 500 with a plain-text body leaves no list to choose from.
    fake.reply("GET", "/openai/v1/models", 500, "down", "text/plain");
    EXPECT_EQ(pick("groq"), "llama-3.3-70b-versatile");
    EXPECT_EQ(pick("groq"), "llama-3.3-70b-versatile");
    EXPECT_EQ(fake.count("/openai/v1/models"), 1u);  // the second came from the cache
    // The single list request carried the key as a bearer token.
    EXPECT_EQ(fake.seen()[0].header("authorization"), "Bearer key");
}

TEST_F(ModelChoice, TheDefaultModelWinsWhenListed) {
    // The default is taken even though two other ids come before it in the list.
    fake.reply("GET", "/openai/v1/models", 200, model_list({"qwen-3", "llama-3.3-70b-versatile", "llama-4"}).dump());
    EXPECT_EQ(pick("groq"), "llama-3.3-70b-versatile");
}

TEST_F(ModelChoice, PreferenceOrderBeatsListOrder) {
    // Preference decides, not list position: the llama-4 id wins over the qwen one listed before
    // it, and "whisper-large" is passed over.
    fake.reply("GET", "/openai/v1/models", 200,
               model_list({"whisper-large", "qwen/qwen3-32b", "meta-llama/llama-4-scout"}).dump());
    EXPECT_EQ(pick("groq"), "meta-llama/llama-4-scout");
}

TEST_F(ModelChoice, OpenRouterTakesTheFirstFreeModel) {
    // For openrouter the first id ending in ":free" wins, skipping the paid one listed before it.
    fake.reply("GET", "/api/v1/models", 200, model_list({"openai/gpt-5", "x/a:free", "y/b:free"}).dump());
    EXPECT_EQ(pick("openrouter"), "x/a:free");
}

TEST_F(ModelChoice, GeminiIdsLoseTheirPrefix) {
    fake.reply("GET", "/v1beta/openai/models", 200,
               model_list({"models/text-embedding-004", "models/gemini-3-pro", "models/gemini-2.5-flash"}).dump());
    EXPECT_EQ(pick("gemini"), "gemini-2.5-flash");
    // The prefix is removed repeatedly, a non-string id gives no model, and entries without an
    // "id" are skipped.
    EXPECT_EQ(model_id_from_entry(json{{"id", "models/models/x"}}), "x");
    EXPECT_EQ(model_id_from_entry(json{{"id", 5}}), std::nullopt);
    EXPECT_EQ(model_ids_from_list(json::array({{{"id", "a"}}, {{"name", "b"}}})), std::vector<std::string>{"a"});
}

TEST_F(ModelChoice, NonChatModelsAreNotUsable) {
    // Embedding, coder and guard models are refused, and "EMBED" shows the match ignores case.
    EXPECT_FALSE(is_usable_chat_model("groq", "Nomic-EMBED-text"));
    EXPECT_FALSE(is_usable_chat_model("groq", "qwen-2.5-coder"));
    EXPECT_FALSE(is_usable_chat_model("groq", "llama-guard-4"));
    EXPECT_TRUE(is_usable_chat_model("groq", "llama-3.1-8b-instant"));
    // Marking a model unavailable applies only to the provider named; the same id stays usable for
    // cerebras.
    mark_model_unavailable("groq", "llama-3.1-8b-instant");
    EXPECT_FALSE(is_usable_chat_model("groq", "llama-3.1-8b-instant"));
    EXPECT_TRUE(is_usable_chat_model("cerebras", "llama-3.1-8b-instant"));
}

TEST_F(ModelChoice, WhatCountsAsModelNotFound) {
    // Any 404 counts. A 400 counts only when its message says the model does not exist or is
    // unknown, in either error shape and in any case. A 500 never counts, even with such a
    // message.
    EXPECT_TRUE(is_model_not_found(404, json::object()));
    EXPECT_TRUE(is_model_not_found(400, json::parse(R"({"error":{"message":"The model `x` does not exist"}})")));
    EXPECT_TRUE(is_model_not_found(400, json::parse(R"({"error":"Unknown MODEL: x"})")));
    EXPECT_FALSE(is_model_not_found(400, json::parse(R"({"error":{"message":"missing parameter: messages"}})")));
    EXPECT_FALSE(is_model_not_found(400, json::parse(R"({"error":{"message":"model is overloaded"}})")));
    EXPECT_FALSE(is_model_not_found(500, json::parse(R"({"error":"model not found"})")));
}

// The fallback of a chat ------------------------------------------------------

class Fallback : public ModelChoice {
protected:
    void SetUp() override {
        ModelChoice::SetUp();
        // Every fallback chat uses groq, so its key is stored before each test.
        store_key("ai.groq", "gsk");
    }
    static ChatRequest chat(std::optional<std::string> model) {
        ChatRequest r;
        r.provider = "groq";
        r.model = std::move(model);
        r.messages = {{"user", "hola"}};
        return r;
    }
    // Chat replies by model: a 404 for the listed ones, an answer for the rest.
    void answer_except(std::set<std::string> missing) {
        // The set is captured by copy so the handler still has it after answer_except returns.
        fake.on("POST", "/openai/v1/chat/completions", [missing](const httplib::Request& req, httplib::Response& res) {
            std::string model = json::parse(req.body)["model"];
            if (missing.contains(model)) {
                res.status = 404;
                res.set_content(R"({"error":{"message":"The model )" + model + R"( does not exist"}})",
                                "application/json");
                return;
            }
            // Successful replies echo the model, so a test can tell which model answered.
            res.set_content(json{{"choices", {{{"message", {{"content", "ok de " + model}}}}}}}.dump(),
                            "application/json");
        });
    }
    // Lists the model of each POST in the order the fake saw them, ignoring the GET list requests.
    std::vector<std::string> models_sent() {
        std::vector<std::string> out;
        for (const auto& s : fake.seen())
            if (s.method == "POST") out.push_back(s.json_body()["model"]);
        return out;
    }
};

TEST_F(Fallback, AnUnavailableConfiguredModelIsReplacedAndNamedInTheNotice) {
    fake.reply("GET", "/openai/v1/models", 200, model_list({"viejo", "qwen-3", "llama-4-maverick"}).dump());
    // Only "viejo" is missing; from the rest of the list the fallback pick is "llama-4-maverick"
    // over "qwen-3".
    answer_except({"viejo"});
    auto reply = ai_chat_dispatch(access, chat("viejo"));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->text, "ok de llama-4-maverick");
    EXPECT_EQ(reply->model, "llama-4-maverick");
    EXPECT_EQ(reply->notice,
              "El modelo «viejo» no está disponible para tu cuenta; he respondido con «llama-4-maverick». Cámbialo en "
              "Ajustes → Venno AI (botón «Comprobar»).");
    // The failed model is now marked for groq, which later automatic picks avoid.
    EXPECT_TRUE(is_model_unavailable("groq", "viejo"));

    // The configured model is still sent first next time.
    auto again = ai_chat_dispatch(access, chat("viejo"));
    ASSERT_TRUE(again);
    // Both calls send "viejo" first and then the fallback, so marking does not override a model
    // the user configured.
    EXPECT_EQ(models_sent(), (std::vector<std::string>{"viejo", "llama-4-maverick", "viejo", "llama-4-maverick"}));
}

TEST_F(Fallback, AnAutomaticChoiceAvoidsMarkedModels) {
    fake.reply("GET", "/openai/v1/models", 200, model_list({"llama-4-a", "llama-4-b"}).dump());
    answer_except({"llama-4-a"});
    // With no model set, the automatic pick "llama-4-a" fails, is marked, and "llama-4-b" answers
    // with a notice.
    auto reply = ai_chat_dispatch(access, chat(std::nullopt));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->model, "llama-4-b");
    ASSERT_TRUE(reply->notice);
    auto next = ai_chat_dispatch(access, chat(std::nullopt));
    ASSERT_TRUE(next);
    // The second pick skips the marked model, so its first request succeeds and no notice is
    // given.
    EXPECT_EQ(next->model, "llama-4-b");
    EXPECT_FALSE(next->notice);
}

TEST_F(Fallback, FourNotFoundRepliesEndInTheErrorAfterThreeRetries) {
    fake.reply("GET", "/openai/v1/models", 200, model_list({"m1", "m2", "m3", "m4", "m5"}).dump());
    // Every model fails: m0 as configured, then the picks m1, m2 and m3 from the list.
    answer_except({"m0", "m1", "m2", "m3", "m4", "m5"});
    auto reply = ai_chat_dispatch(access, chat("m0"));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(),
              "Proveedor 404: The model m3 does not exist → Ese modelo ya no existe. Pulsa «Cargar modelos» en Ajustes "
              "→ Venno AI y elige otro (o déjalo en Automático).");
    // Four requests are one attempt plus three retries; m4 and m5 are never tried, and the error
    // is that of the last reply, from m3.
    EXPECT_EQ(models_sent(), (std::vector<std::string>{"m0", "m1", "m2", "m3"}));
    EXPECT_TRUE(is_model_unavailable("groq", "m0"));
    EXPECT_TRUE(is_model_unavailable("groq", "m2"));
    // Models that led to a retry are marked, but the last failure, which ends the chat, is not.
    EXPECT_FALSE(is_model_unavailable("groq", "m3"));
}

TEST_F(Fallback, NoRetryWhenTheChoiceIsTheFailedModel) {
    fake.reply("GET", "/openai/v1/models", 500, "{}");  // no list: the default model again
    answer_except({"llama-3.3-70b-versatile"});
    // The list fails, so a retry would pick the same default model that just failed; the chat
    // stops after one request.
    auto reply = ai_chat_dispatch(access, chat(std::nullopt));
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().starts_with("Proveedor 404: The model llama-3.3-70b-versatile does not exist"));
    EXPECT_EQ(models_sent().size(), 1u);
}

TEST_F(Fallback, TheCustomProviderIsNeverReplaced) {
    answer_except({"mio"});
    fake.reply("GET", "/v1/models", 200, model_list({"otro"}).dump());
    ChatRequest request = chat("mio");
    request.provider = "openai";
    request.base_url = fake.origin() + "/openai/v1";
    // The custom openai provider is sent once and its failed model is not marked, whatever lists
    // the fake offers.
    auto reply = ai_chat_dispatch(access, request);
    ASSERT_FALSE(reply);
    EXPECT_EQ(models_sent().size(), 1u);
    EXPECT_FALSE(is_model_unavailable("openai", "mio"));
}

}  // namespace
}  // namespace venno
