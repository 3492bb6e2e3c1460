/*
 * Lists the models a provider offers and probes chosen ones with a tiny chat request, to see which
 * answer for the stored key. list_models chooses the base URL and key per provider, checks the
 * destination, fetches /models, and returns sorted ids capped at kMaxListedModels. The local
 * server uses /api/tags and no key. probe_models runs probe_model on run_blocking threads in
 * groups of kProbesAtOnce. A probe whose reply means model-not-found marks that model unavailable,
 * which automatic model choice later skips. g_probe_limit_ms is shared by every probe.
 */
#include "modules/ai/models.h"

#include <algorithm>
#include <atomic>
#include <future>

#include "kernel/http.h"
#include "kernel/threads.h"
#include "modules/ai/model_choice.h"
#include "modules/ai/openai.h"
#include "modules/ai/provider_http.h"
#include "modules/ai/providers.h"
#include "modules/ai/key_safety.h"
#include "modules/ai/text.h"

namespace venno {
namespace {

// Milliseconds. It is atomic because set_probe_time_limit may write it while worker threads read
// it.
std::atomic<std::int64_t> g_probe_limit_ms{30000};

constexpr std::string_view kNoKey = "Guarda primero la API key de este proveedor";

// A transport failure or a body that is not JSON fails the call. A JSON body of another shape
// gives an empty list, and entries without a string name are skipped.
Result<std::vector<std::string>> ollama_models(std::string_view base) {
    auto response = http_client().send(HttpRequest::get(std::string(without_trailing_slashes(base)) + "/api/tags"));
    if (!response) return fail(exchange_failure(response.error(), "Ollama no responde"));
    json body = VENNO_TRY(response->json_body());
    std::vector<std::string> names;
    if (!body.is_object()) return names;
    auto list = body.find("models");
    if (list == body.end() || !list->is_array()) return names;
    for (const auto& entry : *list)
        if (entry.is_object())
            if (auto name = entry.find("name"); name != entry.end() && name->is_string())
                names.push_back(name->get<std::string>());
    return names;
}

// Accepts error as an object with a message or as a string; anything else gives "error".
std::string list_error_message(const json& body) {
    if (!body.is_object()) return "error";
    if (auto e = body.find("error"); e != body.end()) {
        if (e->is_object())
            if (auto m = e->find("message"); m != e->end() && m->is_string()) return m->get<std::string>();
        if (e->is_string()) return e->get<std::string>();
    }
    return "error";
}

ProbeResult probe_model(const std::string& provider, const std::string& base, const std::string& key,
                        const std::string& model) {
    // Taken before sending, so ms includes connection time.
    const auto started = std::chrono::steady_clock::now();
    auto http = HttpRequest::post(base + "/chat/completions")
                    .bearer(key)
                    .time_limit(std::chrono::milliseconds(g_probe_limit_ms.load()));
    set_json_body(
        http,
        {{"model", model}, {"messages", json::array({{{"role", "user"}, {"content", "hola"}}})}, {"max_tokens", 4}});
    auto response = http_client().send(http);
    ProbeResult result;
    result.model = model;
    // Clamps to started, so an earlier timestamp gives 0 instead of wrapping to a huge unsigned
    // value.
    auto ms_until = [&](std::chrono::steady_clock::time_point at) {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::max(at, started) - started).count());
    };

    // A body that breaks off after the status still leaves the status to judge.
    if (!response && !response.error().body_failed) {
        result.ms = ms_until(std::chrono::steady_clock::now());
        result.error = response.error().timed_out ? "no responde (más de 30 s)" : response.error().message;
        return result;
    }
    const auto status = static_cast<std::uint16_t>(response ? response->status : response.error().status);
    // Time is measured to the arrival of the status, not to the end of the body.
    result.ms = ms_until(response ? response->status_at : response.error().status_at);
    // A 2xx status counts as ok without reading the body.
    if (status >= 200 && status <= 299) {
        result.ok = true;
        return result;
    }
    // A body that cannot be parsed, or was cut off, becomes null, so the detail falls back to
    // "error".
    json body = response ? response->json_body().value_or(json(nullptr)) : json(nullptr);
    if (is_model_not_found(status, body)) mark_model_unavailable(provider, model);
    // A 404 gets the account message; other statuses give status and detail, e.g. "429: Rate
    // limit".
    result.error = status == 404 ? std::string("no disponible para tu cuenta")
                                 : std::to_string(status) + ": " + provider_error_detail(body);
    return result;
}

}  // namespace

