#include "window/foreground.h"

#include <map>
#include <system_error>

#include "kernel/ascii.h"
#include "kernel/guarded.h"
#include "kernel/events.h"
#include "kernel/settings/settings.h"
#include "kernel/unicode.h"
#include "window/island.h"

namespace venno {
// Entries are trimmed of ASCII whitespace before same_program compares them with exe.
bool list_contains_exe(std::string_view exe, const std::vector<std::string>& list) {
    for (const auto& entry : list)
        if (same_program(trim_ascii(entry), exe)) return true;
    return false;
}

// Splits at the last '/': "/usr/bin/foo" gives "foo", and a path ending in '/' gives an empty
// name.
std::string file_name_of(std::string_view path) {
    auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Any mode other than "except" or "only" shows the island for every program, before the fullscreen
// rule is applied.
bool overlay_verdict(const ForegroundFacts& facts, const Overlay& overlay) {
    bool base = true;
    if (overlay.mode == "except")
        base = !list_contains_exe(facts.exe, overlay.apps);
    else if (overlay.mode == "only")
        // The desktop and an unknown program keep the island.
        base = list_contains_exe(facts.exe, overlay.apps) || facts.desktop || facts.exe.empty();
    // When hide_fullscreen is set, a fullscreen program hides an otherwise shown island unless
    // that program is listed in keep_visible.
    if (base && facts.fullscreen && overlay.hide_fullscreen) return list_contains_exe(facts.exe, overlay.keep_visible);
    return base;
}

// Profiles are tried in order and the first match wins. A profile with apps only matches by
// program. A profile with titles needs a case-insensitive title fragment to hit, plus the program
// among its apps if any are listed. A profile with neither apps nor titles never matches.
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
                auto t = trim_ascii(fragment);
                // Blank fragments are skipped, since an empty string would be found in every
                // title.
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
        // Global gamer mode overrides the profile, making the island gamer and visible whatever
        // the profile's fullscreen rule says.
        if (settings.gamer.enabled) {
            v.gamer = true;
            v.visible = true;
        } else {
            v.gamer = profile->gamer;
            // A non-gamer profile hides the island only for a fullscreen window, and only when its
            // fullscreen setting is "hide".
            v.visible = profile->gamer || !(facts.fullscreen && profile->fullscreen == "hide");
        }
        v.profile = profile->id;
        return v;
    }
    v.gamer = settings.gamer.enabled;
    // Without a matching profile, gamer mode forces the island visible; otherwise the overlay
    // rules decide.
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
    auto d = trim_ascii(description);
    if (!d.empty()) {
        const std::string lower = unicode_lower(d);
        // A description containing a dot and no space, such as "foo.exe", is taken for a file name
        // and passed over.
        const bool file_like = d.find('.') != std::string_view::npos && d.find(' ') == std::string_view::npos;
        // A description saying "platform se binary" or "java", or one equal to the exe name, falls
        // through to the title and then to the exe name without its suffixes.
        if (!file_like && lower.find("platform se binary") == std::string::npos && lower != "java" &&
            !iequals_ascii(d, exe))
            return std::string(d);
    }
    if (!title.empty()) return std::string(title);
    return std::string(without_exe_suffixes(exe));
}

std::string ProgramNames::description(std::string_view path) {
    if (path.empty()) return {};
    using Cache = std::map<std::string, std::string, std::less<>>;
    auto known = descriptions_.with_locked([&](const Cache& c) -> std::optional<std::string> {
        if (auto it = c.find(path); it != c.end()) return it->second;
        return std::nullopt;
    });
    if (known) return *known;
    // Looked up outside the lock: it reads files.
    std::string description = foreground_os::program_description(path);
    // A miss is stored even when the description is empty, so each path is looked up only once. If
    // two threads race, emplace keeps the first value stored.
    descriptions_.with_locked([&](Cache& c) { c.emplace(std::string(path), description); });
    return description;
}

std::string ProgramNames::display_name(std::string_view exe, std::string_view path, std::string_view title) {
    return display_name_from(exe, description(path), title);
}

void ForegroundWatcher::evaluate() {
    auto facts = foreground_os::facts(island_);
    // With no facts, or with the island itself in front, the state is left as it was.
    if (!facts || facts->is_island) return;
    facts->description = names_.description(facts->path);
    const ForegroundState state = foreground_state(*facts, native_settings());

    const bool profile_changed = active_profile_.with_locked([&](std::optional<std::string>& active) {
        const bool changed = active != state.profile;
        active = state.profile;
        return changed;
    });
    // Not under the profile lock: the layout reads the active profile.
    if (profile_changed) island_.layout();

    cached_.with_locked([&](std::optional<ForegroundState>& cached) {
        // An unchanged state emits nothing and only re-raises a visible island that has lost its
        // place on top.
        if (cached && *cached == state) {
            // Raising a window that is already on top only makes the window
            // manager and the toolkit restack and redraw for nothing.
            if (state.visible && !island_.flags().user_hidden && !island_.on_top()) island_.set_topmost();
            return;
        }
        // A hide always applies, but a user-hidden island is never shown here.
        if (!state.visible)
            island_.hide();
        else if (!island_.flags().user_hidden)
            island_.show();
        emit_json("island://foreground", foreground_json(state));
        cached = state;
    });
}

void ForegroundWatcher::refresh() {
    // Clearing the cache makes the next evaluation emit even when nothing changed. With the thread
    // running, that thread is woken to evaluate; otherwise evaluation runs on the caller's thread.
    cached_.set(std::nullopt);
    if (wake_fd_.load() >= 0)
        foreground_os::wake(wake_fd_);
    else
        evaluate();
}

Result<void> ForegroundWatcher::start() {
    if (watch_) return {};
    try {
        watch_ = std::make_unique<BackgroundWatch>(
            [this](WatchControl& control) { foreground_os::watch([this] { evaluate(); }, control, wake_fd_); },
            std::string(kForegroundThread));
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
    return {};
}

void ForegroundWatcher::stop() { watch_.reset(); }

}  // namespace venno
