/*
 * Tests the JSON helpers: the nesting limit and error texts of parse_outside_json, the float
 * output of json_f32, and append_json_string measured against json::dump. Each test compares
 * against a fixed answer or against what the json library writes for the same value.
 */
#include "kernel/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace venno {
namespace {

// Opens depth levels that alternate between an array on even i and an object under key "k" on odd
// i, writes the inner value ("0" when none is given), then closes in reverse so each closer
// matches its opener. For depth 3 this gives [{"k":[0]}].
std::string nested(std::size_t depth, std::string_view inner = "") {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "{\"k\":" : "[";
    text += inner.empty() ? "0" : inner;
    // The i-- > 0 form runs i from depth-1 down to 0 without the unsigned counter wrapping.
    for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
    return text;
}

TEST(OutsideJson, NestingIsLimited) {
    // Only texts over 1000 bytes are held to this exact reason; shorter failures may carry another
    // reason.
    const std::string refused = "JSON rechazado: más de 512 niveles de anidamiento";
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // The escaped-backslash case works like this: "\\" is a complete string, so the 512 levels
    // after it sit inside the outer array, which makes 513. For siblings, depth is the deepest
    // path and not a sum, so 1 + 511 = 512.
    const Case cases[] = {
        {"scalar", "17", true},
        {"512 levels", nested(512), true},
        {"513 levels", nested(513), false},
        {"100,000 levels", nested(100'000), false},
        {"unclosed 100,000 levels", std::string(100'000, '['), false},
        {"brackets inside strings do not count", nested(500, "\"" + std::string(1000, '[') + "\""), true},
        {"an escaped quote does not end the string", nested(500, R"("\"[[[[[[[[[[[[[[[[[[[[")"), true},
        {"deep after a string with an escaped backslash", "[\"\\\\\"," + nested(512) + "]", false},
        {"siblings do not add up", "[" + nested(511) + "," + nested(511) + "]", true},
    };
    for (const auto& c : cases) {
        auto r = parse_outside_json(c.text);
        EXPECT_EQ(r.has_value(), c.accepted) << c.name << ": " << (r ? "" : r.error());
        if (!r && c.text.size() > 1000) {
            EXPECT_EQ(r.error(), refused) << c.name;
        }
    }
    // The limit is the caller's to choose; what is accepted copies and writes out.
    EXPECT_FALSE(parse_outside_json(nested(3), 2));
    // A value at the limit must also survive a copy and a dump, which walk the same depth.
    auto deepest = parse_outside_json(nested(512));
    ASSERT_TRUE(deepest);
    const json copy = *deepest;
    EXPECT_EQ(copy.dump(), nested(512));
}

TEST(OutsideJson, TextThatIsNotJsonAnswersTheParsersReason) {
    // Each text fails for a different reason: it is empty, it is not JSON, a value is missing, the
    // text is unclosed, the number is outside double range, or a high surrogate stands alone.
    for (const char* text : {"", "<html>", "{\"a\":}", "[1,2", "1e999", "\"\\ud800\""}) {
        auto r = parse_outside_json(text);
        ASSERT_FALSE(r) << text;
        EXPECT_TRUE(r.error().starts_with("[json.exception.")) << text << ": " << r.error();
        EXPECT_TRUE(parse_outside_json_or_discarded(text).is_discarded()) << text;
    }
    // The values are compared, not the text, so key order in the input does not matter.
    EXPECT_EQ(*parse_outside_json(R"({"b":[1,"x"],"a":null})"), (json{{"a", nullptr}, {"b", {1, "x"}}}));
}

// A float widened to double would show 0.3f as 0.30000001192...; the expected texts are the
// shortest digits for the float itself. Whole numbers keep ".0", and non-finite values become
// null.
TEST(JsonF32, WritesTheShortestDecimalOfTheFloat) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.3f, "0.3"},
        {1.0f, "1.0"},
        {0.0f, "0.0"},
        {0.47f, "0.47"},
        {1e-7f, "1e-07"},
        {100.0f, "100.0"},
        {1.0f / 3.0f, "0.33333334"},
        {12.5f, "12.5"},
        {std::numeric_limits<float>::infinity(), "null"},
        {std::nanf(""), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_f32(c.value).dump(), c.text) << c.text;
    // Whatever digits are written read back as the same float.
    for (float v : {0.1f, 0.65f, 0.999f, 1.17549435e-38f}) {
        // The last value is the smallest normal float.
        EXPECT_EQ(static_cast<float>(json::parse(json_f32(v).dump()).get<double>()), v);
    }
}

// The bulk escaper writes what dump writes, whichever of eight byte
// positions the byte to escape falls on and however long the run around it.
TEST(JsonString, EscapedAsDumpWritesIt) {
    // The byte 0x7f and the multibyte UTF-8 characters are expected to pass through as dump writes
    // them.
    std::vector<std::string> texts = {"", "a", "sin escapes y ñ 🎵 \x7f", std::string(40, 'x')};
    for (int c = 0; c < 0x80; ++c)
        for (std::size_t at = 0; at < 17; at += 3) {
            std::string text(20, 'k');
            text[at] = static_cast<char>(c);
            texts.push_back(text);
        }
    for (const auto& text : texts) {
        // The "x" that is already in out checks that append_json_string adds to the string rather
        // than replacing it.
        std::string out = "x";
        append_json_string(out, text);
        EXPECT_EQ(out, "x" + json(text).dump()) << json(text).dump();
    }
}

}  // namespace
}  // namespace venno