json to_json(const ProbeResult& result) {
    return {{"model", result.model},
            {"ok", result.ok},
            {"ms", result.ms},
            {"error", result.error ? json(*result.error) : json(nullptr)}};
}

// Affects only probes started afterwards.
void set_probe_time_limit(std::chrono::milliseconds limit) { g_probe_limit_ms = limit.count(); }

Result<std::vector<std::string>> list_models(const ProviderAccess& access, const std::string& provider,
                                             const std::optional<std::string>& base_url) {
    std::string base;
    std::optional<std::string> key;
    const auto given = non_blank(base_url);
    // Only the openai branch uses base_url, after the safety check. The other keyed providers use
    // their fixed or table URL.
    if (provider == "anthropic") {
        base = anthropic_base_url();
        key = access.secrets.get("ai.anthropic");
    } else if (provider == "ollama") {
        return ollama_models(given ? *given : ollama_default_url());
    } else if (provider == "openai") {
        if (given && !url_may_carry_key(*given)) return fail(std::string(kBaseUrlNotSafe));
        base = given ? *given : openai_base_url();
        key = access.secrets.get("ai.openai");
    } else if (auto row = provider_lookup(provider)) {
        base = row->base_url;
        key = access.secrets.get(row->secret);
    } else {
        return fail("Proveedor no soportado");
    }
    // A missing key is reported before any request is made.
    if (!key) return fail(std::string(kNoKey));

    const std::string url = std::string(without_trailing_slashes(base)) + "/models";
    VENNO_TRY(check_key_destination(url, key));
    auto http = HttpRequest::get(url);
    // Anthropic takes the key in x-api-key plus a version header; every other provider takes it as
    // a bearer token.
    if (provider == "anthropic")
        http.header("x-api-key", *key).header("anthropic-version", "2023-06-01");
    else
        http.bearer(*key);
    auto response = http_client().send(http);
    if (!response) return fail(exchange_failure(response.error(), "Sin conexión: " + response.error().message));
    json body = VENNO_TRY(response->json_body());
    // The body is parsed before the status is checked so an error can quote it; an error body that
    // is not JSON fails with the parse error instead.
    if (!response->ok())
        return fail(provider + " " + std::to_string(response->status) + ": " + list_error_message(body));

    std::vector<std::string> ids;
    if (body.is_object())
        if (auto data = body.find("data"); data != body.end() && data->is_array())
            for (const auto& entry : *data)
                if (auto id = model_id_from_entry(entry)) ids.push_back(std::move(*id));
    // Sorting before the cap keeps the alphabetically first 400, not the first 400 returned.
    std::ranges::sort(ids);
    if (ids.size() > kMaxListedModels) ids.resize(kMaxListedModels);
    return ids;
}

Result<std::vector<ProbeResult>> probe_models(const ProviderAccess& access, const std::string& provider,
                                              const std::vector<std::string>& models) {
    auto row = provider_lookup(provider);
    if (!row) return fail("Comprobar solo está disponible para los proveedores gratuitos predefinidos");
    auto key = access.secrets.get(row->secret);
    if (!key) return fail("Primero guarda la API key");
    VENNO_TRY(check_key_destination(row->base_url + "/chat/completions", key));

    // For example, 45 requested models give 40 probes in 7 groups: six groups of 6 and a last
    // group of 4.
    const std::size_t count = std::min(models.size(), kMaxProbedModels);
    std::vector<ProbeResult> results;
    results.reserve(count);
    for (std::size_t group = 0; group < count; group += kProbesAtOnce) {
        std::vector<std::future<ProbeResult>> running;
        for (std::size_t i = group; i < std::min(count, group + kProbesAtOnce); ++i)
            running.push_back(run_blocking([provider, base = row->base_url, k = *key, model = models[i]] {
                return probe_model(provider, base, k, model);
            }));
        // Each group is fully awaited before the next starts, so at most kProbesAtOnce run at
        // once. Results keep input order, leaving out any probe that threw.
        for (auto& probe : running) {
            try {
                results.push_back(probe.get());
            } catch (const std::exception&) {
                // A probe that could not start adds nothing.
            }
        }
    }
    return results;
}

}  // namespace venno
