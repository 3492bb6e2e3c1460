/*
 * Checks model listing and model probing. list_models requires a stored key except for ollama,
 * asks each provider's list endpoint with that provider's headers, and returns unprefixed ids
 * sorted and capped, turning failures into short messages. probe_models sends a tiny chat to each
 * model of a predefined free provider, six at a time and forty at most. It reports per model
 * whether it answered, how long the status took and why it failed, and marks not-found models
 * unavailable. A Gate holds fake handlers open to test the time limit, which the Probes fixture
 * resets after each test.
 */
#include "modules/ai/models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>

#include "ai_fixture.h"
#include "support/call.h"

namespace venno {
namespace {

using testing::FakeService;
using testing::ScopedEnv;

// Holds a fake server's answer until the test lets it go. The server may
// reach its handler only after the client gave up (a busy machine), so the
// handler shares the gate rather than borrowing the test's.
struct Gate {
    // Guards released; both wait and release take it, so a release cannot slip between the flag
    // check and the sleep.
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;

    // Returns when released or after at_most, whichever comes first; a release made before the
    // call returns at once because the predicate is checked first.
    void wait(std::chrono::seconds at_most) {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, at_most, [&] { return released; });
    }
    // Sets the flag under the lock but notifies after dropping it, waking every waiting handler.
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        cv.notify_all();
    }
};

class ModelList : public testing::AiTest {
protected:
    FakeService fake;
    // Each provider's address points at the fake service for the fixture's lifetime.
    ScopedEnv groq{"VENNO_GROQ_URL", fake.origin()};
    ScopedEnv gemini{"VENNO_GEMINI_URL", fake.origin()};
    ScopedEnv anthropic{"VENNO_ANTHROPIC_URL", fake.origin()};
    ScopedEnv ollama{"VENNO_OLLAMA_URL", fake.origin()};
};

TEST_F(ModelList, AKeyIsNeededBeforeAnyRequestExceptForOllama) {
    // No key is stored for any of these three, so each is refused before a request; an unknown id
    // gets its own error.
    for (const char* provider : {"groq", "anthropic", "openai"})
        EXPECT_EQ(list_models(access, provider, std::nullopt).error(), "Guarda primero la API key de este proveedor");
    EXPECT_EQ(list_models(access, "otro", std::nullopt).error(), "Proveedor no soportado");
    EXPECT_TRUE(fake.seen().empty());

    // Ollama needs no key; entries are read by "name", and the one with only "model" is skipped.
    fake.reply("GET", "/api/tags", 200, R"({"models":[{"name":"llama3.2:latest"},{"model":"x"},{"name":"qwen3"}]})");
    EXPECT_EQ(*list_models(access, "ollama", std::nullopt), (std::vector<std::string>{"llama3.2:latest", "qwen3"}));
}

TEST_F(ModelList, IdsAreUnprefixedSortedAndCapped) {
    store_key("ai.gemini", "g");
    json data = json::array();
    // This builds 450 ids from m1449 down to m1000, all prefixed, plus one entry without an id.
    for (int i = 449; i >= 0; --i) data.push_back({{"id", "models/m" + std::to_string(1000 + i)}});
    data.push_back({{"name", "sin id"}});
    fake.reply("GET", "/v1beta/openai/models", 200, json{{"data", data}}.dump());
    // The base given is ignored for a predefined provider, whose address comes from its
    // environment variable.
    auto ids = list_models(access, "gemini", "https://ignored.example");
    ASSERT_TRUE(ids) << ids.error();
    // Sorted ascending and capped at 400, the result runs m1000 to m1399. A cap applied before
    // sorting would have kept m1050 to m1449 from the reversed input.
    ASSERT_EQ(ids->size(), 400u);
    EXPECT_EQ(ids->front(), "m1000");
    EXPECT_EQ(ids->back(), "m1399");
    EXPECT_EQ(fake.seen().back().header("authorization"), "Bearer g");
}

