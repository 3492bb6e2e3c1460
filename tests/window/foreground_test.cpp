/*
 * Table tests for the foreground rules. ForegroundFacts describe the active program and Native
 * carries the overlay mode, the app lists and the profiles. foreground_verdict combines the two
 * into visibility, a gamer flag and the id of the matched profile. Small builders fill in only
 * what each case needs. Further tests cover exe name matching, display names, the JSON state and
 * file names.
 */
#include "window/foreground.h"

#include <gtest/gtest.h>

namespace venno {
namespace {

// The path is derived as /usr/bin/ plus the exe; by default the title is empty and the window is
// not full screen.
ForegroundFacts program(std::string exe, std::string title = "", bool fullscreen = false) {
    ForegroundFacts f;
    f.exe = std::move(exe);
    f.path = "/usr/bin/" + f.exe;
    f.title = std::move(title);
    f.fullscreen = fullscreen;
    return f;
}

// The desktop has no exe or title, only the desktop flag.
ForegroundFacts desktop() {
    ForegroundFacts f;
    f.desktop = true;
    return f;
}

Profile profile(std::string id, std::vector<std::string> apps, std::vector<std::string> titles) {
    Profile p;
    p.id = std::move(id);
    p.apps = std::move(apps);
    p.titles = std::move(titles);
    return p;
}

struct RuleCase {
    const char* name;
    ForegroundFacts facts;
    Native settings;
    ForegroundVerdict verdict;
};

// Fills the overlay as mode, app list, whether full screen hides, and the apps kept visible in
// full screen anyway.
Native overlay(std::string mode, std::vector<std::string> apps, bool hide_fullscreen = true,
               std::vector<std::string> keep = {}) {
    Native s;
    s.overlay = {std::move(mode), std::move(apps), hide_fullscreen, std::move(keep)};
    return s;
}

// gamer sets the global gamer switch, separate from any profile's own gamer flag.
Native with_profiles(Native s, std::vector<Profile> profiles, bool gamer = false) {
    s.profiles = std::move(profiles);
    s.gamer.enabled = gamer;
    return s;
}

TEST(ForegroundRules, Table) {
    Profile yt = profile("yt", {"chrome.exe"}, {"YouTube"});
    Profile hide_fs = profile("fs", {"mpv"}, {});
    hide_fs.fullscreen = "hide";
    Profile game_fs = hide_fs;
    game_fs.id = "game";
    game_fs.gamer = true;
    Profile show_fs = profile("show", {"vlc"}, {});
    Profile disabled = profile("off", {"vlc"}, {});
    disabled.enabled = false;
    // Whitespace-only or empty titles never match; titles are trimmed before matching, so "
    // Manual " matches "the manual.pdf".
    Profile blank_titles = profile("blank", {}, {"  ", ""});
    Profile titles_only = profile("titles", {}, {"  Manual "});

    // From the table: full screen hides by default, and the keep list matches case-folded, trimmed
    // and without .exe. The mode is compared exactly, so "Except" acts as always. "only" still
    // shows the desktop and an unknown program. A profile listing both apps and titles needs both
    // to match. A matched profile overrides the overlay rules, and gamer, global or in a profile,
    // shows over full screen with gamer set.
    const RuleCase cases[] = {
        {"always shows", program("gedit"), {}, {true, false, std::nullopt}},
        {"full screen hides", program("mpv", "", true), {}, {false, false, std::nullopt}},
        {"full screen kept visible",
         program("mpv", "", true),
         overlay("always", {}, true, {" MPV.exe "}),
         {true, false, std::nullopt}},
        {"full screen allowed", program("mpv", "", true), overlay("always", {}, false), {true, false, std::nullopt}},
        {"except listed", program("code"), overlay("except", {"code.exe"}), {false, false, std::nullopt}},
        {"except unlisted", program("gedit"), overlay("except", {"code.exe"}), {true, false, std::nullopt}},
        {"only listed, case folded", program("Code"), overlay("only", {"code.exe"}), {true, false, std::nullopt}},
        {"only: the desktop", desktop(), overlay("only", {"code.exe"}), {true, false, std::nullopt}},
        {"only: unknown program", program(""), overlay("only", {"code.exe"}), {true, false, std::nullopt}},
        {"only elsewhere", program("gedit"), overlay("only", {"code.exe"}), {false, false, std::nullopt}},
        {"mode compared exactly", program("code"), overlay("Except", {"code"}), {true, false, std::nullopt}},
        {"profile by app and title",
         program("chrome", "Music - YOUTUBE"),
         with_profiles({}, {yt}),
         {true, false, "yt"}},
        {"profile title misses", program("chrome", "Mail"), with_profiles({}, {yt}), {true, false, std::nullopt}},
        {"profile app misses", program("firefox", "YouTube"), with_profiles({}, {yt}), {true, false, std::nullopt}},
        {"titles only, trimmed",
         program("evince", "the manual.pdf"),
         with_profiles({}, {titles_only}),
         {true, false, "titles"}},
        {"blank titles never match",
         program("gedit", "x"),
         with_profiles({}, {blank_titles}),
         {true, false, std::nullopt}},
        {"empty profile never matches",
         program("gedit"),
         with_profiles({}, {profile("none", {}, {})}),
         {true, false, std::nullopt}},
        {"disabled profile skipped", program("vlc"), with_profiles({}, {disabled, show_fs}), {true, false, "show"}},
        {"profile hides full screen",
         program("mpv", "", true),
         with_profiles(overlay("always", {}, false), {hide_fs}),
         {false, false, "fs"}},
        {"gamer profile shows full screen",
         program("mpv", "", true),
         with_profiles({}, {game_fs}),
         {true, true, "game"}},
        {"profile shows over overlay rules",
         program("vlc", "", true),
         with_profiles(overlay("except", {"vlc"}), {show_fs}),
         {true, false, "show"}},
        {"global gamer wins in a profile",
         program("mpv", "", true),
         with_profiles({}, {hide_fs}, true),
         {true, true, "fs"}},
        {"global gamer over full screen",
         program("mpv", "", true),
         with_profiles({}, {}, true),
         {true, true, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The three fields are checked one by one, so a failure names the field along with the
        // case.
        auto v = foreground_verdict(c.facts, c.settings);
        EXPECT_EQ(v.visible, c.verdict.visible);
        EXPECT_EQ(v.gamer, c.verdict.gamer);
        EXPECT_EQ(v.profile, c.verdict.profile);
    }
}

TEST(ForegroundRules, ProgramNames) {
    // Names match after case folding and trimming, ignoring .exe on either side, but only as a
    // whole name: "cod" is not "code".
    EXPECT_TRUE(list_contains_exe("code", {"Code.EXE"}));
    EXPECT_TRUE(list_contains_exe("code.exe", {" code "}));
    EXPECT_FALSE(list_contains_exe("code", {"cod"}));
    EXPECT_FALSE(list_contains_exe("code", {}));
}

// From the cases: a description wins over the title unless it looks like a file name, equals the
// program name or is a runtime's generic description. java and javaw take the title. With nothing
// usable the exe is used, with repeated .exe suffixes stripped, as in game.exe.exe becoming game.
TEST(ForegroundRules, DisplayNames) {
    struct Case {
        const char* exe;
        const char* description;
        const char* title;
        const char* name;
    } cases[] = {
        {"gedit", "Text Editor", "notes.txt", "Text Editor"},
        {"java", "Something", "Minecraft", "Minecraft"},
        {"javaw.exe", "", "IDE", "IDE"},
        {"tool", "tool.bin", "Tool window", "Tool window"},  // a file name
        {"tool", "Tool", "", "tool"},                        // equals the program
        {"java", "Java", "", "java"},
        {"x", "OpenJDK Platform SE binary", "", "x"},
        {"game.exe.exe", "", "", "game"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(display_name_from(c.exe, c.description, c.title), c.name) << c.exe;
}

// The name comes from the description. visible is false because full screen hides under default
// settings. profile is null because no profile matched.
TEST(ForegroundRules, StateCarriesFactsAndVerdict) {
    auto facts = program("mpv", "Film", true);
    facts.exclusive = true;
    facts.description = "mpv Media Player";
    auto state = foreground_state(facts, {});
    EXPECT_EQ(foreground_json(state), (json{{"exe", "mpv"},
                                            {"name", "mpv Media Player"},
                                            {"fullscreen", true},
                                            {"exclusive", true},
                                            {"visible", false},
                                            {"profile", nullptr},
                                            {"gamer", false}}));
}

// Only the last path component is kept.
TEST(ForegroundRules, FileNames) { EXPECT_EQ(file_name_of("/usr/lib/firefox/firefox-bin"), "firefox-bin"); }

}  // namespace
}  // namespace venno
