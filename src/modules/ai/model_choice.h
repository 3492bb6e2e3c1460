#pragma once
// Automatic model choice for the predefined providers, and the process-wide
// memory of models a provider said it does not have. Both live as long as
// the process and are never written to disk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/json.h"
#include "modules/ai/providers.h"

namespace venno {

// A chat model for the provider: a cached choice, else one picked from its
// model list (the default model when the list says nothing better). Never fails.
std::string auto_pick_model(const ProviderRow& row, std::string_view key);

// The "id" of one model-list entry without any leading "models/".
std::optional<std::string> model_id_from_entry(const json& entry);
// The ids of a list body: its "data" array, or the body when it is an array.
std::vector<std::string> model_ids_from_list(const json& body);

// Not an embedding, speech, image... model, and not known to be unavailable.
bool is_usable_chat_model(std::string_view provider, std::string_view model);

// The reply says the model does not exist (404, or 400 naming the model).
bool is_model_not_found(std::uint16_t status, const json& body);

void mark_model_unavailable(std::string_view provider, std::string_view model);
bool is_model_unavailable(std::string_view provider, std::string_view model);

// Forgets every mark and cached choice, as a new process would start.
void forget_model_choices();

}  // namespace venno