TEST_F(ModelList, AnthropicSendsItsOwnHeaders) {
    store_key("ai.anthropic", "sk-ant");
    fake.reply("GET", "/v1/models", 200, R"({"data":[{"id":"claude-b"},{"id":"claude-a"}]})");
    // The sort reverses the order the reply gave.
    EXPECT_EQ(*list_models(access, "anthropic", std::nullopt), (std::vector<std::string>{"claude-a", "claude-b"}));
    auto seen = fake.seen().back();
    // The key goes in x-api-key together with a version header, and no bearer authorization is
    // sent.
    EXPECT_EQ(seen.header("x-api-key"), "sk-ant");
    EXPECT_EQ(seen.header("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(seen.has_header("authorization"));
}

TEST_F(ModelList, FailuresOfTheList) {
    store_key("ai.groq", "k");
    fake.reply("GET", "/openai/v1/models", 401, R"({"error":{"message":"Invalid API Key"}})");
    // The detail comes from error.message, or from error itself when it is a string, and is
    // prefixed by provider id and status.
    EXPECT_EQ(list_models(access, "groq", std::nullopt).error(), "groq 401: Invalid API Key");
    fake.reply("GET", "/openai/v1/models", 403, R"({"error":"nope"})");
    EXPECT_EQ(list_models(access, "groq", std::nullopt).error(), "groq 403: nope");
    fake.reply("GET", "/openai/v1/models", 500, R"({"error":{"code":1}})");
    // An error object without a message leaves the generic detail "error".
    EXPECT_EQ(list_models(access, "groq", std::nullopt).error(), "groq 500: error");
    fake.reply("GET", "/openai/v1/models", 200, "<html>", "text/html");
    // A success whose body is not JSON is a decoding error, not an empty list.
    EXPECT_TRUE(list_models(access, "groq", std::nullopt).error().starts_with("error decoding response body"));
    fake.reply("GET", "/openai/v1/models", 200, R"({"data":"none"})");
    // A data field that is not an array yields an empty list rather than an error.
    EXPECT_TRUE(list_models(access, "groq", std::nullopt)->empty());

    store_key("ai.openai", "k");
    // Nothing listens on port 1, so the connection fails and is reported as offline.
    auto offline = list_models(access, "openai", "http://127.0.0.1:1/v1");
    EXPECT_TRUE(offline.error().starts_with("Sin conexión: error sending request")) << offline.error();
    // Ollama has its own message when it cannot be reached.
    EXPECT_EQ(list_models(access, "ollama", "http://127.0.0.1:1").error(), "Ollama no responde");

    // A failing tags request from ollama gives an empty list instead of an error.
    fake.reply("GET", "/api/tags", 500, R"({"error":"boom"})");
    EXPECT_TRUE(list_models(access, "ollama", "  ")->empty());  // a blank base is the default one
}

TEST_F(ModelList, CommandAnswersThroughTheDispatcher) {
    fake.reply("GET", "/api/tags", 200, R"({"models":[{"name":"a"}]})");
    // The command reads provider and a null baseUrl from named arguments and returns the ids as a
    // JSON array.
    auto answer = testing::call_command(ai_table, "ai_models", {{"provider", "ollama"}, {"baseUrl", nullptr}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, json::array({"a"}));
}

class Probes : public testing::AiTest {
protected:
    FakeService fake;
    ScopedEnv groq{"VENNO_GROQ_URL", fake.origin()};
    // Groq is the provider probed, so its key is stored before each test.
    void SetUp() override {
        AiTest::SetUp();
        store_key("ai.groq", "gsk");
    }
    void TearDown() override {
        // Restores the 30-second probe limit so a shorter one set by a test does not carry into
        // the next.
        set_probe_time_limit(std::chrono::seconds(30));
        AiTest::TearDown();
    }
};

TEST_F(Probes, OnlyPredefinedProvidersWithAKey) {
    // These three are not predefined free providers, so probing them is refused whatever key they
    // have.
    for (const char* p : {"anthropic", "openai", "ollama"})
        EXPECT_EQ(probe_models(access, p, {"m"}).error(),
                  "Comprobar solo está disponible para los proveedores gratuitos predefinidos");
    // Mistral passes the provider check but has no stored key.
    EXPECT_EQ(probe_models(access, "mistral", {"m"}).error(), "Primero guarda la API key");
}

TEST_F(Probes, EachModelGetsItsResultInOrder) {
    // Each model gets a different reply: a 404, a 400 with a not-found message, a 429 with a plain
    // body, and success for all others.
    fake.on("POST", "/openai/v1/chat/completions", [](const httplib::Request& req, httplib::Response& res) {
        std::string model = json::parse(req.body)["model"];
        if (model == "gone") {
            res.status = 404;
            res.set_content(R"({"error":{"message":"model not found"}})", "application/json");
        } else if (model == "bad") {
            res.status = 400;
            res.set_content(R"({"error":{"message":"The model `bad` does not exist"}})", "application/json");
        } else if (model == "busy") {
            res.status = 429;
            res.set_content("Too many", "text/plain");
        } else {
            res.set_content(R"({"choices":[]})", "application/json");
        }
    });
    std::vector<std::string> models{"ok-1", "gone", "bad", "busy"};
    // Four named models plus 41 more make 45, above the cap.
    for (int i = 0; i < 41; ++i) models.push_back("m" + std::to_string(i));
    auto results = probe_models(access, "groq", models);
    ASSERT_TRUE(results) << results.error();
    // Only the first 40 are probed, and their results keep the input order.
    ASSERT_EQ(results->size(), 40u);
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ((*results)[i].model, models[i]);

    // A success has no error, so error serializes as null; ms is whatever was measured.
    const json first = {{"model", "ok-1"}, {"ok", true}, {"ms", (*results)[0].ms}, {"error", nullptr}};
    EXPECT_EQ(to_json((*results)[0]), first);
    // A 404 is reported as not available for the account, with no status in the text.
    EXPECT_EQ((*results)[1].error, "no disponible para tu cuenta");
    EXPECT_EQ((*results)[2].error, "400: The model `bad` does not exist");
    EXPECT_EQ((*results)[3].error, "429: error");  // not JSON: detail of null
    // Both not-found forms mark the model unavailable; the 429 does not.
    EXPECT_TRUE(is_model_unavailable("groq", "gone"));
    EXPECT_TRUE(is_model_unavailable("groq", "bad"));
    EXPECT_FALSE(is_model_unavailable("groq", "busy"));

    auto seen = fake.seen();
    // Exactly 40 requests reached the fake, so the cap is applied before sending.
    EXPECT_EQ(seen.size(), 40u);
    EXPECT_EQ(seen[0].header("authorization"), "Bearer gsk");
    // Each probe asks for at most 4 tokens with one fixed user message.
    EXPECT_EQ(json::parse(seen[0].body)["max_tokens"], 4);
    EXPECT_EQ(json::parse(seen[0].body)["messages"], json::parse(R"([{"role":"user","content":"hola"}])"));
}

TEST_F(Probes, SixAtOnceGroupByGroup) {
    std::mutex mutex;
    std::condition_variable cv;
    int in_flight = 0, most = 0;
    // Counts the handlers running at once and records the highest count in most.
    fake.on("POST", "/openai/v1/chat/completions", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex);
        most = std::max(most, ++in_flight);
        cv.notify_all();
        // A group of six meets here; a seventh would show in `most`.
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return in_flight >= 6 || most >= 6; });
        --in_flight;
        res.set_content("{}", "application/json");
    });
    std::vector<std::string> models;
    // Twelve models make two full groups of six.
    for (int i = 0; i < 12; ++i) models.push_back("m" + std::to_string(i));
    auto results = probe_models(access, "groq", models);
    ASSERT_TRUE(results);
    EXPECT_EQ(results->size(), 12u);
    // Reaching six shows the limit is used, and not reaching seven shows it is never exceeded.
    EXPECT_EQ(most, 6);
}

