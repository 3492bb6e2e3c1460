#pragma once
// The outside services the assistant talks to. Every address is a built-in
// origin that an environment variable (VENNO_<SERVICE>_URL) may replace, so
// tests point each client at a fake server on 127.0.0.1; paths stay fixed.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace venno {

// One predefined OpenAI-compatible provider.
struct AiProvider {
    std::string_view id;
    std::string_view origin;  // scheme and host
    std::string_view path;    // path of the base address
    std::string_view env;     // variable that replaces the origin
    std::string_view secret;  // secret-store name of its API key
    std::string_view default_model;
};

// The seven predefined providers, in their fixed order.
std::span<const AiProvider> ai_providers();

// What a lookup answers: the base address resolved against the environment.
struct ProviderRow {
    std::string id;
    std::string base_url;
    std::string secret;
    std::string default_model;
};

// Exact, case-sensitive match against the predefined ids.
std::optional<ProviderRow> provider_lookup(std::string_view id);

// Base addresses of the services outside the table.
std::string openai_base_url();     // custom provider without its own address (".../v1")
std::string anthropic_base_url();  // ".../v1"
std::string nvidia_status_url();   // ".../v2/nvcf/pexec/status/"
std::string ollama_default_url();  // a local Ollama server
std::string mymemory_url();        // ".../get"

}  // namespace venno
