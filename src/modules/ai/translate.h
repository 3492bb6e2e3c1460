#pragma once
// Translation for the translator panel: through the configured assistant,
// asked for a JSON answer, or through the public MyMemory service in pieces.
#include <optional>
#include <string>

#include "kernel/json.h"
#include "kernel/result.h"
#include "modules/ai/provider_access.h"

namespace venno {

struct TranslateRequest {
    std::string text;
    std::string from;
    std::string to;
    std::string provider;  // "ai", anything else is MyMemory
    std::optional<std::string> ai_provider;
    std::optional<std::string> ai_model;
    std::optional<std::string> ai_base_url;
};

struct TranslateResult {
    std::string text;
    std::optional<std::string> detected;
    std::string provider;
};

Result<TranslateRequest> read_translate_request(const json& value);
json to_json(const TranslateResult& result);

inline constexpr std::size_t kMaxTranslateChars = 4000;
inline constexpr std::size_t kMyMemoryPieceChars = 480;

Result<TranslateResult> translate_text(const ProviderAccess& access, const TranslateRequest& request);

// The instruction that asks the assistant for {"detected", "text"}.
std::string translator_instruction(std::string_view to);
// The assistant's reply turned into a result (fences and all).
TranslateResult translation_from_reply(const std::string& reply_text, std::string_view provider);

}  // namespace venno
