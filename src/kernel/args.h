#pragma once
// Reading command arguments by key, with the bridge's English error texts:
//   invalid args `key` for command `name`: <reader message>
// The reader messages follow the usual JSON-deserializer wording, e.g.
// "invalid type: null, expected a string".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

// Value readers shared by arguments and by record fields. Each answers the
// value or the reader's message (without any key or command context).
Result<std::string> read_text(const json& v);
Result<std::vector<std::string>> read_texts(const json& v);
Result<bool> read_bool(const json& v);
Result<std::int64_t> read_i64(const json& v);
Result<std::uint64_t> read_u64(const json& v);
Result<std::uint16_t> read_port(const json& v);
Result<std::uint32_t> read_u32(const json& v);
Result<std::int32_t> read_i32(const json& v);
Result<double> read_f64(const json& v);
Result<float> read_f32(const json& v);

// "integer `5`", "string \"a\"", "null" ... as reader messages name values.
std::string describe_json_value(const json& v);

// Reads a record's fields: missing optional fields take defaults, required
// ones answer "missing field `name`". Owning modules build their readers
// from these.
class Fields {
public:
    explicit Fields(const json& object) : object_(object) {}
    static Result<Fields> of(const json& v);  // "invalid type: ..., expected a map"

    const json* find(std::string_view key) const;
    template <class T>
    Result<T> required(std::string_view key, Result<T> (*reader)(const json&)) const {
        const json* v = find(key);
        if (v == nullptr) return fail("missing field `" + std::string(key) + "`");
        return reader(*v);
    }
    // Absent or null gives the fallback.
    template <class T>
    Result<T> optional(std::string_view key, Result<T> (*reader)(const json&), T fallback) const {
        const json* v = find(key);
        if (v == nullptr || v->is_null()) return fallback;
        return reader(*v);
    }
    template <class T>
    Result<std::optional<T>> maybe(std::string_view key, Result<T> (*reader)(const json&)) const {
        const json* v = find(key);
        if (v == nullptr || v->is_null()) return std::optional<T>();
        auto r = reader(*v);
        if (!r) return std::unexpected(r.error());
        return std::optional<T>(std::move(*r));
    }

private:
    const json& object_;
};

class Args {
public:
    Args(const json& object, std::string_view command) : object_(object), command_(command) {}

    Result<std::string> text(std::string_view key) const;
    Result<std::optional<std::string>> opt_text(std::string_view key) const;
    Result<std::vector<std::string>> texts(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    Result<std::optional<bool>> opt_boolean(std::string_view key) const;
    Result<std::int64_t> integer(std::string_view key) const;
    Result<std::optional<std::int64_t>> opt_integer(std::string_view key) const;
    Result<std::uint64_t> uint(std::string_view key) const;
    Result<std::optional<std::uint64_t>> opt_uint(std::string_view key) const;
    Result<std::uint16_t> port(std::string_view key) const;
    Result<float> number(std::string_view key) const;
    Result<json> any(std::string_view key) const;

    // A record read by its owning module's reader.
    template <class T>
    Result<T> record(std::string_view key, Result<T> (*reader)(const json&)) const {
        const json* v = present(key);
        if (v == nullptr) return fail(missing(key));
        auto r = reader(*v);
        if (!r) return fail(invalid(key, r.error()));
        return r;
    }
    // The same, absent or null giving none.
    template <class T>
    Result<std::optional<T>> opt_record(std::string_view key, Result<T> (*reader)(const json&)) const {
        const json* v = present(key);
        if (v == nullptr || v->is_null()) return std::optional<T>();
        auto r = reader(*v);
        if (!r) return fail(invalid(key, r.error()));
        return std::optional<T>(std::move(*r));
    }

    std::string_view command() const { return command_; }

private:
    const json* present(std::string_view key) const;  // null for absent
    std::string missing(std::string_view key) const;
    std::string invalid(std::string_view key, std::string_view message) const;
    template <class T>
    Result<T> req(std::string_view key, Result<T> (*reader)(const json&)) const;
    template <class T>
    Result<std::optional<T>> opt(std::string_view key, Result<T> (*reader)(const json&)) const;

    const json& object_;
    std::string_view command_;
};

}  // namespace venno