TEST_F(Probes, ASlowModelIsReportedAsNotAnswering) {
    // A 200 ms limit against a handler held for up to 10 s forces the timeout.
    set_probe_time_limit(std::chrono::milliseconds(200));
    // Both the test and the handler hold the shared pointer, so the handler can still wait on the
    // gate after the test's copy is gone.
    auto gate = std::make_shared<Gate>();
    fake.on("POST", "/openai/v1/chat/completions", [gate](const httplib::Request&, httplib::Response& res) {
        gate->wait(std::chrono::seconds(10));
        res.set_content("{}", "application/json");
    });
    auto results = probe_models(access, "groq", {"lento"});
    // Lets the held handler finish once the probe has returned.
    gate->release();
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 1u);
    EXPECT_FALSE((*results)[0].ok);
    // The message names 30 s even though the limit here is 200 ms.
    EXPECT_EQ((*results)[0].error, "no responde (más de 30 s)");
    // The elapsed time includes the wait up to the limit.
    EXPECT_GE((*results)[0].ms, 200u);
}

// The status decides a probe, even when the body after it never comes whole:
// a success stays a success, a failure keeps its status.
TEST_F(Probes, TheStatusCountsEvenWhenTheBodyBreaksOff) {
    fake.on("POST", "/openai/v1/chat/completions", [](const httplib::Request& req, httplib::Response& res) {
        res.status = json::parse(req.body)["model"] == "roto" ? 500 : 200;
        // Sets the status, then breaks the body off, so only the status line arrives whole.
        testing::answer_cut_off(res);
    });
    auto results = probe_models(access, "groq", {"sano", "roto"});
    ASSERT_TRUE(results) << results.error();
    ASSERT_EQ(results->size(), 2u);
    EXPECT_TRUE((*results)[0].ok);
    EXPECT_EQ((*results)[0].error, std::nullopt);
    EXPECT_FALSE((*results)[1].ok);
    EXPECT_EQ((*results)[1].error, "500: error");
}

