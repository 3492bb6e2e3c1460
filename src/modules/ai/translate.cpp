/*
 * Translates text either through a chat provider asked to answer in JSON, or through MyMemory in
 * pieces, and converts requests and results to and from JSON. translate_text trims and caps the
 * text, then picks the path by the request's provider field. The AI path builds a ChatRequest for
 * ai_chat_dispatch and reads the answer back with translation_from_reply. The MyMemory path sends
 * one GET per piece and joins the translated pieces.
 */
#include "modules/ai/translate.h"

#include "kernel/http.h"
#include "kernel/args.h"
#include "modules/ai/chat.h"
#include "modules/ai/provider_http.h"
#include "modules/ai/providers.h"
#include "modules/ai/text.h"

namespace venno {
namespace {

// Leading "```json" or "```" fences and trailing "```" fences are removed, so
// "```json\n{...}\n```" becomes "{...}" after the final trim.
std::string_view strip_fences(std::string_view text) {
    text = trim_unicode(text);
    while (text.starts_with("```json")) text.remove_prefix(7);
    while (text.starts_with("```")) text.remove_prefix(3);
    while (text.ends_with("```")) text.remove_suffix(3);
    return trim_unicode(text);
}

// MyMemory says how a piece went in its own "responseStatus"; only an integer
// counts (a text or a fraction is not looked at), and the HTTP status never.
bool service_refused(const json& body) {
    const json* status = json_member(body, "responseStatus");
    if (status == nullptr) return false;
    // The JSON library keeps unsigned and signed integers apart, so both are checked. Any integer
    // other than 200 counts as a refusal.
    if (status->is_number_unsigned()) return status->get<std::uint64_t>() != 200;
    return status->is_number_integer() && status->get<std::int64_t>() != 200;
}

std::string service_failure(const json& body) {
    const auto* details = json_text_member(body, "responseDetails");
    return "MyMemory: " + (details != nullptr ? *details : std::string("error"));
}

// responseData.detectedLanguage is preferred. Otherwise the first match's source is cut at its
// first '-', so "en-GB" gives "en", and a source with no '-' is kept whole.
std::optional<std::string> detected_language(const json& body) {
    if (const json* data = json_member(body, "responseData"))
        if (const auto* lang = json_text_member(*data, "detectedLanguage")) return *lang;
    if (!body.is_object()) return std::nullopt;
    auto matches = body.find("matches");
    if (matches == body.end() || !matches->is_array() || matches->empty()) return std::nullopt;
    if (const auto* source = json_text_member((*matches)[0], "source")) return source->substr(0, source->find('-'));
    return std::nullopt;
}

Result<TranslateResult> through_mymemory(const std::string& text, const TranslateRequest& request) {
    // "auto" becomes MyMemory's "Autodetect", so from "auto" to "es" gives "Autodetect|es".
    const std::string pair = (request.from == "auto" ? std::string("Autodetect") : request.from) + "|" + request.to;
    const std::string url = mymemory_url();
    TranslateResult result{.text = {}, .detected = std::nullopt, .provider = "MyMemory"};
    std::string_view rest = text;
    // Each piece is at most kMyMemoryPieceChars characters, cut on character boundaries, so 4000
    // characters take 9 requests (8 of 480 and one of 160). A failed piece fails the whole
    // translation, and pieces already translated are discarded.
    while (!rest.empty()) {
        std::string_view piece = utf8_prefix(rest, kMyMemoryPieceChars);
        rest.remove_prefix(piece.size());
        auto response =
            http_client().send(HttpRequest::get(url).param("q", std::string(piece)).param("langpair", pair));
        if (!response)
            return fail(exchange_failure(response.error(), "Sin conexión con MyMemory: " + response.error().message));
        json body = VENNO_TRY(response->json_body());
        if (service_refused(body)) return fail(service_failure(body));
        if (const json* data = json_member(body, "responseData"))
            if (const auto* translated = json_text_member(*data, "translatedText")) result.text += *translated;
        // The first piece that reports a language decides the detected language.
        if (!result.detected) result.detected = detected_language(body);
    }
    return result;
}

}  // namespace

// text, from, to and provider must be present. The three ai fields may be absent.
Result<TranslateRequest> read_translate_request(const json& value) {
    auto fields = VENNO_TRY(Fields::of(value));
    TranslateRequest r;
    r.text = VENNO_TRY(fields.required("text", read_text));
    r.from = VENNO_TRY(fields.required("from", read_text));
    r.to = VENNO_TRY(fields.required("to", read_text));
    r.provider = VENNO_TRY(fields.required("provider", read_text));
    r.ai_provider = VENNO_TRY(fields.maybe("aiProvider", read_text));
    r.ai_model = VENNO_TRY(fields.maybe("aiModel", read_text));
    r.ai_base_url = VENNO_TRY(fields.maybe("aiBaseUrl", read_text));
    return r;
}

json to_json(const TranslateResult& result) {
    return {{"text", result.text},
            {"detected", result.detected ? json(*result.detected) : json(nullptr)},
            {"provider", result.provider}};
}

std::string translator_instruction(std::string_view to) {
    return "Eres un traductor. Detecta el idioma del texto y tradúcelo a " + std::string(to) +
           ". Responde SOLO en JSON: {\"detected\":\"<código ISO 639-1>\",\"text\":\"<traducción>\"}";
}

TranslateResult translation_from_reply(const std::string& reply_text, std::string_view provider) {
    // When the stripped reply is not JSON, the whole unstripped reply becomes the text. JSON
    // without a text "text" member also falls back to the raw reply, and detected is set only from
    // a text "detected" member.
    json parsed = parse_outside_json_or_discarded(strip_fences(reply_text));
    if (parsed.is_discarded()) parsed = json{{"text", reply_text}};
    TranslateResult result;
    const auto* text = json_text_member(parsed, "text");
    result.text = text != nullptr ? *text : reply_text;
    if (const auto* detected = json_text_member(parsed, "detected")) result.detected = *detected;
    result.provider = "Venno AI · " + std::string(provider);
    return result;
}

Result<TranslateResult> translate_text(const ProviderAccess& access, const TranslateRequest& request) {
    // The text is trimmed first and then cut to kMaxTranslateChars characters. A text that is
    // blank after trimming is refused before any request is made.
    const std::string text(utf8_prefix(trim_unicode(request.text), kMaxTranslateChars));
    if (text.empty()) return fail("Escribe un texto");
    // Any provider value other than "ai" goes to MyMemory.
    if (request.provider != "ai") return through_mymemory(text, request);

    ChatRequest chat;
    chat.provider = request.ai_provider.value_or("");
    chat.model = request.ai_model;
    chat.base_url = request.ai_base_url;
    chat.system = translator_instruction(request.to);
    chat.messages = {ChatMessage{"user", text}};
    chat.effort = "low";
    ChatReply reply = VENNO_TRY(ai_chat_dispatch(access, chat));
    // The provider shown is the one named in the reply, not the one in the request.
    return translation_from_reply(reply.text, reply.provider);
}

}  // namespace venno
