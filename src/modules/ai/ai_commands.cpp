#include "modules/ai/ai_commands.h"

#include "modules/ai/attachments.h"
#include "modules/ai/chat.h"
#include "modules/ai/models.h"
#include "modules/ai/translate.h"
#include "modules/secrets.h"

namespace venno {
namespace {

Result<json> ai_chat_body(const CommandCall& call) {
    auto request = VENNO_TRY(call.args.record("request", read_chat_request));
    return to_json(VENNO_TRY(ai_chat_dispatch(request)));
}

Result<json> translate_body(const CommandCall& call) {
    auto request = VENNO_TRY(call.args.record("request", read_translate_request));
    return to_json(VENNO_TRY(translate_text(request)));
}

Result<json> ai_models_body(const CommandCall& call) {
    auto provider = VENNO_TRY(call.args.text("provider"));
    auto base_url = VENNO_TRY(call.args.opt_text("baseUrl"));
    return json(VENNO_TRY(list_models(provider, base_url)));
}

Result<json> ai_probe_models_body(const CommandCall& call) {
    auto provider = VENNO_TRY(call.args.text("provider"));
    auto models = VENNO_TRY(call.args.texts("models"));
    json out = json::array();
    for (const auto& r : VENNO_TRY(probe_models(provider, models))) out.push_back(to_json(r));
    return out;
}

Result<json> ai_attachment_preview_body(const CommandCall& call) {
    auto path = VENNO_TRY(call.args.text("path"));
    return attachment_preview(VENNO_TRY(read_attachment(path)));
}

Result<json> secret_set_body(const CommandCall& call) {
    auto name = VENNO_TRY(call.args.text("name"));
    auto value = VENNO_TRY(call.args.text("value"));
    VENNO_TRY(secret_set(name, value));
    return json(nullptr);
}

Result<json> secret_has_body(const CommandCall& call) {
    auto name = VENNO_TRY(call.args.text("name"));
    return json(secret_has(name));
}

Result<json> secret_delete_body(const CommandCall& call) {
    auto name = VENNO_TRY(call.args.text("name"));
    VENNO_TRY(secret_delete(name));
    return json(nullptr);
}

// The preview reads and encodes up to 20 MiB, so it runs off the main thread.
const CommandEntry kCommands[] = {
    {"ai_chat", CommandMode::Async, ai_chat_body},
    {"translate", CommandMode::Async, translate_body},
    {"ai_models", CommandMode::Async, ai_models_body},
    {"ai_probe_models", CommandMode::Async, ai_probe_models_body},
    {"ai_attachment_preview", CommandMode::Async, ai_attachment_preview_body},
    // The keyring may wait on a person (a password prompt): never on the main loop.
    {"secret_set", CommandMode::Async, secret_set_body},
    {"secret_has", CommandMode::Async, secret_has_body},
    {"secret_delete", CommandMode::Async, secret_delete_body},
};

}  // namespace

std::span<const CommandEntry> ai_commands() { return kCommands; }

}  // namespace venno
