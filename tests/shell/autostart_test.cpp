/*
 * Checks the autostart support: how the program path is quoted for a desktop entry's Exec key, the
 * exact entry text, whether an entry counts as turned on, how a build from this project's tree is
 * recognised, and the three plugin commands that write, report and remove the entry in the user's
 * autostart folder. The command test uses the real entry path and removes it first, so it always
 * starts with no entry.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "shell/autostart.h"
#include "support/call.h"
#include "support/scratch.h"

namespace venno {
namespace {

TEST(Autostart, ExecArgumentsAreQuotedByTheDesktopEntryRules) {
    struct Case {
        std::string_view arg, written;
    } cases[] = {
        {"/opt/venno/venno-island", "/opt/venno/venno-island"},
        {"/home/ana/Mis programas/venno-island", R"("/home/ana/Mis programas/venno-island")"},
        {"/tmp/a$b", R"("/tmp/a\\$b")"},
        {"/tmp/a\"b", R"("/tmp/a\\"b")"},
        {"/tmp/a\\b", R"("/tmp/a\\\\b")"},
        {"/tmp/a`b", R"("/tmp/a\\`b")"},
        {"/tmp/100%", "/tmp/100%%"},
        {"", R"("")"},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_exec_arg(c.arg), c.written) << c.arg;
}

TEST(Autostart, EntryStartsTheProgramWithTheAutostartArgument) {
    // The entry text is compared whole, so any change of keys, values or their order breaks this
    // test.
    EXPECT_EQ(autostart_entry("/opt/venno/venno-island"),
              "[Desktop Entry]\nType=Application\nName=Venno Island\nExec=/opt/venno/venno-island --autostart\n"
              "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
}

TEST(Autostart, EntriesTurnedOffByTheDesktopCountAsDisabled) {
    struct Case {
        std::string_view text;
        bool active;
    } cases[] = {
        {"[Desktop Entry]\nExec=x\n", true},
        {"[Desktop Entry]\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden = true\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
    };
    // Hidden=true or X-GNOME-Autostart-enabled=false turn an entry off, with spaces around =
    // allowed, but only inside the [Desktop Entry] group: the same key under an action group
    // leaves it on.
    for (const auto& c : cases) EXPECT_EQ(entry_is_active(c.text), c.active) << c.text;
}

// A build of this project is told by its build tree's CMake cache, beside
// the executable or above it; a folder's name says nothing.
TEST(Autostart, DevelopmentBuildsAreThoseInThisProjectsBuildTree) {
    // A comment and another key come before the project name, so the name must be found among
    // other lines.
    const std::string ours =
        "# This is the CMakeCache file.\nCMAKE_BUILD_TYPE:STRING=Debug\n"
        "CMAKE_PROJECT_NAME:STATIC=venno_island\n";
    const std::string theirs = "CMAKE_PROJECT_NAME:STATIC=other_tool\n";
    struct Case {
        std::string executable;                  // under the scratch folder
        std::optional<std::string> cache_place;  // the folder holding CMakeCache.txt
        std::string cache;
        bool development;
    } cases[] = {
        {"opt/build/venno-island", std::nullopt, "", false},
        {"home/ana/Build/apps/venno-island", std::nullopt, "", false},
        {"src/venno/build/test/venno-island", "src/venno/build/test", ours, true},
        {"src/venno/out/bin/venno-island", "src/venno/out", ours, true},
        {"src/venno/target/venno-island", "src/venno/target", ours, true},
        {"opt/build/venno-island", "opt/build", theirs, false},
        {"opt/build/venno-island", "opt/build", "CMAKE_BUILD_TYPE:STRING=Release\n", false},
        {"opt/build/venno-island", "opt/build", "CMAKE_PROJECT_NAME:STATIC=venno_island_extra\n", false},
        {"opt/apps/venno-island", "opt/apps/venno-island-src", ours, false},  // a sibling, not above
    };
    // Each case gets its own scratch root. A folder named build without a cache is not enough, and
    // a cache above the executable counts only with the exact project name: another project, a
    // longer name or a cache without the name do not, nor does a cache in a sibling folder.
    for (const auto& c : cases) {
        testing::ScratchDir root;
        const auto executable = root.path() / c.executable;
        std::filesystem::create_directories(executable.parent_path());
        // The executable is an empty file; only its place matters.
        testing::write_file(executable, "");
        if (c.cache_place) {
            std::filesystem::create_directories(root.path() / *c.cache_place);
            testing::write_file(root.path() / *c.cache_place / "CMakeCache.txt", c.cache);
        }
        EXPECT_EQ(is_development_build(executable.string()), c.development) << c.executable;
    }
    // An empty path is not a development build.
    EXPECT_FALSE(is_development_build(""));
    // And the tests themselves run from this project's build tree.
    EXPECT_TRUE(is_development_build(std::filesystem::read_symlink("/proc/self/exe").string()));
}

TEST(Autostart, CommandsManageTheEntryInTheUsersConfigFolder) {
    const auto path = autostart_entry_path();
    EXPECT_EQ(path.filename(), "es.venno.island.desktop");
    EXPECT_EQ(path.parent_path().filename(), "autostart");
    // Removing the entry first makes the first is_enabled report false whatever an earlier run
    // left.
    std::filesystem::remove(path);

    EXPECT_EQ(testing::call_command("plugin:autostart|is_enabled").value, json(false));
    auto enabled = testing::call_command("plugin:autostart|enable");
    ASSERT_TRUE(enabled.ok) << enabled.error;
    EXPECT_EQ(enabled.value, json(nullptr));
    std::ifstream in(path);
    std::string text(std::istreambuf_iterator<char>(in), {});
    // The Exec line must hold the running binary's path, quoted as above, followed by --autostart.
    EXPECT_NE(text.find("Exec=" + quote_exec_arg(current_executable()) + " --autostart\n"), std::string::npos);
    EXPECT_EQ(testing::call_command("plugin:autostart|is_enabled").value, json(true));

    // Switched off by the desktop's own settings: reported as off.
    std::ofstream(path, std::ios::app) << "Hidden=true\n";
    // The file still exists, yet the appended Hidden=true must make is_enabled report false.
    EXPECT_EQ(testing::call_command("plugin:autostart|is_enabled").value, json(false));

    EXPECT_TRUE(testing::call_command("plugin:autostart|disable").ok);
    // disable deletes the file rather than marking it hidden.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(testing::call_command("plugin:autostart|disable").ok) << "disabling twice is fine";
    EXPECT_EQ(testing::call_command("plugin:autostart|is_enabled").value, json(false));
}

}  // namespace
}  // namespace venno
