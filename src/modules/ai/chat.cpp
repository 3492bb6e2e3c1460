/*
 * Reads a chat call's JSON into a ChatRequest, trims the conversation to what is sent, loads the
 * attachments and hands everything to one provider client chosen by name. read_chat_request
 * validates the fields, failing on the first bad one through VENNO_TRY. ai_chat_dispatch then runs
 * conversation_to_send, then read_attachments, then the client. An empty conversation stops the
 * call before any file or network work.
 */
#include "modules/ai/chat.h"

#include <span>

#include "kernel/args.h"
#include "modules/ai/anthropic.h"
#include "modules/ai/ollama.h"
#include "modules/ai/openai.h"
#include "modules/ai/providers.h"
#include "modules/ai/text.h"

namespace venno {
namespace {

// Each message must be an object with text fields role and content; the first failing field ends
// the read.
Result<ChatMessage> read_chat_message(const json& value) {
    auto fields = VENNO_TRY(Fields::of(value));
    ChatMessage m;
    m.role = VENNO_TRY(fields.required("role", read_text));
    m.content = VENNO_TRY(fields.required("content", read_text));
    return m;
}

Result<std::vector<ChatMessage>> read_chat_messages(const json& value) {
    if (!value.is_array()) return fail("invalid type: " + describe_json_value(value) + ", expected a sequence");
    std::vector<ChatMessage> out;
    out.reserve(value.size());
    // One bad entry fails the whole list; no partial list is returned.
    for (const auto& item : value) out.push_back(VENNO_TRY(read_chat_message(item)));
    return out;
}

}  // namespace

Result<ChatRequest> read_chat_request(const json& value) {
    auto fields = VENNO_TRY(Fields::of(value));
    ChatRequest r;
    r.provider = VENNO_TRY(fields.required("provider", read_text));
    r.model = VENNO_TRY(fields.maybe("model", read_text));
    r.base_url = VENNO_TRY(fields.maybe("baseUrl", read_text));
    r.system = VENNO_TRY(fields.maybe("system", read_text));
    r.messages = VENNO_TRY(fields.required("messages", read_chat_messages));
    r.effort = VENNO_TRY(fields.maybe("effort", read_text));
    // An absent attachments field becomes an empty list rather than an error.
    r.attachments = VENNO_TRY(fields.optional("attachments", read_texts, std::vector<std::string>{}));
    return r;
}

json to_json(const ChatReply& reply) {
    json out = {{"text", reply.text}, {"model", reply.model}, {"provider", reply.provider}};
    // The notice is written only when present, so the key is absent rather than null.
    if (reply.notice) out["notice"] = *reply.notice;
    return out;
}

bool is_chat_message_kept(const ChatMessage& message) {
    return (message.role == "user" || message.role == "assistant") && !is_blank(message.content);
}

std::vector<ChatMessage> conversation_to_send(const std::vector<ChatMessage>& messages) {
    std::vector<ChatMessage> kept;
    for (const auto& m : messages)
        if (is_chat_message_kept(m)) kept.push_back({m.role, std::string(utf8_prefix(m.content, kMaxMessageChars))});
    // Only the last kMaxMessages are kept. For example, 35 kept messages lose their first 5.
    if (kept.size() > kMaxMessages) kept.erase(kept.begin(), kept.end() - kMaxMessages);
    auto first_user = std::ranges::find_if(kept, [](const ChatMessage& m) { return m.role == "user"; });
    // Leading assistant messages are dropped so the conversation starts with a user turn.
    // [assistant, user, assistant] becomes [user, assistant]. With no user message, find_if
    // returns end and everything is erased, leaving the list empty.
    kept.erase(kept.begin(), first_user);
    return kept;
}

std::optional<std::string> non_blank(const std::optional<std::string>& value) {
    if (!value || is_blank(*value)) return std::nullopt;
    // The value is returned as given, not trimmed.
    return value;
}

Result<ChatReply> ai_chat_dispatch(const ProviderAccess& access, const ChatRequest& request) {
    auto messages = conversation_to_send(request.messages);
    if (messages.empty()) return fail("Mensaje vacío");

    std::vector<Attachment> attachments;
    if (!request.attachments.empty()) {
        std::span<const std::string> paths(request.attachments);
        // Only the first kMaxAttachments paths are read, and any extra ones are ignored. One
        // failing attachment fails the whole call.
        attachments = VENNO_TRY(read_attachments(paths.first(std::min(paths.size(), kMaxAttachments))));
    }

    const std::string& provider = request.provider;
    // provider_lookup is tested before the other names, so any row of the provider table takes the
    // OpenAI-compatible path.
    if (provider == "openai" || provider_lookup(provider)) return openai_chat(access, request, messages, attachments);
    if (provider == "ollama") return ollama_chat(request, messages, attachments);
    if (provider == "anthropic") return anthropic_chat(access, request, messages, attachments);
    // An empty or "none" provider gets the setup message instead of the unsupported one.
    if (provider.empty() || provider == "none")
        return fail("Venno AI no está configurada: elige un proveedor en Ajustes → Venno AI.");
    return fail("Proveedor no soportado");
}

}  // namespace venno
