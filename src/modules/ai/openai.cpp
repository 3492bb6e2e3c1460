/*
 * Builds and sends OpenAI-style chat completion requests and turns the replies into text or error
 * messages. This covers the openai setting, custom compatible servers and every predefined
 * provider row. openai_chat picks the base, key and model, builds messages with
 * build_chat_messages and sends them through provider_send. For predefined rows it retries with a
 * freshly picked model when the reply says the model is missing. provider_error_detail and
 * provider_status_hint also serve model listing and probing.
 */
#include "modules/ai/openai.h"

#include <fmt/format.h>

#include "modules/ai/key_safety.h"
#include "modules/ai/model_choice.h"
#include "modules/ai/provider_http.h"
#include "modules/ai/providers.h"
#include "modules/ai/text.h"

namespace venno {
namespace {

constexpr std::size_t kDetailChars = 300;

// Reads only the first choice. Content may be a string or an array of parts whose text is joined
// with no separator. Blank text falls back to reasoning_content, then reasoning; with neither, it
// is cleared, so whitespace-only text comes back empty.
std::string reply_text(const json& body) {
    const json* choices = json_member(body, "choices");
    if (choices == nullptr || !choices->is_array() || choices->empty()) return {};
    const json* message = json_member((*choices)[0], "message");
    if (message == nullptr) return {};
    std::string text;
    if (const json* content = json_member(*message, "content")) {
        if (content->is_string()) {
            text = content->get<std::string>();
        } else if (content->is_array()) {
            for (const auto& part : *content)
                if (const auto* t = json_text_member(part, "text")) text += *t;
        }
    }
    if (is_blank(text)) {
        if (const auto* r = json_text_member(*message, "reasoning_content"))
            text = *r;
        else if (const auto* r2 = json_text_member(*message, "reasoning"))
            text = *r2;
        else
            text.clear();
    }
    return text;
}

}  // namespace

json build_chat_messages(const ChatRequest& request, const std::vector<ChatMessage>& messages,
                         const std::vector<Attachment>& attachments, MessageForm form) {
    json out = json::array();
    // The system message is added only when non-empty; a whitespace-only one is still sent.
    if (request.system && !request.system->empty()) out.push_back({{"role", "system"}, {"content", *request.system}});
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const auto& m = messages[i];
        // Attachments go only onto the last message, and only when it is a user message; otherwise
        // they are not sent.
        const bool carries = i + 1 == messages.size() && m.role == "user" && !attachments.empty();
        if (!carries) {
            out.push_back({{"role", m.role}, {"content", m.content}});
            continue;
        }
        std::string text;
        bool first = true;
        std::vector<const ImageFile*> images;
        for (const auto& a : attachments) {
            if (const auto* image = std::get_if<ImageFile>(&a)) {
                images.push_back(image);
                continue;
            }
            if (!first) text += "\n\n";
            text += attachment_as_text(a);
            first = false;
        }
        // Text attachments are separated by blank lines, and the message follows after one more:
        // two files A and B with "hi" give "A\n\nB\n\nhi". With only images, the text starts with
        // "\n\n".
        text += "\n\n" + m.content;
        // The Ollama form puts the raw base64 in "images". The OpenAI form sends a plain string
        // without images, or else a parts list with the text first and each image as a data URL.
        if (form == MessageForm::Ollama) {
            json data = json::array();
            for (const auto* image : images) data.push_back(image->data);
            out.push_back({{"role", "user"}, {"content", text}, {"images", data}});
        } else if (images.empty()) {
            out.push_back({{"role", "user"}, {"content", text}});
        } else {
            json parts = json::array({{{"type", "text"}, {"text", text}}});
            for (const auto* image : images)
                parts.push_back({{"type", "image_url"},
                                 {"image_url", {{"url", "data:" + image->mime + ";base64," + image->data}}}});
            out.push_back({{"role", "user"}, {"content", parts}});
        }
    }
    return out;
}

ProviderRequest openai_chat_request(const ProviderAccess& access, std::string_view base_url,
                                    const std::optional<std::string>& key, const json& messages,
                                    std::string_view provider, std::string_view model) {
    ProviderRequest r;
    r.url = std::string(without_trailing_slashes(base_url)) + "/chat/completions";
    r.key = key;
    r.body = {{"model", model}, {"messages", messages}};
    if (provider == "nvidia")
        if (auto row = provider_lookup(provider)) r.poll_key = access.secrets.get(row->secret);
    return r;
}

