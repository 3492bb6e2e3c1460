#pragma once
// The core's typed view of the settings document: the few sections the core
// itself acts on. Every other key belongs to the front end alone.
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/json.h"

namespace venno {

struct Position {
    std::string anchor = "center";  // "left", "right", "custom"; anything else centres
    double margin_top = 6.0;        // logical pixels
    double margin_x = 24.0;
    double custom_x = 0.0;
    std::uint64_t monitor = 0;  // index into the monitor list
    bool operator==(const Position&) const = default;
};

struct Overlay {
    std::string mode = "always";  // "always", "except", "only"
    std::vector<std::string> apps;
    bool hide_fullscreen = true;
    std::vector<std::string> keep_visible;
    bool operator==(const Overlay&) const = default;
};

struct Music {
    bool allow_other_players = false;
    bool operator==(const Music&) const = default;
};

struct Clipboard {
    bool enabled = true;
    bool paused = false;
    std::uint64_t max_items = 200;  // kept as stored; the clipboard store bounds it
    bool operator==(const Clipboard&) const = default;
};

struct Gamer {
    bool enabled = false;
    bool operator==(const Gamer&) const = default;
};

struct Profile {
    std::string id;
    std::string name;
    bool enabled = true;
    std::vector<std::string> apps;
    std::vector<std::string> titles;
    Position position;
    std::string fullscreen = "show";  // "show" or "hide"
    bool gamer = false;
    bool operator==(const Profile&) const = default;
};

struct Native {
    Position position;
    Overlay overlay;
    Music music;
    Clipboard clipboard;
    Gamer gamer;
    std::vector<Profile> profiles;
    bool operator==(const Native&) const = default;
};

// Reads the view from a document. Records may be objects (by key, unknown
// keys skipped, missing keys defaulted) or arrays (fields in declaration
// order). Anything that does not fit, at any depth, gives the default view.
Native native_from(const json& document);

}  // namespace venno
