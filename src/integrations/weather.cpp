/*
 * Looks up a city's current weather and five-day forecast, answering from a shared per-city cache
 * while an entry is younger than kWeatherTtl and otherwise asking the geocoding service for the
 * first matching place, then the forecast service for its coordinates. find_weather builds the
 * cache key, checks the cache under its lock, makes both requests without the lock held and then
 * stores the combined report through store, which bounds the cache at kWeatherCacheLimit entries.
 * weather_get_command reads the command arguments and runs find_weather against the process-wide
 * cache and the monotonic clock.
 */
#include "integrations/weather.h"

#include <array>
#include <charconv>

#include "kernel/clock.h"
#include "kernel/http.h"
#include "kernel/unicode.h"
#include "kernel/command.h"

namespace venno {
namespace {

constexpr std::size_t kMaxCityChars = 80;
constexpr std::string_view kGeocodingHost = "https://geocoding-api.open-meteo.com";
constexpr std::string_view kForecastHost = "https://api.open-meteo.com";
constexpr std::string_view kCurrentFields =
    "temperature_2m,apparent_temperature,relative_humidity_2m,precipitation,weather_code,wind_speed_10m,is_day";
constexpr std::string_view kDailyFields =
    "weather_code,temperature_2m_max,temperature_2m_min,precipitation_probability_max";

// One service call: its JSON body, whatever the status. A body that could not
// be read to its end is the client's text alone, like a body that is not JSON.
Result<json> ask(const HttpRequest& request) {
    auto response = http_client().send(request);
    // A body that failed to read passes its message through unchanged; any other transport failure
    // gets the connection prefix. Error statuses with a readable body still go on to json_body.
    if (!response && response.error().body_failed) return fail(response.error().message);
    if (!response) return fail("Sin conexión con el servicio de clima: " + response.error().message);
    return response->json_body();
}

bool fresh(const WeatherEntry& entry, MonotonicClock::time_point now) {
    // The age is truncated to whole seconds and compared strictly, so 899.9 s counts as 899 and is
    // fresh, while exactly 900 s is stale.
    return std::chrono::duration_cast<std::chrono::seconds>(now - entry.stored) < kWeatherTtl;
}

void store(WeatherCache& cache, const std::string& key, json report, MonotonicClock::time_point now) {
    cache.with_locked([&](auto& entries) {
        // Only a new key into a full map evicts; replacing an existing city never removes another
        // entry.
        if (!entries.contains(key) && entries.size() >= kWeatherCacheLimit) {
            std::erase_if(entries, [&](const auto& item) { return !fresh(item.second, now); });
            // With every entry still fresh, the one with the earliest stored time is found by a
            // linear scan and dropped. For example, 32 fresh entries plus a new city leaves 32.
            if (entries.size() >= kWeatherCacheLimit) {
                auto oldest = entries.begin();
                for (auto it = entries.begin(); it != entries.end(); ++it)
                    if (it->second.stored < oldest->second.stored) oldest = it;
                entries.erase(oldest);
            }
        }
        entries.insert_or_assign(key, WeatherEntry{now, std::move(report)});
    });
}

json field_or_null(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? json(nullptr) : *it;
}

}  // namespace

WeatherCache& weather_cache() {
    static WeatherCache cache;
    return cache;
}

std::string coordinate_text(double value) {
    // A fixed-notation double needs at most about 310 digits plus sign and point, so 400
    // characters leave margin; the "0" fallback covers a to_chars error.
    std::array<char, 400> buffer{};  // fixed notation of any double fits
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer.data(), end);
}

Result<json> find_weather(std::string_view city_in, std::string_view lang, WeatherCache& cache,
                          const std::function<MonotonicClock::time_point()>& now) {
    // The key is trimmed, cut to kMaxCityChars and lower-cased, so "Madrid" and " MADRID " share
    // one entry. The language is not part of the key, so a cached report serves later calls in any
    // language.
    const std::string city(utf8_prefix(trim_unicode(city_in), kMaxCityChars));
    if (city.empty()) return fail("Configura una ciudad");
    const std::string key = unicode_lower(city);
    const auto at = now();
    // The lock is released before the requests, so concurrent misses for one city each fetch, and
    // the later store replaces the earlier one.
    auto cached = cache.with_locked([&](const auto& entries) -> std::optional<json> {
        auto it = entries.find(key);
        if (it != entries.end() && fresh(it->second, at)) return it->second.report;
        return std::nullopt;
    });
    if (cached) return *cached;

    json places = VENNO_TRY(ask(HttpRequest::get(geocoding_base_url() + "/v1/search")
                                    .param("name", city)
                                    .param("count", "1")
                                    .param("language", std::string(lang))
                                    .param("format", "json")));
    const json* results = places.is_object() && places.contains("results") ? &places["results"] : nullptr;
    if (results == nullptr || !results->is_array() || results->empty()) return fail("Ciudad no encontrada");
    const json& place = results->front();
    if (!place.is_object() || !place.contains("latitude") || !place.contains("longitude") ||
        !place["latitude"].is_number() || !place["longitude"].is_number())
        return fail("Ciudad sin coordenadas");

    json forecast = VENNO_TRY(ask(HttpRequest::get(forecast_base_url() + "/v1/forecast")
                                      .param("latitude", coordinate_text(place["latitude"].get<double>()))
                                      .param("longitude", coordinate_text(place["longitude"].get<double>()))
                                      .param("current", std::string(kCurrentFields))
                                      .param("daily", std::string(kDailyFields))
                                      .param("timezone", "auto")
                                      .param("forecast_days", "5")));
    if (!forecast.is_object() || !forecast.contains("current")) return fail("Respuesta de clima incompleta");

    // Absent optional fields become null rather than failing the report.
    json report = {
        {"current", forecast["current"]},
        {"daily", field_or_null(forecast, "daily")},
        {"fetchedAt", now_unix_ms()},
        {"place",
         {{"admin1", field_or_null(place, "admin1")},
          {"country", field_or_null(place, "country")},
          {"name", field_or_null(place, "name")}}},
        {"source", "Open-Meteo"},
    };
    // now() is read again here, so freshness counts from when the report was stored, not from when
    // the lookup began.
    store(cache, key, report, now());
    return report;
}

std::string geocoding_base_url() { return service_url("VENNO_GEOCODING_URL", kGeocodingHost); }
std::string forecast_base_url() { return service_url("VENNO_FORECAST_URL", kForecastHost); }

Result<json> weather_get_command(const CommandCall& call) {
    auto city = VENNO_TRY(call.args.text("city"));
    // opt_text gives none for both an absent and a null lang, so either one falls back to "es".
    auto lang = VENNO_TRY(call.args.opt_text("lang")).value_or("es");
    return find_weather(city, lang, weather_cache(), [] { return MonotonicClock::now(); });
}

}  // namespace venno
