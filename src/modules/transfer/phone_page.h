#pragma once
// The page a phone opens from the session address: one self-contained HTML
// document, the same for every session (it finds its routes from its own
// address), built into the program from phone_page.html.
#include <string_view>

namespace venno {

std::string_view phone_page();

}  // namespace venno
