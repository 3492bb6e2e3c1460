/*
 * Turns the OS layer's window facts into a short list of running applications and serves it as the
 * "running_apps" command. pick_running_apps walks the windows in the order given (topmost first)
 * and drops hidden, own, tool, owned, cloaked and untitled ones. Survivors are keyed by
 * lower-cased file name plus display name, so a program with several windows appears once, with
 * the title and path of its topmost window. The command reads the windows afresh on each call and
 * names programs through the ProgramNames it was given.
 */
#include "window/running_apps.h"

#include <algorithm>
#include <array>

#include "kernel/unicode.h"
#include "window/foreground.h"

namespace venno {
namespace {

// Shell programs whose windows count only as the file explorer itself.
constexpr std::array<std::string_view, 6> kShellPrograms = {
    "explorer.exe",      "searchhost.exe",          "shellexperiencehost.exe", "startmenuexperiencehost.exe",
    "textinputhost.exe", "applicationframehost.exe"};

}  // namespace

json running_app_json(const RunningApp& a) {
    return json{{"exe", a.exe}, {"name", a.name}, {"title", a.title}, {"path", a.path}};
}

std::vector<RunningApp> pick_running_apps(std::span<const WindowFacts> windows, const DisplayNameFn& display_name) {
    std::vector<RunningApp> out;
    for (const auto& w : windows) {
        if (!w.visible || w.own || w.tool || w.owned || w.cloaked || w.title.empty()) continue;
        std::string exe = unicode_lower(file_name_of(w.path));
        // A window whose program path is unknown gives an empty file name and is skipped.
        if (exe.empty()) continue;
        // Shell helper windows are kept only when their title is exactly this string; any other
        // title drops them.
        if (std::find(kShellPrograms.begin(), kShellPrograms.end(), exe) != kShellPrograms.end() &&
            w.title != "Explorador de archivos")
            continue;
        std::string name = display_name(exe, w.path, w.title);
        const bool seen =
            std::any_of(out.begin(), out.end(), [&](const RunningApp& a) { return a.exe == exe && a.name == name; });
        if (seen) continue;
        out.push_back(RunningApp{std::move(exe), std::move(name), w.title, w.path});
    }
    // The cap applies after de-duplication, so the 60 topmost distinct records survive.
    if (out.size() > kMaxRunningApps) out.resize(kMaxRunningApps);
    return out;
}

std::vector<CommandEntry> running_apps_commands(ProgramNames& names) {
    return {
        {"running_apps", CommandMode::Sync,
         [&names](const CommandCall&) -> Result<json> {
             const auto windows = running_apps_os::windows();
             const DisplayNameFn display_name = [&names](std::string_view exe, std::string_view path,
                                                         std::string_view title) {
                 return names.display_name(exe, path, title);
             };
             json out = json::array();
             for (const auto& app : pick_running_apps(windows, display_name)) out.push_back(running_app_json(app));
             return out;
         }},
    };
}

}  // namespace venno
