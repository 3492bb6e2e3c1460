/*
 * Converts JSON values into typed results, and reports mismatches as "invalid type" when the kind
 * is wrong and "invalid value" when the kind is right but the range is not. Args wraps these same
 * readers for command arguments: req fails on an absent key, opt turns absent or null into none,
 * and both prefix reader errors with the key and command name. Fields gives the readers to record
 * parsers without that prefix.
 */
#include "kernel/args.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace venno {
namespace {

std::string invalid_type(const json& v, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_json_value(v), expected);
}

std::string invalid_value(const json& v, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe_json_value(v), expected);
}

// A function-local static, so present can return a reference that outlives the call.
const json& empty_object() {
    static const json object = json::object();
    return object;
}

}  // namespace

std::string describe_json_value(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
        case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case json::value_t::number_float: {
            double d = v.get<double>();
            // Whole floats keep their ".0" so 5.0 is not mistaken for 5.
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e16)
                return fmt::format("floating point `{:.1f}`", d);
            return fmt::format("floating point `{}`", d);
        }
        // dump() writes the string quoted and escaped, as in string "a".
        case json::value_t::string: return fmt::format("string {}", v.dump());
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "unknown value";
    }
}

Result<std::string> read_text(const json& v) {
    if (!v.is_string()) return fail(invalid_type(v, "a string"));
    return v.get<std::string>();
}

Result<std::vector<std::string>> read_texts(const json& v) {
    if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& item : v) out.push_back(VENNO_TRY(read_text(item)));
    return out;
}

Result<bool> read_bool(const json& v) {
    if (!v.is_boolean()) return fail(invalid_type(v, "a boolean"));
    return v.get<bool>();
}

Result<std::int64_t> read_i64(const json& v) {
    // The JSON library counts unsigned numbers as integers too, so they are excluded here and
    // range-checked below. Floats such as 5.0 are an invalid type, not a converted value.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        // 9223372036854775808 (2^63) is the first unsigned value that is rejected.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail(invalid_value(v, "i64"));
        return static_cast<std::int64_t>(u);
    }
    return fail(invalid_type(v, "i64"));
}

Result<std::uint64_t> read_u64(const json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        // Example: -1 gives "invalid value: integer `-1`, expected u64".
        if (i < 0) return fail(invalid_value(v, "u64"));
        return static_cast<std::uint64_t>(i);
    }
    return fail(invalid_type(v, "u64"));
}

Result<std::uint16_t> read_port(const json& v) {
    if (!v.is_number_integer()) return fail(invalid_type(v, "u16"));
    // Stored signed and stored unsigned values are checked on their own types, so 65536 and -1 are
    // both invalid values, while 0 through 65535 pass.
    if (v.is_number_unsigned() ? v.get<std::uint64_t>() > 65535u
                               : (v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 65535))
        return fail(invalid_value(v, "u16"));
    return static_cast<std::uint16_t>(v.get<std::uint64_t>());
}

Result<std::uint32_t> read_u32(const json& v) {
    if (!v.is_number_integer()) return fail(invalid_type(v, "u32"));
    if (v.is_number_unsigned() ? v.get<std::uint64_t>() > 0xFFFF'FFFFu
                               : (v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 0xFFFF'FFFFll))
        return fail(invalid_value(v, "u32"));
    return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

Result<std::int32_t> read_i32(const json& v) {
    if (!v.is_number_integer()) return fail(invalid_type(v, "i32"));
    // Accepts -2147483648 through 2147483647, and the cast from int64 then preserves the value.
    if (v.is_number_unsigned() ? v.get<std::uint64_t>() > 0x7FFF'FFFFu
                               : (v.get<std::int64_t>() < -0x8000'0000ll || v.get<std::int64_t>() > 0x7FFF'FFFFll))
        return fail(invalid_value(v, "i32"));
    return static_cast<std::int32_t>(v.get<std::int64_t>());
}

Result<double> read_f64(const json& v) {
    // Integer JSON values are accepted and converted to double.
    if (!v.is_number()) return fail(invalid_type(v, "f64"));
    return v.get<double>();
}

Result<float> read_f32(const json& v) {
    if (!v.is_number()) return fail(invalid_type(v, "f32"));
    return static_cast<float>(v.get<double>());
}

Result<Fields> Fields::of(const json& v) {
    if (!v.is_object()) return fail(invalid_type(v, "a map"));
    // The Fields object keeps only a reference, so v must outlive it.
    return Fields(v);
}

const json* Fields::find(std::string_view key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

const json* Args::present(std::string_view key) const {
    // A non-object argument value is read as empty, so each required key reports missing rather
    // than a type error.
    const json& object = object_.is_object() ? object_ : empty_object();
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string Args::missing(std::string_view key) const {
    // The missing message is itself wrapped by invalid, so the key and command appear twice, e.g.
    // "invalid args `city` for command `weather_get`: command weather_get missing required key
    // city".
    return invalid(key, fmt::format("command {} missing required key {}", command_, key));
}

std::string Args::invalid(std::string_view key, std::string_view message) const {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, message);
}

template <class T>
Result<T> Args::req(std::string_view key, Result<T> (*reader)(const json&)) const {
    const json* v = present(key);
    // Only an absent key is missing here; an explicit null reaches the reader and fails with
    // "invalid type: null".
    if (v == nullptr) return fail(missing(key));
    auto r = reader(*v);
    if (!r) return fail(invalid(key, r.error()));
    return r;
}

template <class T>
Result<std::optional<T>> Args::opt(std::string_view key, Result<T> (*reader)(const json&)) const {
    const json* v = present(key);
    // Absent and null both give none, while a present value of the wrong kind is still an error.
    if (v == nullptr || v->is_null()) return std::optional<T>();
    auto r = reader(*v);
    if (!r) return fail(invalid(key, r.error()));
    return std::optional<T>(std::move(*r));
}

Result<std::string> Args::text(std::string_view key) const { return req(key, read_text); }
Result<std::optional<std::string>> Args::opt_text(std::string_view key) const { return opt(key, read_text); }
Result<std::vector<std::string>> Args::texts(std::string_view key) const { return req(key, read_texts); }
Result<bool> Args::boolean(std::string_view key) const { return req(key, read_bool); }
Result<std::optional<bool>> Args::opt_boolean(std::string_view key) const { return opt(key, read_bool); }
Result<std::int64_t> Args::integer(std::string_view key) const { return req(key, read_i64); }
Result<std::optional<std::int64_t>> Args::opt_integer(std::string_view key) const { return opt(key, read_i64); }
Result<std::uint64_t> Args::uint(std::string_view key) const { return req(key, read_u64); }
Result<std::optional<std::uint64_t>> Args::opt_uint(std::string_view key) const { return opt(key, read_u64); }
Result<std::uint16_t> Args::port(std::string_view key) const { return req(key, read_port); }
// Reads through read_f32, so the double is narrowed to float.
Result<float> Args::number(std::string_view key) const { return req(key, read_f32); }

Result<json> Args::any(std::string_view key) const {
    // Unlike req, any accepts a present null and returns it as a copy.
    const json* v = present(key);
    if (v == nullptr) return fail(missing(key));
    return *v;
}

}  // namespace venno
