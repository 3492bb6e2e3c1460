#pragma once
// Errors are values: a failing step returns its text, and VENNO_TRY hands it up
// to the caller unchanged. Nothing throws across the command bridge.
#include <expected>
#include <string>
#include <utility>

namespace venno {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace venno

// Evaluates an expected; on error returns it from the enclosing function,
// otherwise yields the value. Uses a GNU statement expression.
#define VENNO_TRY(...)                                                                        \
    ({                                                                                        \
        auto&& venno_try_result_ = (__VA_ARGS__);                                             \
        if (!venno_try_result_) return std::unexpected(std::move(venno_try_result_).error()); \
        std::move(venno_try_result_).value();                                                 \
    })
