/*
 * Sends the conversation to a local server's /api/chat with streaming off and reads a single
 * reply. The base URL falls back to the default one. The model must be given, since there is no
 * automatic choice and no key. Messages are built in the Ollama form, so images travel as a
 * separate array on the last user message.
 */
#include "modules/ai/ollama.h"

#include "kernel/http.h"
#include "modules/ai/openai.h"
#include "modules/ai/provider_http.h"
#include "modules/ai/providers.h"
#include "modules/ai/text.h"

namespace venno {

Result<ChatReply> ollama_chat(const ChatRequest& request, const std::vector<ChatMessage>& messages,
                              const std::vector<Attachment>& attachments) {
    const std::string base = non_blank(request.base_url).value_or(ollama_default_url());
    auto model = non_blank(request.model);
    if (!model) return fail("Indica el modelo de Ollama (p. ej. llama3.2)");

    auto http = HttpRequest::post(std::string(without_trailing_slashes(base)) + "/api/chat")
                    .time_limit(std::chrono::seconds(600));
    set_json_body(http, {{"model", *model},
                         {"messages", build_chat_messages(request, messages, attachments, MessageForm::Ollama)},
                         {"stream", false}});
    auto response = http_client().send(http);
    if (!response) return fail(exchange_failure(response.error(), "Ollama no responde. ¿Está en ejecución?"));
    json body = VENNO_TRY(response->json_body());

    ChatReply reply{.text = {}, .model = *model, .provider = "ollama", .notice = std::nullopt};
    // A reply that is not an object gives a reply with empty text rather than an error.
    if (!body.is_object()) return reply;
    // A string error field fails the call even when a message is also present.
    if (auto e = body.find("error"); e != body.end() && e->is_string()) return fail("Ollama: " + e->get<std::string>());
    if (auto m = body.find("message"); m != body.end() && m->is_object())
        if (auto c = m->find("content"); c != m->end() && c->is_string()) reply.text = c->get<std::string>();
    return reply;
}

}  // namespace venno