std::string provider_error_detail(const json& body) {
    const std::string* text = nullptr;
    // error.message is tried first, then top-level string fields error, detail, message and raw.
    // The first string found wins and is cut to 300 characters; with none, the result is "error".
    if (const json* error = json_member(body, "error")) text = json_text_member(*error, "message");
    for (std::string_view key : {"error", "detail", "message", "raw"}) {
        if (text != nullptr) break;
        text = json_text_member(body, key);
    }
    if (text == nullptr) return "error";
    return std::string(utf8_prefix(*text, kDetailChars));
}

// Each hint starts with " → " so it can be appended straight after the detail; other statuses give
// an empty hint.
std::string_view provider_status_hint(std::uint16_t status) {
    if (status == 401 || status == 403)
        return " → La API key guardada no es válida o fue revocada. Pega la clave actual en Ajustes → Venno AI (se "
               "guarda sola al pegarla).";
    if (status == 404)
        return " → Ese modelo ya no existe. Pulsa «Cargar modelos» en Ajustes → Venno AI y elige otro (o déjalo en "
               "Automático).";
    if (status == 429) return " → Límite de peticiones del plan gratuito. Espera un minuto y vuelve a probar.";
    if (status >= 500 && status <= 599)
        return " → El proveedor tiene problemas ahora mismo. Prueba en un rato u otro modelo.";
    return {};
}

Result<ChatReply> openai_chat(const ProviderAccess& access, const ChatRequest& request,
                              const std::vector<ChatMessage>& messages, const std::vector<Attachment>& attachments) {
    const auto row = provider_lookup(request.provider);
    std::string base, model;
    std::optional<std::string> key;
    // For custom servers, a given base must pass url_may_carry_key and a model is required. A
    // missing key is allowed and the request goes without one, but a stored key with control bytes
    // is refused.
    if (!row) {
        if (auto given = non_blank(request.base_url)) {
            if (!url_may_carry_key(*given)) return fail(std::string(kBaseUrlNotSafe));
            base = *given;
        } else {
            base = openai_base_url();
        }
        auto chosen = non_blank(request.model);
        if (!chosen) return fail("Indica el modelo del proveedor compatible con OpenAI");
        model = *chosen;
        key = access.secrets.get("ai.openai");
        if (key && !is_sendable_key(*key)) return fail(std::string(kKeyNotSendable));
    } else {
        key = access.secrets.get(row->secret);
        if (!key) return fail("Falta la API key de " + request.provider + ". Configúrala en Ajustes → Venno AI.");
        if (!is_sendable_key(*key)) return fail(std::string(kKeyNotSendable));
        auto chosen = non_blank(request.model);
        // Predefined rows use an explicit model or else auto_pick_model. The base is always the
        // row's, and the request's base_url is ignored.
        model = chosen ? *chosen : auto_pick_model(*row, *key);
        base = row->base_url;
    }

    const json wire_messages = build_chat_messages(request, messages, attachments, MessageForm::OpenAi);
    ProviderReply reply = VENNO_TRY(
        provider_send(openai_chat_request(access, base, key, wire_messages, request.provider, model), access.clock));

    std::optional<std::string> notice;
    if (row) {
        // Up to three resends. Each round marks the failing model, rereads the key and picks
        // again, stopping when the key is gone or the pick repeats or is marked. The notice names
        // the last pair: if A fails and B then fails, it names B and C.
        for (int retries = 0; retries <= 2 && is_model_not_found(reply.status, reply.body); ++retries) {
            mark_model_unavailable(row->id, model);
            auto fresh_key = access.secrets.get(row->secret);
            if (!fresh_key) break;
            // The mark just made dropped the cached choice, so this pick fetches a fresh list.
            std::string next = auto_pick_model(*row, *fresh_key);
            if (next == model || is_model_unavailable(row->id, next)) break;
            reply = VENNO_TRY(provider_send(openai_chat_request(access, base, fresh_key, wire_messages, row->id, next),
                                            access.clock));
            notice = fmt::format(
                "El modelo «{}» no está disponible para tu cuenta; he respondido con «{}». Cámbialo en Ajustes → "
                "Venno AI (botón «Comprobar»).",
                model, next);
            model = std::move(next);
        }
    }

    // A 2xx reply with no text is an error naming the model. A non-2xx reply gives status, detail
    // and hint.
    if (reply.status >= 200 && reply.status <= 299) {
        std::string text = reply_text(reply.body);
        if (text.empty())
            return fail(
                fmt::format("El modelo {} no devolvió texto. Prueba otro modelo en Ajustes → Venno AI.", model));
        return ChatReply{std::move(text), model, request.provider, notice};
    }
    return fail(fmt::format("Proveedor {}: {}{}", reply.status, provider_error_detail(reply.body),
                            provider_status_hint(reply.status)));
}

}  // namespace venno
