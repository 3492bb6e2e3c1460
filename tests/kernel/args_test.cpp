/*
 * Table-driven tests of the argument readers, each called as they are from a command. read_kind
 * turns a kind name into one accessor call on key "v" and folds its result into Result<json>, so
 * every row compares either a JSON value or an exact error text. Every error starts with a prefix
 * naming the key and the command. Records are read by a caller-supplied reader built on Fields,
 * and the reader's own message keeps that same prefix.
 */
#include "kernel/args.h"

#include <gtest/gtest.h>

#include <functional>

namespace venno {
namespace {

// Each row reads key "v" of `args` with one argument kind and expects either
// the value (as JSON) or the exact error text.
struct Row {
    const char* kind;
    json args;
    json value;         // expected value when error is empty
    std::string error;  // expected error text
};

// Optional readers return a Result holding an optional, found by the requires check on
// has_value(); an empty optional becomes JSON null, so an absent "text?" yields a null value
// rather than an error.
Result<json> read_kind(const Args& a, std::string_view kind) {
    auto wrap = [](auto r) -> Result<json> {
        if (!r) return fail(r.error());
        if constexpr (requires { r->has_value(); }) {
            if (!r->has_value()) return json(nullptr);
            return json(**r);
        } else {
            return json(*r);
        }
    };
    if (kind == "text") return wrap(a.text("v"));
    if (kind == "text?") return wrap(a.opt_text("v"));
    if (kind == "texts") return wrap(a.texts("v"));
    if (kind == "bool") return wrap(a.boolean("v"));
    if (kind == "bool?") return wrap(a.opt_boolean("v"));
    if (kind == "int") return wrap(a.integer("v"));
    if (kind == "int?") return wrap(a.opt_integer("v"));
    if (kind == "uint") return wrap(a.uint("v"));
    if (kind == "uint?") return wrap(a.opt_uint("v"));
    if (kind == "port") return wrap(a.port("v"));
    if (kind == "number") return wrap(a.number("v"));
    if (kind == "any") return wrap(a.any("v"));
    return fail("unknown kind");
}

// The missing-key text repeats the command and key after the prefix, as in "command cmd missing
// required key v".
const std::string kPrefix = "invalid args `v` for command `cmd`: ";
const std::string kMissing = kPrefix + "command cmd missing required key v";

// Builds the one-key argument object {"v": value}.
json with(json v) { return json{{"v", std::move(v)}}; }

// Notable rows: "int" rejects 5.0 as a float type even though it is whole, and rejects 2^63 as an
// out-of-range value. "port" accepts 0 through 65535. "number" accepts integer 3 as 3.0. Optional
// kinds treat null like absence but still reject wrong types. "any" accepts null yet still
// requires the key.
TEST(Args, EveryKindAgainstTheBridgesTexts) {
    const json none = json::object();
    const Row rows[] = {
        // text
        {"text", with("hola"), "hola", ""},
        {"text", with(""), "", ""},
        {"text", none, nullptr, kMissing},
        {"text", with(nullptr), nullptr, kPrefix + "invalid type: null, expected a string"},
        {"text", with(5), nullptr, kPrefix + "invalid type: integer `5`, expected a string"},
        {"text?", none, nullptr, ""},
        {"text?", with(nullptr), nullptr, ""},
        {"text?", with(true), nullptr, kPrefix + "invalid type: boolean `true`, expected a string"},
        // texts
        {"texts", with(json::array({"a", "b"})), json::array({"a", "b"}), ""},
        {"texts", with(json::array()), json::array(), ""},
        {"texts", none, nullptr, kMissing},
        {"texts", with("a"), nullptr, kPrefix + "invalid type: string \"a\", expected a sequence"},
        {"texts", with(json::array({"a", 1})), nullptr, kPrefix + "invalid type: integer `1`, expected a string"},
        // boolean
        {"bool", with(false), false, ""},
        {"bool", none, nullptr, kMissing},
        {"bool", with(nullptr), nullptr, kPrefix + "invalid type: null, expected a boolean"},
        {"bool", with(1), nullptr, kPrefix + "invalid type: integer `1`, expected a boolean"},
        {"bool?", none, nullptr, ""},
        {"bool?", with(true), true, ""},
        // integer
        {"int", with(-9223372036854775807LL - 1), -9223372036854775807LL - 1, ""},
        {"int", with(9223372036854775807LL), 9223372036854775807LL, ""},
        {"int", with(9223372036854775808ULL), nullptr,
         kPrefix + "invalid value: integer `9223372036854775808`, expected i64"},
        {"int", with(1.5), nullptr, kPrefix + "invalid type: floating point `1.5`, expected i64"},
        {"int", with(5.0), nullptr, kPrefix + "invalid type: floating point `5.0`, expected i64"},
        {"int", with("5"), nullptr, kPrefix + "invalid type: string \"5\", expected i64"},
        {"int", none, nullptr, kMissing},
        {"int?", with(nullptr), nullptr, ""},
        {"int?", with(1.5), nullptr, kPrefix + "invalid type: floating point `1.5`, expected i64"},
        // unsigned
        {"uint", with(0), 0, ""},
        {"uint", with(18446744073709551615ULL), 18446744073709551615ULL, ""},
        {"uint", with(-1), nullptr, kPrefix + "invalid value: integer `-1`, expected u64"},
        {"uint", with(nullptr), nullptr, kPrefix + "invalid type: null, expected u64"},
        {"uint?", none, nullptr, ""},
        {"uint?", with(7), 7, ""},
        // port
        {"port", with(0), 0, ""},
        {"port", with(65535), 65535, ""},
        {"port", with(65536), nullptr, kPrefix + "invalid value: integer `65536`, expected u16"},
        {"port", with(70000), nullptr, kPrefix + "invalid value: integer `70000`, expected u16"},
        {"port", with(-1), nullptr, kPrefix + "invalid value: integer `-1`, expected u16"},
        {"port", with(80.0), nullptr, kPrefix + "invalid type: floating point `80.0`, expected u16"},
        // number
        {"number", with(0.25), 0.25, ""},
        {"number", with(3), 3.0, ""},
        {"number", with(nullptr), nullptr, kPrefix + "invalid type: null, expected f32"},
        {"number", with("0.5"), nullptr, kPrefix + "invalid type: string \"0.5\", expected f32"},
        {"number", none, nullptr, kMissing},
        // any
        {"any", with(nullptr), nullptr, ""},
        {"any", with(json{{"a", 1}}), json{{"a", 1}}, ""},
        {"any", none, nullptr, kMissing},
    };
    // SCOPED_TRACE labels each failure with its kind and arguments. got->dump() is evaluated only
    // when ASSERT_FALSE fails, which is when got holds a value.
    for (const auto& row : rows) {
        Args args(row.args, "cmd");
        auto got = read_kind(args, row.kind);
        SCOPED_TRACE(std::string(row.kind) + " " + row.args.dump());
        if (row.error.empty()) {
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(*got, row.value);
        } else {
            ASSERT_FALSE(got) << got->dump();
            EXPECT_EQ(got.error(), row.error);
        }
    }
}

// "positionMs" does not match "position_ms", because keys are not converted between naming styles.
// The optional read yields empty rather than an error, and the unused key is not reported.
TEST(Args, KeysAreExactAndExtraKeysIgnored) {
    json object = {{"position_ms", 5}, {"unused", "x"}};
    Args args(object, "media_control");
    auto position = args.opt_integer("positionMs");
    ASSERT_TRUE(position);
    EXPECT_FALSE(position->has_value());
}

// An array reads as no arguments, so the failure is the missing-key text rather than a type error.
TEST(Args, ANonObjectReadsAsNoArguments) {
    json not_object = json::array({1});
    Args args(not_object, "tasks_delete");
    auto id = args.integer("id");
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error(), "invalid args `id` for command `tasks_delete`: command tasks_delete missing required key id");
}

struct Point {
    double x = 0;
    std::string label = "none";
};

// VENNO_TRY returns the first error it meets. Fields::of rejects a value that is not an object
// ("expected a map"), and optional() supplies "none" when label is absent.
Result<Point> read_point(const json& v) {
    auto f = VENNO_TRY(Fields::of(v));
    Point p;
    p.x = VENNO_TRY(f.required("x", read_f64));
    p.label = VENNO_TRY(f.optional("label", read_text, std::string("none")));
    return p;
}

TEST(Args, RecordsCarryTheirReadersMessages) {
    json good = {{"p", {{"x", 1.5}}}};
    auto p = Args(good, "draw").record("p", read_point);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 1.5);
    EXPECT_EQ(p->label, "none");

    json missing_field = {{"p", {{"label", "a"}}}};
    EXPECT_EQ(Args(missing_field, "draw").record("p", read_point).error(),
              "invalid args `p` for command `draw`: missing field `x`");
    json not_map = {{"p", 3}};
    EXPECT_EQ(Args(not_map, "draw").record("p", read_point).error(),
              "invalid args `p` for command `draw`: invalid type: integer `3`, expected a map");
    // A null record must fail; only the failure is checked, not its text.
    json null_record = {{"p", nullptr}};
    EXPECT_FALSE(Args(null_record, "draw").record("p", read_point));
}

}  // namespace
}  // namespace venno
