#pragma once
// The sections of the settings document the island window reads: where it
// sits, when it stays over other programs, gamer mode and per-program
// profiles. Read afresh on every use, so a saved change applies at once.
#include <string>
#include <vector>

#include "window/island.h"

namespace venno {

struct OverlayRules {
    std::string mode = "always";  // "always", "except", "only"
    std::vector<std::string> apps;
    bool hide_fullscreen = true;
    std::vector<std::string> keep_visible;
};

struct ProfileRule {
    std::string id;
    std::string name;
    bool enabled = true;
    std::vector<std::string> apps;
    std::vector<std::string> titles;
    IslandPosition position;
    std::string fullscreen = "show";  // "show" or "hide"
    bool gamer = false;
};

struct WindowSettings {
    IslandPosition position;
    OverlayRules overlay;
    bool gamer = false;
    std::vector<ProfileRule> profiles;
};

WindowSettings window_settings();

}  // namespace venno
