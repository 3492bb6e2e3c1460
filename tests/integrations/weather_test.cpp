/*
 * Tests the weather lookup against two fake HTTP services, one answering the place search and one
 * the forecast, whose base addresses are handed over through environment variables. The fixture's
 * get() passes its own cache and a clock lambda that returns the member `now`, so tests advance
 * time by hand and never wait. forget() zeroes both request counters, so a count of zero
 * afterwards means the answer came from the cache. The tests cover the report's shape, the exact
 * request targets, cache expiry and size, city trimming, each failure text, and the command
 * reached through the dispatcher.
 */
#include "integrations/weather.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "integrations/fake_service.h"
#include "kernel/clock.h"
#include "support/call.h"

namespace venno {
namespace {

using namespace std::chrono_literals;
using testing::FakeService;
using testing::read_fixture;

// Route paths served by the fakes; answer() cans a reply for them and seen() records requests made
// to them.
constexpr const char* kSearch = "/v1/search";
constexpr const char* kForecast = "/v1/forecast";

// Expects the shortest text that parses back to the same double, written without an exponent:
// 0.00001 stays decimal, and 0.1 + 0.2 needs all 17 significant digits because any shorter text
// reads back as a different value.
TEST(CoordinateText, ShortestRoundTripWithoutExponent) {
    EXPECT_EQ(coordinate_text(40.4168), "40.4168");
    EXPECT_EQ(coordinate_text(-3.70256), "-3.70256");
    EXPECT_EQ(coordinate_text(3.0), "3");
    EXPECT_EQ(coordinate_text(40), "40");
    EXPECT_EQ(coordinate_text(0.00001), "0.00001");
    EXPECT_EQ(coordinate_text(0.1 + 0.2), "0.30000000000000004");
}

class Weather : public ::testing::Test {
protected:
    // Setting the variables in SetUp lets a test point a service elsewhere later with setenv, as
    // the connection tests do; every test starts from the recorded Madrid replies.
    void SetUp() override {
        setenv("VENNO_GEOCODING_URL", geocoding.base().c_str(), 1);
        setenv("VENNO_FORECAST_URL", forecast.base().c_str(), 1);
        geocoding.answer(kSearch, {200, read_fixture("geocoding_madrid.json")});
        forecast.answer(kForecast, {200, read_fixture("forecast_madrid.json")});
    }

    // The lambda captures `this`, so each call sees the current value of `now` after a test moves
    // it.
    Result<json> get(std::string_view city, std::string_view lang = "es") {
        return find_weather(city, lang, cache, [this] { return now; });
    }
    std::size_t requests() { return geocoding.requests() + forecast.requests(); }
    void forget() {
        geocoding.forget();
        forecast.forget();
    }

    FakeService geocoding{{kSearch}};
    FakeService forecast{{kForecast}};
    WeatherCache cache;
    // A fixed monotonic start point makes the expiry arithmetic exact; tests only move it forward.
    MonotonicClock::time_point now{std::chrono::hours(1000)};
};

// Five keys are expected: current and daily copied from the forecast, place built from the search
// result, the source name, and fetchedAt.
TEST_F(Weather, ReportFromARecordedForecast) {
    const auto before = now_unix_ms();
    auto report = get("Madrid", "en");
    ASSERT_TRUE(report) << report.error();

    const json recorded = json::parse(read_fixture("forecast_madrid.json"));
    EXPECT_EQ((*report)["current"], recorded["current"]);
    EXPECT_EQ((*report)["daily"], recorded["daily"]);
    EXPECT_EQ((*report)["place"],
              json::parse(R"({"admin1":"Comunidad de Madrid","country":"España","name":"Madrid"})"));
    EXPECT_EQ((*report)["source"], "Open-Meteo");
    // fetchedAt is wall-clock Unix milliseconds, compared against now_unix_ms() taken before the
    // call, not against the injected clock.
    EXPECT_GE((*report)["fetchedAt"].get<std::uint64_t>(), before);
    EXPECT_EQ(report->size(), 5u);

    auto asked = geocoding.seen();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].target, "/v1/search?name=Madrid&count=1&language=en&format=json");
    auto fc = forecast.seen();
    ASSERT_EQ(fc.size(), 1u);
    // The coordinates come from the search reply, and the commas in the field lists are
    // percent-encoded as %2C.
    EXPECT_EQ(fc[0].target,
              "/v1/forecast?latitude=40.4165&longitude=-3.70256"
              "&current=temperature_2m%2Capparent_temperature%2Crelative_humidity_2m%2Cprecipitation%2Cweather_code"
              "%2Cwind_speed_10m%2Cis_day"
              "&daily=weather_code%2Ctemperature_2m_max%2Ctemperature_2m_min%2Cprecipitation_probability_max"
              "&timezone=auto&forecast_days=5");
}

