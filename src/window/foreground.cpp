#include "window/foreground.h"

#include <map>
#include <mutex>

#include "kernel/events.h"
#include "kernel/settings/settings.h"
#include "kernel/unicode.h"
#include "kernel/threads.h"
#include "window/island.h"

namespace venno {
namespace {

std::string_view trim(std::string_view s) {
    const char* ws = " \t\r\n\v\f";
    auto first = s.find_first_not_of(ws);
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(ws);
    return s.substr(first, last - first + 1);
}

struct StateSlot {
    std::mutex mutex;
    std::optional<ForegroundState> cached;
};

StateSlot& state_slot() {
    static StateSlot slot;
    return slot;
}

struct ProfileSlot {
    std::mutex mutex;
    std::optional<std::string> active;
};

ProfileSlot& profile_slot() {
    static ProfileSlot slot;
    return slot;
}

}  // namespace

bool list_contains_exe(std::string_view exe, const std::vector<std::string>& list) {
    for (const auto& entry : list)
        if (same_program(trim(entry), exe)) return true;
    return false;
}

std::string file_name_of(std::string_view path) {
    auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool overlay_verdict(const ForegroundFacts& facts, const Overlay& overlay) {
    bool base = true;
    if (overlay.mode == "except")
        base = !list_contains_exe(facts.exe, overlay.apps);
    else if (overlay.mode == "only")
        // The desktop and an unknown program keep the island.
        base = list_contains_exe(facts.exe, overlay.apps) || facts.desktop || facts.exe.empty();
    if (base && facts.fullscreen && overlay.hide_fullscreen) return list_contains_exe(facts.exe, overlay.keep_visible);
    return base;
}

const Profile* matching_profile(const ForegroundFacts& facts, std::span<const Profile> profiles) {
    const std::string title = unicode_lower(facts.title);
    for (const auto& profile : profiles) {
        if (!profile.enabled) continue;
        const bool has_apps = !profile.apps.empty();
        const bool has_titles = !profile.titles.empty();
        if (has_apps && !has_titles && list_contains_exe(facts.exe, profile.apps)) return &profile;
        if (has_titles) {
            bool title_hit = false;
            for (const auto& fragment : profile.titles) {
                auto t = trim(fragment);
                if (!t.empty() && title.find(unicode_lower(t)) != std::string::npos) {
                    title_hit = true;
                    break;
                }
            }
            if (title_hit && (!has_apps || list_contains_exe(facts.exe, profile.apps))) return &profile;
        }
    }
    return nullptr;
}

ForegroundVerdict foreground_verdict(const ForegroundFacts& facts, const Native& settings) {
    ForegroundVerdict v;
    if (const Profile* profile = matching_profile(facts, settings.profiles)) {
        if (settings.gamer.enabled) {
            v.gamer = true;
            v.visible = true;
        } else {
            v.gamer = profile->gamer;
            v.visible = profile->gamer || !(facts.fullscreen && profile->fullscreen == "hide");
        }
        v.profile = profile->id;
        return v;
    }
    v.gamer = settings.gamer.enabled;
    v.visible = v.gamer || overlay_verdict(facts, settings.overlay);
    return v;
}

ForegroundState foreground_state(const ForegroundFacts& facts, const Native& settings) {
    auto verdict = foreground_verdict(facts, settings);
    ForegroundState s;
    s.exe = facts.exe;
    s.name = display_name_from(facts.exe, facts.description, facts.title);
    s.fullscreen = facts.fullscreen;
    s.exclusive = facts.exclusive;
    s.visible = verdict.visible;
    s.profile = verdict.profile;
    s.gamer = verdict.gamer;
    return s;
}

json foreground_json(const ForegroundState& s) {
    return json{{"exe", s.exe},
                {"name", s.name},
                {"fullscreen", s.fullscreen},
                {"exclusive", s.exclusive},
                {"visible", s.visible},
                {"profile", s.profile ? json(*s.profile) : json(nullptr)},
                {"gamer", s.gamer}};
}

std::string display_name_from(std::string_view exe, std::string_view description, std::string_view title) {
    // Java programs all share one launcher: the window says more.
    if ((same_program(exe, "java") || same_program(exe, "javaw")) && !title.empty()) return std::string(title);
    auto d = trim(description);
    if (!d.empty()) {
        const std::string lower = unicode_lower(d);
        const bool file_like = d.find('.') != std::string_view::npos && d.find(' ') == std::string_view::npos;
        if (!file_like && lower.find("platform se binary") == std::string::npos && lower != "java" &&
            !iequals_ascii(d, exe))
            return std::string(d);
    }
    if (!title.empty()) return std::string(title);
    return std::string(without_exe_suffixes(exe));
}

namespace {

// Descriptions are read once per program path for the life of the process.
std::string cached_description(std::string_view path) {
    if (path.empty()) return {};
    static std::mutex mutex;
    static std::map<std::string, std::string, std::less<>> cache;
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(path); it != cache.end()) return it->second;
    }
    // Looked up outside the lock: it reads files.
    std::string description = foreground_os::program_description(path);
    std::lock_guard lock(mutex);
    cache.emplace(std::string(path), description);
    return description;
}

}  // namespace

std::string app_display_name(std::string_view exe, std::string_view path, std::string_view title) {
    return display_name_from(exe, cached_description(path), title);
}

std::optional<std::string> active_profile() {
    auto& slot = profile_slot();
    std::lock_guard lock(slot.mutex);
    return slot.active;
}

void evaluate_foreground() {
    auto facts = foreground_os::facts();
    if (!facts || facts->is_island) return;
    facts->description = cached_description(facts->path);
    const ForegroundState state = foreground_state(*facts, native_settings());

    bool profile_changed = false;
    {
        auto& slot = profile_slot();
        std::lock_guard lock(slot.mutex);
        profile_changed = slot.active != state.profile;
        slot.active = state.profile;
    }
    // Not under the profile lock: the layout reads the active profile.
    if (profile_changed) layout_island();

    auto& slot = state_slot();
    std::lock_guard lock(slot.mutex);
    if (slot.cached && *slot.cached == state) {
        // Raising a window that is already on top only makes the window
        // manager and the toolkit restack and redraw for nothing.
        if (auto island = island_window(); state.visible && island && !island_os::on_top(*island)) set_island_topmost();
        return;
    }
    if (state.visible) {
        if (!island_flags().user_hidden && island_window()) {
            apply_island_style();
            show_island();
        }
    } else {
        hide_island();
    }
    emit_json("island://foreground", foreground_json(state));
    slot.cached = state;
}

void refresh_foreground() {
    {
        auto& slot = state_slot();
        std::lock_guard lock(slot.mutex);
        slot.cached.reset();
    }
    if (foreground_os::started())
        foreground_os::wake();
    else
        evaluate_foreground();
}

void foreground_watcher_main() { foreground_os::watch(evaluate_foreground); }

Result<void> start_foreground_thread() {
    return spawn_named_thread(std::string(thread_name::kForeground), foreground_watcher_main);
}

std::optional<ForegroundState> foreground_cached() {
    auto& slot = state_slot();
    std::lock_guard lock(slot.mutex);
    return slot.cached;
}

Result<json> foreground_current_command(const CommandCall&) {
    auto cached = foreground_cached();
    if (!cached) return json(nullptr);
    return foreground_json(*cached);
}

}  // namespace venno
