#pragma once
// Installed applications (desktop entries) and the picker's known places.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/guarded.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

struct AppEntry {
    std::string name;
    std::string id;  // the desktop id ("org.gnome.Terminal.desktop")
    bool operator==(const AppEntry&) const = default;
};
json app_entry_json(const AppEntry& entry);

// Drops uninstallers, web links and entries without a name or id; sorts by
// lower-cased name (stable) and drops a name equal to the one kept before it.
std::vector<AppEntry> filter_apps(std::vector<AppEntry> raw);

using AppClock = std::chrono::steady_clock;
inline constexpr std::chrono::seconds kAppListMaxAge{600};

inline constexpr std::string_view kAppNotFound = "App no encontrada";

// The applications as last listed.
class AppListCache {
public:
    // The cached list when it is younger than 600 s and no refresh is asked,
    // else a fresh enumeration, which then replaces the cache whole.
    std::vector<AppEntry> list(bool refresh, AppClock::time_point now,
                               const std::function<std::vector<AppEntry>()>& enumerate);
    // The cached entry with this id, of whatever age; nothing before any list.
    std::optional<AppEntry> cached(std::string_view id) const;
    // Starts a listed application; "App no encontrada" for an id not in the cache.
    Result<void> launch(std::string_view id) const;

private:
    struct State {
        std::optional<AppClock::time_point> taken;
        std::vector<AppEntry> list;
    };
    Guarded<State> state_;
};

struct Place {
    std::string name;
    std::string path;
    std::string icon;
    bool operator==(const Place&) const = default;
};
json place_json(const Place& place);

// A drive as the places list shows it: "label (mount point)", or the mount
// point alone when it has no label.
Place drive_place(std::string_view label, std::string_view mount_point);

// The user's folders that exist, in the picker's order (fs_places then adds
// the drives).
std::vector<Place> known_places();

namespace apps_os {
std::vector<AppEntry> enumerate();  // unfiltered, in the system's order
Result<void> launch(std::string_view id);
}  // namespace apps_os

}  // namespace venno