// `ms` runs to the status line. The body here never ends, so the exchange
// fails at the time limit; a figure taken at that failure would be at least
// the limit, one taken at the status is below it.
TEST_F(Probes, MillisecondsRunToTheStatusNotToTheEndOfTheBody) {
    constexpr auto kLimit = std::chrono::seconds(4);
    set_probe_time_limit(kLimit);
    auto gate = std::make_shared<Gate>();
    fake.on("POST", "/openai/v1/chat/completions", [gate](const httplib::Request&, httplib::Response& res) {
        // Sends one byte of the body, then holds the stream until the gate opens or 30 s pass, and
        // ends it by returning false.
        res.set_chunked_content_provider("application/json", [gate](std::size_t, httplib::DataSink& sink) {
            sink.write("{", 1);
            gate->wait(std::chrono::seconds(30));
            return false;
        });
    });
    auto results = probe_models(access, "groq", {"goteo"});
    gate->release();
    ASSERT_TRUE(results) << results.error();
    ASSERT_EQ(results->size(), 1u);
    // The 200 status alone makes the probe a success despite the unfinished body.
    EXPECT_TRUE((*results)[0].ok);
    // With a 4 s limit, ms must be under 4000, which only a figure taken at the status can be.
    EXPECT_LT((*results)[0].ms, static_cast<std::uint64_t>(std::chrono::milliseconds(kLimit).count()));
}

TEST_F(Probes, CommandAnswersThroughTheDispatcher) {
    fake.reply("POST", "/openai/v1/chat/completions", 200, "{}");
    // The arguments are named provider and models; the answer is an array of per-model results.
    auto answer = testing::call_command(ai_table, "ai_probe_models", {{"provider", "groq"}, {"models", {"a"}}});
    ASSERT_TRUE(answer.ok) << answer.error;
    ASSERT_EQ(answer.value.size(), 1u);
    EXPECT_EQ(answer.value[0]["ok"], true);
    // A successful result carries a null error.
    EXPECT_EQ(answer.value[0]["error"], nullptr);
}

}  // namespace
}  // namespace venno