// The entry stored at time T is still served at T+899s, but at T+900s it has expired, so both
// services are asked again.
TEST_F(Weather, ServedFromTheCacheFor900Seconds) {
    ASSERT_TRUE(get("madrid"));
    forget();

    now += 899s;
    // Blanks, capitals and another language share the entry.
    auto cached = get("  MADRID \t", "en");
    ASSERT_TRUE(cached);
    EXPECT_EQ(requests(), 0u);

    now += 1s;  // 900 whole seconds after it was stored
    ASSERT_TRUE(get("Madrid"));
    // Two requests means one search plus one forecast; that refetch stores a new entry, so the
    // next call sends none.
    EXPECT_EQ(requests(), 2u);
    forget();
    ASSERT_TRUE(get("Madrid"));
    EXPECT_EQ(requests(), 0u);
}

// " Ávila " loses only its outer blanks. The long name is 100 characters but 101 bytes; cutting to
// 80 characters keeps 79 'a' plus the whole two-byte "ñ", which an 80-byte cut would split.
TEST_F(Weather, TheCityIsTrimmedAndCut) {
    ASSERT_TRUE(get(" Ávila "));
    EXPECT_EQ(geocoding.seen()[0].params.find("name")->second, "Ávila");
    forget();

    const std::string hundred = std::string(79, 'a') + "ñ" + std::string(20, 'b');
    ASSERT_TRUE(get(hundred));
    EXPECT_EQ(geocoding.seen()[0].params.find("name")->second, std::string(79, 'a') + "ñ");

    // The ideographic space U+3000 counts as blank too, so trimming is not limited to ASCII space.
    for (const char* blank : {"", "   ", "\u3000\t"}) {
        auto r = get(blank);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Configura una ciudad");
    }
}

// Each case replaces both canned replies; an empty Canned for the forecast is used where the
// search should already fail. A 400 status with a JSON body still reads as no city found, and a
// latitude given as a string counts as having no coordinates.
TEST_F(Weather, FailuresAnswerTheirTextsAndAreNotCached) {
    struct Case {
        const char* name;
        testing::Canned places;
        testing::Canned weather;
        std::string error;
    };
    const Case cases[] = {
        {"unknown city", {200, read_fixture("geocoding_empty.json")}, {}, "Ciudad no encontrada"},
        {"empty results", {200, R"({"results":[]})"}, {}, "Ciudad no encontrada"},
        {"error status with a JSON body", {400, R"({"error":true,"reason":"bad"})"}, {}, "Ciudad no encontrada"},
        {"no coordinates",
         {200, R"({"results":[{"name":"X","latitude":"40","longitude":1}]})"},
         {},
         "Ciudad sin coordenadas"},
        {"forecast error reply",
         {200, read_fixture("geocoding_madrid.json")},
         {400, read_fixture("forecast_error.json")},
         "Respuesta de clima incompleta"},
        {"forecast not an object",
         {200, read_fixture("geocoding_madrid.json")},
         {200, "[1,2]"},
         "Respuesta de clima incompleta"},
    };
    for (const auto& c : cases) {
        geocoding.answer(kSearch, c.places);
        forecast.answer(kForecast, c.weather);
        auto r = get("Nowhere");
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
    }
    // No failing case may leave an entry in the cache.
    EXPECT_TRUE(cache.snapshot().empty());

    // A body that is not JSON yields the decoder's own message.
    geocoding.answer(kSearch, {200, "<html>Service Unavailable</html>"});
    auto garbled = get("Nowhere");
    ASSERT_FALSE(garbled);
    EXPECT_TRUE(garbled.error().starts_with("error decoding response body")) << garbled.error();
}

// A forecast of 100,000 nested brackets used to overflow the stack when the
// report was copied into the cache and written for the page.
TEST_F(Weather, ADeeplyNestedForecastIsRefused) {
    // The forecast is valid JSON but nests 100,000 levels, far past the 512-level limit named in
    // the expected error.
    const std::size_t depth = 100'000;
    forecast.answer(kForecast, {200, R"({"current":)" + std::string(depth, '[') + std::string(depth, ']') + "}"});
    auto r = get("Madrid");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "error decoding response body: JSON rechazado: más de 512 niveles de anidamiento");
    EXPECT_TRUE(cache.snapshot().empty());

    // After the refusal, the same city with a normal reply succeeds, so the refusal left nothing
    // behind.
    forecast.answer(kForecast, {200, read_fixture("forecast_madrid.json")});
    EXPECT_TRUE(get("Madrid"));
}

