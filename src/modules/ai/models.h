#pragma once
// Model listing and probing for the AI settings: which models a provider
// offers, and which of them answer for the user's key.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel/json.h"
#include "kernel/result.h"
#include "modules/ai/provider_access.h"

namespace venno {

struct ProbeResult {
    std::string model;
    bool ok = false;
    std::uint64_t ms = 0;
    std::optional<std::string> error;
};
json to_json(const ProbeResult& result);

inline constexpr std::size_t kMaxListedModels = 400;
inline constexpr std::size_t kMaxProbedModels = 40;
inline constexpr std::size_t kProbesAtOnce = 6;

Result<std::vector<std::string>> list_models(const ProviderAccess& access, const std::string& provider,
                                             const std::optional<std::string>& base_url);
Result<std::vector<ProbeResult>> probe_models(const ProviderAccess& access, const std::string& provider,
                                              const std::vector<std::string>& models);

// One probe's time limit (30 s); tests shorten it instead of waiting.
void set_probe_time_limit(std::chrono::milliseconds limit);

}  // namespace venno
