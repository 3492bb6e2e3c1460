#pragma once
// Current weather and a five-day forecast by city name from Open-Meteo
// (geocoding, then forecast), kept per city for 900 seconds.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/guarded.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

struct CommandCall;

using MonotonicClock = std::chrono::steady_clock;

inline constexpr std::chrono::seconds kWeatherTtl{900};
// More cities than anyone switches between; the oldest goes first.
inline constexpr std::size_t kWeatherCacheLimit = 32;

struct WeatherEntry {
    MonotonicClock::time_point stored;
    json report;
};
using WeatherCache = Guarded<std::map<std::string, WeatherEntry>>;

WeatherCache& weather_cache();

// The report for a city: from the cache while fresh, else from the services.
// `now` reads the monotonic clock (tests pass their own).
Result<json> find_weather(std::string_view city, std::string_view lang, WeatherCache& cache,
                          const std::function<MonotonicClock::time_point()>& now);

// Shortest decimal text that reads back as the same number, never with an
// exponent; whole numbers without a fraction (3, 40.4168, -3.70256).
std::string coordinate_text(double value);

// Base addresses (scheme, host, port), overridable for tests.
std::string geocoding_base_url();  // VENNO_GEOCODING_URL
std::string forecast_base_url();   // VENNO_FORECAST_URL

// Body of the weather_get command.
Result<json> weather_get_command(const CommandCall& call);

}  // namespace venno
