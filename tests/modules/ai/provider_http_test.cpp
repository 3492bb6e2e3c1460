#include "modules/ai/provider_http.h"

#include <gtest/gtest.h>

#include <functional>

#include "ai_fixture.h"
#include "modules/ai/chat.h"
#include "modules/ai/models.h"
#include "modules/ai/translate.h"

namespace venno {
namespace {

using testing::FakeService;
using testing::ScopedEnv;

ChatRequest chat(std::string provider, std::optional<std::string> base_url = std::nullopt) {
    ChatRequest r;
    r.provider = std::move(provider);
    r.model = "m";
    r.base_url = std::move(base_url);
    r.messages = {{"user", "hola"}};
    return r;
}

template <class T>
std::string error_of(const Result<T>& result) {
    return result ? std::string() : result.error();
}

class CutOffBodies : public testing::AiTest {
protected:
    FakeService fake;
    ScopedEnv groq{"VENNO_GROQ_URL", fake.origin()};
    ScopedEnv anthropic{"VENNO_ANTHROPIC_URL", fake.origin()};
    ScopedEnv mymemory{"VENNO_MYMEMORY_URL", fake.origin()};
};

// Once an answer has begun, a body that breaks off is the client's own text,
// not "no connection" nor "not running": the service was reached.
TEST_F(CutOffBodies, AreTheClientsBodyErrorAlone) {
    store_key("ai.groq", "k");
    store_key("ai.anthropic", "k");
    struct Case {
        std::string what, method, path;
        std::function<std::string()> call;  // the error, or "" when the call went through
    } cases[] = {
        {"OpenAI-compatible chat", "POST", "/openai/v1/chat/completions",
         [this] { return error_of(ai_chat_dispatch(access, chat("groq"))); }},
        {"Anthropic chat", "POST", "/v1/messages",
         [this] { return error_of(ai_chat_dispatch(access, chat("anthropic"))); }},
        {"Ollama chat", "POST", "/api/chat",
         [this] { return error_of(ai_chat_dispatch(access, chat("ollama", fake.origin()))); }},
        {"model list", "GET", "/openai/v1/models",
         [this] { return error_of(list_models(access, "groq", std::nullopt)); }},
        {"Ollama model list", "GET", "/api/tags",
         [this] { return error_of(list_models(access, "ollama", fake.origin())); }},
        {"MyMemory", "GET", "/get",
         [this] {
             return error_of(translate_text(access, {"hola", "es", "en", "mymemory", {}, {}, {}}));
         }},
    };
    for (const auto& c : cases) {
        fake.on(c.method, c.path,
                [](const httplib::Request&, httplib::Response& res) { testing::answer_cut_off(res); });
        const std::string error = c.call();
        EXPECT_TRUE(error.starts_with("error reading response body for url (" + fake.origin() + c.path))
            << c.what << ": " << error;
    }
}

}  // namespace
}  // namespace venno
