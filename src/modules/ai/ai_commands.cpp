/*
 * Exposes the assistant's operations as named commands, each run asynchronously. Every body reads
 * its arguments from the call, runs the chat, translation, model-listing, probing or attachment
 * routine, and turns the result into JSON. A bad or missing argument and a failing routine both
 * come back through VENNO_TRY unchanged.
 */
#include "modules/ai/ai_commands.h"

#include "modules/ai/attachments.h"
#include "modules/ai/chat.h"
#include "modules/ai/models.h"
#include "modules/ai/translate.h"

namespace venno {
namespace {

Result<json> ai_chat_body(const ProviderAccess& access, const CommandCall& call) {
    auto request = VENNO_TRY(call.args.record("request", read_chat_request));
    return to_json(VENNO_TRY(ai_chat_dispatch(access, request)));
}

Result<json> translate_body(const ProviderAccess& access, const CommandCall& call) {
    auto request = VENNO_TRY(call.args.record("request", read_translate_request));
    return to_json(VENNO_TRY(translate_text(access, request)));
}

Result<json> ai_models_body(const ProviderAccess& access, const CommandCall& call) {
    auto provider = VENNO_TRY(call.args.text("provider"));
    // baseUrl is read with opt_text, so the call may leave it out.
    auto base_url = VENNO_TRY(call.args.opt_text("baseUrl"));
    return json(VENNO_TRY(list_models(access, provider, base_url)));
}

Result<json> ai_probe_models_body(const ProviderAccess& access, const CommandCall& call) {
    auto provider = VENNO_TRY(call.args.text("provider"));
    auto models = VENNO_TRY(call.args.texts("models"));
    json out = json::array();
    // One JSON entry per probe result, in the order probe_models returns them.
    for (const auto& r : VENNO_TRY(probe_models(access, provider, models))) out.push_back(to_json(r));
    return out;
}

Result<json> ai_attachment_preview_body(const CommandCall& call) {
    auto path = VENNO_TRY(call.args.text("path"));
    return attachment_preview(VENNO_TRY(read_attachment(path)));
}

}  // namespace

// access_ is built once from the secrets and clock and is shared by every bound command.
AiService::AiService(Secrets& secrets, PollClock clock) : access_{secrets, std::move(clock)} {}

// The preview reads and encodes up to 20 MiB, so it runs off the main thread.
std::vector<CommandEntry> AiService::commands() {
    // bound captures this, so the returned entries call into this service and must not run after
    // it is gone. The preview body needs no access and is listed without it.
    const auto bound = [this](Result<json> (*body)(const ProviderAccess&, const CommandCall&)) {
        return [this, body](const CommandCall& call) { return body(access_, call); };
    };
    return {
        {"ai_chat", CommandMode::Async, bound(ai_chat_body)},
        {"translate", CommandMode::Async, bound(translate_body)},
        {"ai_models", CommandMode::Async, bound(ai_models_body)},
        {"ai_probe_models", CommandMode::Async, bound(ai_probe_models_body)},
        {"ai_attachment_preview", CommandMode::Async, ai_attachment_preview_body},
    };
}

}  // namespace venno
