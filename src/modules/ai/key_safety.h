#pragma once
// Rules that keep an API key where it belongs: it travels encrypted, or in
// plain HTTP only to this computer, and it never carries bytes that could
// split or smuggle a header.
#include <string_view>

namespace venno {

// True for https addresses and for plain http whose host is the loopback
// address ("localhost", 127.0.0.0/8, [::1]). Decided on the parsed address,
// so user-info and look-alike host names do not pass.
bool url_may_carry_key(std::string_view url);

// False when the key holds a line break or any other control character.
bool is_sendable_key(std::string_view key);

inline constexpr std::string_view kBaseUrlNotSafe = "La URL base debe ser https (o local)";
inline constexpr std::string_view kKeyNotSendable =
    "La API key guardada contiene saltos de línea u otros caracteres de control. Pégala de nuevo en Ajustes → "
    "Venno AI.";

}  // namespace venno
