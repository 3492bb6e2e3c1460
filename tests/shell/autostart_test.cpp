#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/autostart.h"
#include "support/call.h"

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
    for (const auto& c : cases) EXPECT_EQ(entry_is_active(c.text), c.active) << c.text;
}

TEST(Autostart, DevelopmentBuildsAreRecognised) {
    EXPECT_TRUE(is_development_build("/work/venno/build/release/venno-island"));
    EXPECT_TRUE(is_development_build("/work/venno/BUILD/test/venno-island"));
    EXPECT_TRUE(is_development_build("/a/Build/venno-island"));
    EXPECT_FALSE(is_development_build("/usr/bin/venno-island"));
    EXPECT_FALSE(is_development_build("/home/ana/buildings/venno-island"));
    EXPECT_FALSE(is_development_build("/home/ana/build-venno"));
}

TEST(Autostart, CommandsManageTheEntryInTheUsersConfigFolder) {
    const auto path = autostart_entry_path();
    EXPECT_EQ(path.filename(), "es.venno.island.desktop");
    EXPECT_EQ(path.parent_path().filename(), "autostart");
    std::filesystem::remove(path);

    EXPECT_EQ(testing::call_command("plugin:autostart|is_enabled").value, json(false));
    auto enabled = testing::call_command("plugin:autostart|enable");
    ASSERT_TRUE(enabled.ok) << enabled.error;
    EXPECT_EQ(enabled.value, json(nullptr));
    std::ifstream in(path);
    std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("Exec=" + quote_exec_arg(current_executable()) + " --autostart\n"), std::string::npos);
    EXPECT_EQ(testing::call_command("plugin:autostart|is_enabled").value, json(true));

    // Switched off by the desktop's own settings: reported as off.
    std::ofstream(path, std::ios::app) << "Hidden=true\n";
    EXPECT_EQ(testing::call_command("plugin:autostart|is_enabled").value, json(false));

    EXPECT_TRUE(testing::call_command("plugin:autostart|disable").ok);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(testing::call_command("plugin:autostart|disable").ok) << "disabling twice is fine";
    EXPECT_EQ(testing::call_command("plugin:autostart|is_enabled").value, json(false));
}

}  // namespace
}  // namespace venno
