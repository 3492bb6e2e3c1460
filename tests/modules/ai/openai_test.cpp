/*
 * Checks the OpenAI-style chat client behind ai_chat_dispatch: the path, key header and body sent
 * for each predefined provider and for the custom openai provider with its own base. It also
 * checks how replies and failures become text or an error with a hint, how attachments are folded
 * into the last user message, and the ai_chat command. A last fixture covers the nvidia provider's
 * asynchronous replies, where a 202 with a request id is polled on a status path until the answer
 * is ready or five minutes pass. Provider addresses are redirected to the fake service through
 * environment variables named after each provider id.
 */
#include "modules/ai/openai.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "ai_fixture.h"
#include "modules/ai/providers.h"
#include "support/call.h"

namespace venno {
namespace {

using testing::FakeService;
using testing::ScopedEnv;

// A minimal successful reply whose assistant text is "¡Hola!".
const std::string kAnswer = R"({"choices":[{"message":{"role":"assistant","content":"¡Hola!"}}]})";

// Upper-cases the provider id into its override variable, so "groq" gives VENNO_GROQ_URL.
std::string env_name(std::string_view id) {
    std::string upper;
    for (char c : id) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return "VENNO_" + upper + "_URL";
}

// Builds a request with one user message; content defaults to "hola".
ChatRequest chat(std::string provider, std::optional<std::string> model, std::string content = "hola") {
    ChatRequest r;
    r.provider = std::move(provider);
    r.model = std::move(model);
    r.messages = {{"user", std::move(content)}};
    return r;
}

class OpenAiClient : public testing::AiTest {
protected:
    FakeService fake;
};

TEST_F(OpenAiClient, EachPredefinedProviderGetsItsPathKeyAndBody) {
    // Every predefined provider runs against the same fake, each with its own address override,
    // stored key and path.
    for (const auto& p : ai_providers()) {
        SCOPED_TRACE(std::string(p.id));
        ScopedEnv env(env_name(p.id), fake.origin());
        // The key is stored under the provider's secret name and made unique per provider so the
        // header check can tell them apart.
        store_key(std::string(p.secret), "key-" + std::string(p.id));
        const std::string path = std::string(p.path) + "/chat/completions";
        fake.reply("POST", path, 200, kAnswer);

        ChatRequest request = chat(std::string(p.id), "modelo-x");
        request.system = "Sé breve.";
        request.effort = "high";  // not for this dialect
        auto reply = ai_chat_dispatch(access, request);
        ASSERT_TRUE(reply) << reply.error();
        // A reply without a notice serializes to three fields, and the model is the one requested.
        EXPECT_EQ(to_json(*reply), (json{{"text", "¡Hola!"}, {"model", "modelo-x"}, {"provider", p.id}}));

        auto seen = fake.seen().back();
        EXPECT_EQ(seen.path, path);
        EXPECT_EQ(seen.header("authorization"), "Bearer key-" + std::string(p.id));
        // The body holds only model and messages: the system text leads as a system message and
        // effort is left out.
        EXPECT_EQ(seen.json_body(), json::parse(R"({"model":"modelo-x","messages":[
            {"role":"system","content":"Sé breve."},{"role":"user","content":"hola"}]})"));
    }
}

TEST_F(OpenAiClient, APredefinedProviderWithoutKeySendsNothing) {
    ScopedEnv env("VENNO_GROQ_URL", fake.origin());
    // No key is stored for groq, so the error names the provider and no request is sent.
    auto reply = ai_chat_dispatch(access, chat("groq", "m"));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Falta la API key de groq. Configúrala en Ajustes → Venno AI.");
    EXPECT_TRUE(fake.seen().empty());
}

// Every outcome class through the custom provider, which has no fallback.
TEST_F(OpenAiClient, ErrorClassesWithTheirHints) {
    // Each case is a status, a body with its content type, and the full error expected.
    struct Case {
        int status;
        std::string body;
        std::string type;
        std::string error;
    } cases[] = {
        {401, R"({"error":{"message":"Invalid API Key"}})", "application/json",
         "Proveedor 401: Invalid API Key → La API key guardada no es válida o fue revocada. Pega la clave actual en "
         "Ajustes → Venno AI (se guarda sola al pegarla)."},
        {403, R"({"error":"forbidden"})", "application/json",
         "Proveedor 403: forbidden → La API key guardada no es válida o fue revocada. Pega la clave actual en Ajustes "
         "→ Venno AI (se guarda sola al pegarla)."},
        {404, R"({"detail":"Not Found"})", "application/json",
         "Proveedor 404: Not Found → Ese modelo ya no existe. Pulsa «Cargar modelos» en Ajustes → Venno AI y elige "
         "otro (o déjalo en Automático)."},
        {429, R"({"message":"slow down"})", "application/json",
         "Proveedor 429: slow down → Límite de peticiones del plan gratuito. Espera un minuto y vuelve a probar."},
        {500, "{}", "application/json",
         "Proveedor 500: error → El proveedor tiene problemas ahora mismo. Prueba en un rato u otro modelo."},
        {503, "<html>Service Unavailable</html>", "text/html",
         "Proveedor 503: <html>Service Unavailable</html> → El proveedor tiene problemas ahora mismo. Prueba en un "
         "rato u otro modelo."},
        {418, R"({"error":{"message":"teapot"}})", "application/json", "Proveedor 418: teapot"},
        {200, R"({"id":"x","error":"rate"})", "application/json",
         "Proveedor 502: respuesta inesperada (200): rate → El proveedor tiene problemas ahora mismo. Prueba en un "
         "rato u otro modelo."},
        {200, "plain words", "text/plain",
         "Proveedor 502: respuesta inesperada (200): plain words → El proveedor tiene problemas ahora mismo. Prueba "
         "en un rato u otro modelo."},
        {200, R"({"choices":[{"message":{"content":"   "}}]})", "application/json",
         "El modelo mi-modelo no devolvió texto. Prueba otro modelo en Ajustes → Venno AI."},
        {200, R"({"choices":[]})", "application/json",
         "El modelo mi-modelo no devolvió texto. Prueba otro modelo en Ajustes → Venno AI."},
    };
    // The detail is taken from error.message, a string error, detail or message, else the raw body
    // when it is not JSON, else "error". Hints follow the status: 401 and 403 the key, 404 the
    // model, 429 the rate limit, 5xx the provider, and 418 none. A 200 body without choices is
    // reported as 502 naming the real status, while empty choices or blank text give the no-text
    // error naming the model.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        fake.reply("POST", "/v1/chat/completions", c.status, c.body, c.type);
        ChatRequest request = chat("openai", "mi-modelo");
        // The custom provider takes its base from the request and has no fallback, so each error
        // comes back directly.
        request.base_url = fake.origin() + "/v1";
        auto reply = ai_chat_dispatch(access, request);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.error);
    }
}

