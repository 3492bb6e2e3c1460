/*
 * Sends a chat to Anthropic's messages endpoint and turns the answer into a ChatReply.
 * anthropic_chat fetches the stored key, picks the model and builds the body with
 * anthropic_chat_body. It then posts the request and maps transport errors, error statuses and
 * refusals to Spanish failure texts. anthropic_reply_text gathers the answer from the content
 * blocks, and attachment_block turns each attachment into an image, document or text block.
 */
#include "modules/ai/anthropic.h"

#include <array>

#include "kernel/http.h"
#include "modules/ai/provider_http.h"
#include "modules/ai/providers.h"
#include "modules/ai/text.h"

namespace venno {
namespace {

// A single exchange may run up to five minutes before the client gives up.
constexpr auto kTimeLimit = std::chrono::seconds(300);
// Only these effort names are forwarded; any other requested effort is dropped without an error.
constexpr std::array<std::string_view, 5> kEfforts{"low", "medium", "high", "xhigh", "max"};

// Images and PDFs go as base64 source blocks; text files and summaries are flattened by
// attachment_as_text.
json attachment_block(const Attachment& a) {
    if (const auto* image = std::get_if<ImageFile>(&a))
        return {{"type", "image"},
                {"source", {{"type", "base64"}, {"media_type", image->mime}, {"data", image->data}}}};
    if (const auto* pdf = std::get_if<PdfFile>(&a))
        return {{"type", "document"},
                {"source", {{"type", "base64"}, {"media_type", "application/pdf"}, {"data", pdf->data}}}};
    return {{"type", "text"}, {"text", attachment_as_text(a)}};
}

}  // namespace

json anthropic_chat_body(const ChatRequest& request, const std::vector<ChatMessage>& messages,
                         const std::vector<Attachment>& attachments, std::string_view model) {
    json wire = json::array();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const auto& m = messages[i];
        // Attachments go only on the final message, and only when it is a user turn, with their
        // blocks placed before the typed text. If the last message is not from the user, the
        // attachments are not sent at all.
        if (i + 1 == messages.size() && m.role == "user" && !attachments.empty()) {
            json blocks = json::array();
            for (const auto& a : attachments) blocks.push_back(attachment_block(a));
            blocks.push_back({{"type", "text"}, {"text", m.content}});
            wire.push_back({{"role", "user"}, {"content", blocks}});
        } else {
            wire.push_back({{"role", m.role}, {"content", m.content}});
        }
    }
    // max_tokens is fixed at 16000, whatever the request holds.
    json body = {{"model", model}, {"max_tokens", 16000}, {"messages", wire}, {"fallbacks", "default"}};
    if (request.system && !request.system->empty()) body["system"] = *request.system;
    if (request.effort && std::ranges::find(kEfforts, *request.effort) != kEfforts.end())
        body["output_config"] = {{"effort", *request.effort}};
    return body;
}

std::string anthropic_reply_text(const json& content) {
    std::string text;
    // A missing or non-array content gives an empty text rather than a failure.
    if (!content.is_array()) return text;
    for (const auto& block : content) {
        if (!block.is_object()) continue;
        auto type = block.find("type");
        auto part = block.find("text");
        // Only blocks of type text with a string text count; other block types are skipped, and
        // the parts are joined with no separator.
        if (type != block.end() && *type == "text" && part != block.end() && part->is_string())
            text += part->get_ref<const std::string&>();
    }
    return text;
}

Result<ChatReply> anthropic_chat(const ProviderAccess& access, const ChatRequest& request,
                                 const std::vector<ChatMessage>& messages, const std::vector<Attachment>& attachments) {
    auto key = access.secrets.get("ai.anthropic");
    if (!key) return fail("Falta la API key de Anthropic. Configúrala en Ajustes → Venno AI.");
    // A blank or absent requested model falls back to kAnthropicDefaultModel.
    const std::string model = non_blank(request.model).value_or(std::string(kAnthropicDefaultModel));

    const std::string url = anthropic_base_url() + "/messages";
    // Checked before the key goes into a header, so a URL that fails the check never receives it.
    VENNO_TRY(check_key_destination(url, key));
    auto http = HttpRequest::post(url)
                    .header("x-api-key", *key)
                    .header("anthropic-version", "2023-06-01")
                    .header("anthropic-beta", "server-side-fallback-2026-07-01")
                    .time_limit(kTimeLimit);
    set_json_body(http, anthropic_chat_body(request, messages, attachments, model));
    auto response = http_client().send(http);
    if (!response)
        return fail(exchange_failure(response.error(), "Sin conexión con Anthropic: " + response.error().message));
    // The body is parsed before the status is examined, so a body that is not JSON fails here
    // whatever the status.
    json body = VENNO_TRY(response->json_body());

    if (!response->ok()) {
        std::string message = "error desconocido";
        // The text comes from error.message when that is a string; for example, status 401 gives
        // "Anthropic 401: " followed by that message.
        if (auto e = body.find("error"); body.is_object() && e != body.end() && e->is_object())
            if (auto m = e->find("message"); m != e->end() && m->is_string()) message = m->get<std::string>();
        return fail("Anthropic " + std::to_string(response->status) + ": " + message);
    }
    // A successful body that is not an object is treated as empty, which yields an empty text and
    // the requested model.
    if (!body.is_object()) body = json::object();
    if (auto stop = body.find("stop_reason"); stop != body.end() && *stop == "refusal")
        return fail("El modelo ha rechazado la petición.");
    ChatReply reply;
    if (auto content = body.find("content"); content != body.end()) reply.text = anthropic_reply_text(*content);
    auto named = body.find("model");
    // Prefers the model name the response reports, falling back to the one requested.
    reply.model = named != body.end() && named->is_string() ? named->get<std::string>() : model;
    reply.provider = "anthropic";
    return reply;
}

}  // namespace venno
