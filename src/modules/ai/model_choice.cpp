/*
 * Picks a chat model for a predefined provider row and remembers, for the process's life, which
 * (provider, model) pairs were reported missing. auto_pick_model returns a cached choice, or else
 * fetches the row's /models list, filters it with is_usable_chat_model, ranks it by the
 * per-provider preference table and caches the pick. mark_model_unavailable records a pair and
 * drops that provider's cached choice, so the next auto_pick_model picks again without it.
 * forget_model_choices clears both lists. The two locks are taken one at a time.
 */
#include "modules/ai/model_choice.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "kernel/ascii.h"
#include "kernel/guarded.h"
#include "kernel/http.h"
#include "modules/ai/key_safety.h"
#include "modules/ai/openai.h"
#include "modules/ai/text.h"

namespace venno {
namespace {

// Substrings matched against the lowercased id; any match rules the model out as non-chat.
constexpr std::array<std::string_view, 17> kNonChatFragments{
    "embed",     "guard",      "safety", "whisper",        "tts",         "audio",     "rerank",    "clip", "detector",
    "retriever", "moderation", "image",  "vision-preview", "calibration", "translate", "starcoder", "code"};

// For one provider id, fragments are tried in order; fragment order is the priority.
struct Preference {
    std::string_view provider;
    std::vector<std::string_view> fragments;
};

const std::vector<Preference>& preferences() {
    static const std::vector<Preference> table{
        {"groq", {"llama-3.3-70b", "llama-4", "gpt-oss", "qwen", "llama"}},
        {"nvidia", {"nemotron-3.5-super", "gemma-4", "mistral-large", "gpt-oss"}},
        {"gemini", {"gemini-2.5-flash", "gemini-3", "gemini-2", "flash"}},
        {"github", {"gpt-4.1-mini", "gpt-4o-mini", "gpt", "llama"}},
        {"mistral", {"mistral-small-latest", "mistral-medium", "small", "latest"}},
        {"cerebras", {"llama-3.3", "llama", "qwen", "gpt-oss"}},
        {"openrouter", {":free"}},
    };
    return table;
}

// Each list has its own lock, never held across a request nor with the other.
using Unavailable = Guarded<std::set<std::pair<std::string, std::string>, std::less<>>>;
using AutoCache = Guarded<std::map<std::string, std::string, std::less<>>>;

Unavailable& unavailable() {
    static Unavailable u;
    return u;
}
AutoCache& auto_cache() {
    static AutoCache c;
    return c;
}

// Any failure gives an empty list, which pick turns into the default model. The failures are an
// unsafe URL, a key with control bytes, a transport error or a body that is not JSON.
std::vector<std::string> fetch_model_ids(const ProviderRow& row, std::string_view key) {
    const std::string url = std::string(without_trailing_slashes(row.base_url)) + "/models";
    if (!url_may_carry_key(url) || !is_sendable_key(key)) return {};
    auto reply = http_client().send(HttpRequest::get(url).bearer(key));
    if (!reply) return {};
    auto body = reply->json_body();
    if (!body) return {};
    return model_ids_from_list(*body);
}

// The default model wins when it is listed and not marked. Otherwise preference fragments are
// tried, then the first usable id. With nothing usable, the default is returned even if marked.
// Example: for ids [a-embed, b-llama, c-qwen], fragments ["qwen", "llama"] and an unlisted
// default, usable is [b-llama, c-qwen], and "qwen" is tried first, giving c-qwen.
std::string pick(const ProviderRow& row, const std::vector<std::string>& ids) {
    if (ids.empty()) return row.default_model;
    if (std::ranges::find(ids, row.default_model) != ids.end() && !is_model_unavailable(row.id, row.default_model))
        return row.default_model;
    std::vector<const std::string*> usable;
    for (const auto& id : ids)
        if (is_usable_chat_model(row.id, id)) usable.push_back(&id);
    for (const auto& pref : preferences()) {
        if (pref.provider != row.id) continue;
        for (auto fragment : pref.fragments)
            for (const auto* id : usable)
                if (id->find(fragment) != std::string::npos) return *id;
    }
    return usable.empty() ? row.default_model : *usable.front();
}

}  // namespace

std::string auto_pick_model(const ProviderRow& row, std::string_view key) {
    // The lock is released before fetching, so two callers may both fetch; the later
    // insert_or_assign wins.
    auto cached = auto_cache().with_locked([&](const auto& choice) -> std::optional<std::string> {
        if (auto it = choice.find(row.id); it != choice.end()) return it->second;
        return std::nullopt;
    });
    if (cached) return *cached;
    std::string model = pick(row, fetch_model_ids(row, key));
    // The default chosen after a failed fetch is cached too, so the fetch is not tried again until
    // a mark or a forget clears the entry.
    auto_cache().with_locked([&](auto& choice) { choice.insert_or_assign(row.id, model); });
    return model;
}

std::optional<std::string> model_id_from_entry(const json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto it = entry.find("id");
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    std::string_view id = it->get_ref<const std::string&>();
    while (id.starts_with("models/")) id.remove_prefix(7);
    return std::string(id);
}

std::vector<std::string> model_ids_from_list(const json& body) {
    const json* list = nullptr;
    // An object without a "data" array, or any other JSON type, yields no ids.
    if (body.is_object()) {
        if (auto it = body.find("data"); it != body.end() && it->is_array()) list = &*it;
    } else if (body.is_array()) {
        list = &body;
    }
    std::vector<std::string> ids;
    if (list == nullptr) return ids;
    for (const auto& entry : *list)
        if (auto id = model_id_from_entry(entry)) ids.push_back(std::move(*id));
    return ids;
}

bool is_usable_chat_model(std::string_view provider, std::string_view model) {
    // Fragments are checked on the lowercased id, but unavailability is looked up with the id as
    // given.
    const std::string lowered = ascii_lower(model);
    for (auto fragment : kNonChatFragments)
        if (lowered.find(fragment) != std::string::npos) return false;
    return !is_model_unavailable(provider, model);
}

// A 404 alone is enough. A 400 needs the detail to mention "model" plus one of the phrases. Any
// other status is never a missing model.
bool is_model_not_found(std::uint16_t status, const json& body) {
    if (status == 404) return true;
    if (status != 400) return false;
    const std::string detail = ascii_lower(provider_error_detail(body));
    if (detail.find("model") == std::string::npos) return false;
    for (std::string_view phrase : {"not found", "does not exist", "not available", "unknown"})
        if (detail.find(phrase) != std::string::npos) return true;
    return false;
}

void mark_model_unavailable(std::string_view provider, std::string_view model) {
    unavailable().with_locked([&](auto& pairs) { pairs.emplace(std::string(provider), std::string(model)); });
    auto_cache().with_locked([&](auto& choice) {
        // Dropping the cached choice forces a fresh pick that now skips the marked model.
        if (auto it = choice.find(provider); it != choice.end()) choice.erase(it);
    });
}

bool is_model_unavailable(std::string_view provider, std::string_view model) {
    return unavailable().with_locked(
        [&](const auto& pairs) { return pairs.contains(std::pair<std::string, std::string>(provider, model)); });
}

void forget_model_choices() {
    unavailable().with_locked([](auto& pairs) { pairs.clear(); });
    auto_cache().with_locked([](auto& choice) { choice.clear(); });
}

}  // namespace venno