TEST_F(OpenAiClient, NoServerListening) {
    const std::string origin = "http://127.0.0.1:1";  // a privileged port nobody listens on
    ChatRequest request = chat("openai", "m");
    request.base_url = origin + "/v1";
    auto reply = ai_chat_dispatch(access, request);
    ASSERT_FALSE(reply);
    // The connection error carries its own prefix and names the URL, which starts with the origin.
    EXPECT_TRUE(reply.error().starts_with("Sin conexión con el proveedor: error sending request for url (" + origin))
        << reply.error();
}

TEST_F(OpenAiClient, ReplyTextForms) {
    struct Case {
        std::string body;
        std::string text;
    } cases[] = {
        {R"({"choices":[{"message":{"content":[{"type":"text","text":"uno "},{"type":"x"},{"text":"dos"}]}}]})",
         "uno dos"},
        {R"({"choices":[{"message":{"content":"","reasoning_content":"pensado"}}]})", "pensado"},
        {R"({"choices":[{"message":{"content":null,"reasoning":"razonado"}}]})", "razonado"},
        {R"({"choices":[{"message":{"content":"  con blancos  "}}]})", "  con blancos  "},
    };
    // Array content joins the text of its parts, skipping parts without text. Empty or null
    // content falls back to reasoning_content or reasoning, and text is never trimmed.
    for (const auto& c : cases) {
        fake.reply("POST", "/v1/chat/completions", 200, c.body);
        ChatRequest request = chat("openai", "m");
        // Trailing slashes on the base are dropped before the path is appended.
        request.base_url = fake.origin() + "/v1///";
        auto reply = ai_chat_dispatch(access, request);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(reply->text, c.text);
        EXPECT_EQ(reply->provider, "openai");
        EXPECT_EQ(fake.seen().back().path, "/v1/chat/completions");  // one slash, whatever the base ended in
    }
}

TEST_F(OpenAiClient, TheCustomProviderNeedsAModelAndSendsItsKeyOnlyWhenStored) {
    fake.reply("POST", "/v1/chat/completions", 200, kAnswer);
    ChatRequest request = chat("openai", std::nullopt);
    request.base_url = fake.origin() + "/v1";
    // The custom provider has no default model, so an absent or blank one is refused.
    EXPECT_EQ(ai_chat_dispatch(access, request).error(), "Indica el modelo del proveedor compatible con OpenAI");
    request.model = "  ";
    EXPECT_EQ(ai_chat_dispatch(access, request).error(), "Indica el modelo del proveedor compatible con OpenAI");

    request.model = "local";
    ASSERT_TRUE(ai_chat_dispatch(access, request));
    // With no stored key, no authorization header is sent at all.
    EXPECT_FALSE(fake.seen().back().has_header("authorization"));
    store_key("ai.openai", "sk-local");
    ASSERT_TRUE(ai_chat_dispatch(access, request));
    EXPECT_EQ(fake.seen().back().header("authorization"), "Bearer sk-local");
}

