/*
 * Holds the seven predefined OpenAI-compatible providers and the base addresses of the other
 * outside services. Each address is built from a built-in origin, or the one an environment
 * variable gives in its place, followed by a fixed path. A lookup copies a table entry into an
 * owned row with its address resolved.
 */
#include "modules/ai/providers.h"

#include <array>

#include "kernel/http.h"

namespace venno {
namespace {

// The order here is the order ai_providers exposes. Ids must stay distinct, since a lookup returns
// the first match.
constexpr std::array<AiProvider, 7> kProviders{{
    {"nvidia", "https://integrate.api.nvidia.com", "/v1", "VENNO_NVIDIA_URL", "ai.nvidia",
     "nvidia/nemotron-3.5-super-vl-120b-a12b"},
    {"groq", "https://api.groq.com", "/openai/v1", "VENNO_GROQ_URL", "ai.groq", "llama-3.3-70b-versatile"},
    {"gemini", "https://generativelanguage.googleapis.com", "/v1beta/openai", "VENNO_GEMINI_URL", "ai.gemini",
     "gemini-2.5-flash"},
    {"openrouter", "https://openrouter.ai", "/api/v1", "VENNO_OPENROUTER_URL", "ai.openrouter",
     "google/gemma-4-31b-it:free"},
    {"cerebras", "https://api.cerebras.ai", "/v1", "VENNO_CEREBRAS_URL", "ai.cerebras", "llama-3.3-70b"},
    {"mistral", "https://api.mistral.ai", "/v1", "VENNO_MISTRAL_URL", "ai.mistral", "mistral-small-latest"},
    {"github", "https://models.github.ai", "/inference", "VENNO_GITHUB_URL", "ai.github", "openai/gpt-4.1-mini"},
}};

std::string resolve(const char* env, std::string_view origin, std::string_view path) {
    return service_url(env, origin) + std::string(path);
}

}  // namespace

std::span<const AiProvider> ai_providers() { return kProviders; }

std::optional<ProviderRow> provider_lookup(std::string_view id) {
    // env.data() is passed as a C string, which holds because every env view in the table points
    // at a NUL-terminated string literal.
    for (const auto& p : kProviders)
        if (p.id == id)
            return ProviderRow{std::string(p.id), resolve(p.env.data(), p.origin, p.path), std::string(p.secret),
                               std::string(p.default_model)};
    return std::nullopt;
}

std::string openai_base_url() { return resolve("VENNO_OPENAI_URL", "https://api.openai.com", "/v1"); }
std::string anthropic_base_url() { return resolve("VENNO_ANTHROPIC_URL", "https://api.anthropic.com", "/v1"); }
std::string nvidia_status_url() {
    return resolve("VENNO_NVCF_URL", "https://api.nvcf.nvidia.com", "/v2/nvcf/pexec/status/");
}
// Ollama gets no path appended: its address is the bare origin.
std::string ollama_default_url() { return service_url("VENNO_OLLAMA_URL", "http://127.0.0.1:11434"); }
std::string mymemory_url() { return resolve("VENNO_MYMEMORY_URL", "https://api.mymemory.translated.net", "/get"); }

}  // namespace venno