// closed_address() gives an address with no listener; the error carries the fixed Spanish prefix
// and then the client's message, which includes the full request URL.
TEST_F(Weather, ServiceDownIsAConnectionError) {
    const std::string down = testing::closed_address();
    setenv("VENNO_GEOCODING_URL", down.c_str(), 1);
    auto r = get("Madrid");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Sin conexión con el servicio de clima: error sending request for url (" + down +
                                      "/v1/search?name=Madrid"))
        << r.error();

    // Now the search succeeds and only the forecast is unreachable; the same prefix applies, and
    // nothing is cached.
    setenv("VENNO_GEOCODING_URL", geocoding.base().c_str(), 1);
    setenv("VENNO_FORECAST_URL", down.c_str(), 1);
    r = get("Madrid");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Sin conexión con el servicio de clima: ")) << r.error();
    EXPECT_TRUE(cache.snapshot().empty());
}

// The handler promises 100 bytes, writes 5 and returns false, so the connection ends before the
// body is complete.
TEST_F(Weather, ABodyCutShortIsTheClientsTextUnprefixed) {
    testing::LocalServer cut;
    cut.routes().Get(kSearch, [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(100, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
            sink.write("{\"res", 5);
            return false;  // hangs up short of the promised length
        });
    });
    cut.start();
    setenv("VENNO_GEOCODING_URL", ("http://127.0.0.1:" + std::to_string(cut.port())).c_str(), 1);
    auto r = get("Madrid");
    ASSERT_FALSE(r);
    // A cut-short body gives the client's read error with no connection prefix.
    EXPECT_TRUE(r.error().starts_with("error reading response body for url (")) << r.error();
    EXPECT_TRUE(cache.snapshot().empty());
}

// Whole-number coordinates are sent as "40" and "-3", with no decimal point. A missing daily block
// becomes null, missing admin1 and country become null in place, and the report is still cached.
TEST_F(Weather, IntegerCoordinatesAndAMissingDailyBlock) {
    geocoding.answer(kSearch, {200, R"({"results":[{"name":"Cero","latitude":40,"longitude":-3}]})"});
    forecast.answer(kForecast, {200, R"({"current":{"temperature_2m":20}})"});
    auto r = get("Cero");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(forecast.seen()[0].params.find("latitude")->second, "40");
    EXPECT_EQ(forecast.seen()[0].params.find("longitude")->second, "-3");
    EXPECT_TRUE((*r)["daily"].is_null());
    EXPECT_EQ((*r)["place"], json::parse(R"({"admin1":null,"country":null,"name":"Cero"})"));
    EXPECT_EQ(cache.snapshot().size(), 1u);
}

// Entries are stored one second apart so each has a distinct age, and "ciudad 0" is the oldest
// when the limit is reached.
TEST_F(Weather, CacheStaysBounded) {
    for (std::size_t i = 0; i < kWeatherCacheLimit; ++i) {
        ASSERT_TRUE(get("ciudad " + std::to_string(i)));
        now += 1s;
    }
    EXPECT_EQ(cache.snapshot().size(), kWeatherCacheLimit);
    ASSERT_TRUE(get("one more"));
    EXPECT_EQ(cache.snapshot().size(), kWeatherCacheLimit);
    EXPECT_FALSE(cache.snapshot().contains("ciudad 0"));  // the oldest made room
    EXPECT_TRUE(cache.snapshot().contains("ciudad 1"));

    // Once everything expired, expired entries go before any fresh one.
    now += kWeatherTtl;
    // The newest older entry is exactly kWeatherTtl old here, and expiry at exactly the TTL is
    // shown above, so a size of 2 means every expired entry was dropped.
    ASSERT_TRUE(get("fresh"));
    ASSERT_TRUE(get("fresher"));
    EXPECT_EQ(cache.snapshot().size(), 2u);
}

TEST_F(Weather, CommandThroughTheDispatcher) {
    // A null lang falls back to "es", as the recorded search parameter shows.
    auto ok = testing::call_command("weather_get", {{"city", "Madrid"}, {"lang", nullptr}});
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.value["place"]["name"], "Madrid");
    EXPECT_EQ(geocoding.seen().back().params.find("language")->second, "es");

    auto blank = testing::call_command("weather_get", {{"city", " "}});
    EXPECT_FALSE(blank.ok);
    EXPECT_EQ(blank.error, "Configura una ciudad");
    // A number where the city text is expected fails with the dispatcher's argument error.
    auto mistyped = testing::call_command("weather_get", {{"city", 3}});
    EXPECT_FALSE(mistyped.ok);
    EXPECT_NE(mistyped.error.find("invalid args `city` for command `weather_get`"), std::string::npos);
}

}  // namespace
}  // namespace venno