TEST_F(OpenAiClient, WithoutABaseTheCustomProviderUsesTheOpenAiAddress) {
    // Without a base, the custom provider uses the address from VENNO_OPENAI_URL.
    ScopedEnv env("VENNO_OPENAI_URL", fake.origin());
    fake.reply("POST", "/v1/chat/completions", 200, kAnswer);
    ASSERT_TRUE(ai_chat_dispatch(access, chat("openai", "gpt-x")));
    EXPECT_EQ(fake.count("/v1/chat/completions"), 1u);
}

TEST_F(OpenAiClient, AttachmentsRideOnTheLastUserMessage) {
    const auto txt = dir() / "nota.txt";
    // The text file holds "contenido" and the image file three ASCII bytes.
    std::ofstream(txt) << "contenido";
    const auto png = dir() / "foto.png";
    std::ofstream(png) << "PNG";
    fake.reply("POST", "/v1/chat/completions", 200, kAnswer);

    ChatRequest request = chat("openai", "m", "¿qué ves?");
    request.base_url = fake.origin() + "/v1";
    request.attachments = {txt.string(), png.string()};
    ASSERT_TRUE(ai_chat_dispatch(access, request));
    // The text file is inlined between a header and a footer naming it, followed by a blank line
    // and the message; the image becomes a base64 data URL of its bytes.
    EXPECT_EQ(fake.seen().back().json_body()["messages"], json::parse(R"([{"role":"user","content":[
        {"type":"text","text":"--- Archivo «nota.txt» ---\ncontenido\n--- fin de «nota.txt» ---\n\n¿qué ves?"},
        {"type":"image_url","image_url":{"url":"data:image/png;base64,UE5H"}}]}])"));

    // An image alone: the text starts with the blank lines.
    request.attachments = {png.string()};
    ASSERT_TRUE(ai_chat_dispatch(access, request));
    // Only the separator remains before the user text.
    EXPECT_EQ(fake.seen().back().json_body()["messages"][0]["content"][0]["text"], "\n\n¿qué ves?");

    // Read, but not sent, when the conversation ends with the assistant.
    request.messages.push_back({"assistant", "Veo una foto."});
    ASSERT_TRUE(ai_chat_dispatch(access, request));
    // The last message is now the assistant's, so no content array is built and both messages stay
    // plain strings.
    EXPECT_EQ(fake.seen().back().json_body()["messages"][1],
              (json{{"role", "assistant"}, {"content", "Veo una foto."}}));
    EXPECT_EQ(fake.seen().back().json_body()["messages"][0], (json{{"role", "user"}, {"content", "¿qué ves?"}}));
}

TEST_F(OpenAiClient, ChatCommandAnswersThroughTheDispatcher) {
    fake.reply("POST", "/v1/chat/completions", 200, kAnswer);
    // Request fields use camelCase, and attachments may be null.
    json request = {{"provider", "openai"},
                    {"model", "m"},
                    {"baseUrl", fake.origin() + "/v1"},
                    {"messages", json::array({{{"role", "user"}, {"content", "hola"}}})},
                    {"attachments", nullptr}};
    auto answer = testing::call_command(ai_table, "ai_chat", {{"request", request}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, (json{{"text", "¡Hola!"}, {"model", "m"}, {"provider", "openai"}}));

    request.erase("messages");
    EXPECT_EQ(testing::call_command(ai_table, "ai_chat", {{"request", request}}).error,
              "invalid args `request` for command `ai_chat`: missing field `messages`");
    request["messages"] = json::array({{{"role", "user"}}});
    EXPECT_EQ(testing::call_command(ai_table, "ai_chat", {{"request", request}}).error,
              "invalid args `request` for command `ai_chat`: missing field `content`");
}

// NVIDIA's asynchronous replies ------------------------------------------------

class NvidiaPolling : public OpenAiClient {
protected:
    // Keys for nvidia and groq are stored; groq is used to show that other providers are not
    // polled.
    void SetUp() override {
        OpenAiClient::SetUp();
        store_key("ai.nvidia", "nvapi-1");
        store_key("ai.groq", "gsk-1");
    }
    ScopedEnv nvidia{"VENNO_NVIDIA_URL", fake.origin()};
    // The status endpoint has its own override, here the same fake service.
    ScopedEnv status{"VENNO_NVCF_URL", fake.origin()};
    ScopedEnv groq{"VENNO_GROQ_URL", fake.origin()};
};

TEST_F(NvidiaPolling, PollsWithItsKeyUntilTheReplyIsReady) {
    fake.on("POST", "/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
        res.status = 202;
        // The accepted reply has no body, only the id to poll, and that id holds a slash, a space
        // and a question mark.
        res.set_header("NVCF-REQID", "id/1 ?");
    });
    int polls = 0;
    fake.on("GET", "/v2/nvcf/pexec/status/id/1 ?", [&](const httplib::Request&, httplib::Response& res) {
        if (++polls < 3) {
            res.status = 202;  // no id header: the same id is polled again
            return;
        }
        res.status = 200;
        res.set_content(kAnswer, "application/json");
    });
    auto reply = ai_chat_dispatch(access, chat("nvidia", "meta/llama"));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->text, "¡Hola!");
    auto seen = fake.seen();
    // One POST and three polls: two 202s and the final 200.
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(seen[i].method, "GET");
        EXPECT_EQ(seen[i].target, "/v2/nvcf/pexec/status/id%2F1%20%3F");  // the id stays one path segment
        EXPECT_EQ(seen[i].header("authorization"), "Bearer nvapi-1");
    }
}

