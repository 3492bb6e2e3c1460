#pragma once
// GIO plumbing shared by the desktop layer's Linux files.
#include <gio/gio.h>

#include <string>
#include <string_view>

namespace venno::gio {

// The path's file:// URI (made absolute, every unsafe byte escaped).
std::string uri_of(std::string_view path);

}  // namespace venno::gio