TEST_F(NvidiaPolling, APollMayHandOverANewId) {
    fake.on("POST", "/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
        res.status = 202;
        res.set_header("NVCF-REQID", "first");
    });
    fake.on("GET", "/v2/nvcf/pexec/status/first", [](const httplib::Request&, httplib::Response& res) {
        // A 203 with a new id makes the next poll use that id instead.
        res.status = 203;
        res.set_header("NVCF-REQID", "second");
    });
    fake.reply("GET", "/v2/nvcf/pexec/status/second", 200, kAnswer);
    auto reply = ai_chat_dispatch(access, chat("nvidia", "meta/llama"));
    ASSERT_TRUE(reply) << reply.error();
    // Each id is polled exactly once.
    EXPECT_EQ(fake.count("/v2/nvcf/pexec/status/first"), 1u);
    EXPECT_EQ(fake.count("/v2/nvcf/pexec/status/second"), 1u);
}

TEST_F(NvidiaPolling, GivesUpAfterFiveMinutesOnItsClock) {
    fake.on("POST", "/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
        res.status = 202;
        res.set_header("NVCF-REQID", "slow");
    });
    fake.on("GET", "/v2/nvcf/pexec/status/slow",
            [](const httplib::Request&, httplib::Response& res) { res.status = 202; });
    // The limit is counted in pauses between polls: 250 pauses of 1.2 s reach 300 s.
    auto reply = ai_chat_dispatch(access, chat("nvidia", "meta/llama"));
    ASSERT_FALSE(reply);
    // Every poll answers 202, so polling runs until the time limit.
    EXPECT_EQ(reply.error(), "El proveedor tardó demasiado en responder (más de 5 min).");
    // 250 pauses make exactly 300 s, which is not yet "more than": one poll more.
    EXPECT_EQ(fake.count("/v2/nvcf/pexec/status/slow"), 251u);
}

TEST_F(NvidiaPolling, OtherProvidersAreNeverPolled) {
    fake.on("POST", "/openai/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
        res.status = 202;
        res.set_header("NVCF-REQID", "abc");
        // Groq gets a 202 with an id and a JSON body lacking an error field, hence the detail
        // "error".
        res.set_content(R"({"status":"queued"})", "application/json");
    });
    auto reply = ai_chat_dispatch(access, chat("groq", "llama"));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(),
              "Proveedor 502: respuesta inesperada (202): error → El proveedor tiene problemas ahora mismo. Prueba en "
              "un rato u otro modelo.");
    // Only the POST was made: the id is ignored for providers other than nvidia.
    EXPECT_EQ(fake.seen().size(), 1u);
}

TEST_F(NvidiaPolling, AnIdWithControlCharactersIsNotFollowed) {
    fake.on("POST", "/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
        res.status = 202;
        // The id carries a control byte.
        res.set_header("NVCF-REQID",
                       "a\x01"
                       "b");
    });
    auto reply = ai_chat_dispatch(access, chat("nvidia", "meta/llama"));
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().starts_with("Proveedor 502: respuesta inesperada (202)")) << reply.error();
    // The id is refused and reported as an unexpected 202, with no poll made.
    EXPECT_EQ(fake.seen().size(), 1u);
}

}  // namespace
}  // namespace venno
