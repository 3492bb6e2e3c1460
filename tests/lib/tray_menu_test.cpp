#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "kernel/process.h"
#include "lib/setup.h"
#include "lib/tray_menu.h"
#include "support/event_recorder.h"
#include "window/island.h"

namespace venno {
namespace {

const std::function<void()> kNoQuit = [] { ADD_FAILURE() << "quit asked"; };

// Without a window the island operations only keep their flags, which is
// what these rules are about.
TEST(TrayMenu, ToggleTwiceLeavesTheUserHiddenFlagAsItWas) {
    Island island;
    ASSERT_FALSE(island.flags().user_hidden);
    on_tray_menu_event(island, "toggle", kNoQuit);
    EXPECT_TRUE(island.flags().user_hidden);
    on_tray_menu_event(island, "toggle", kNoQuit);
    EXPECT_FALSE(island.flags().user_hidden);
}

TEST(TrayMenu, SettingsShowsTheIslandAndOpensTheSettingsPanel) {
    Island island;
    testing::EventRecorder recorder;
    on_tray_menu_event(island, "toggle", kNoQuit);
    ASSERT_TRUE(island.flags().user_hidden);
    on_tray_menu_event(island, "settings", kNoQuit);
    EXPECT_FALSE(island.flags().user_hidden);
    auto panel = recorder.wait_for("island://open-panel");
    ASSERT_TRUE(panel.has_value());
    EXPECT_EQ(*panel, json("settings"));
}

TEST(TrayMenu, UnknownItemsAndResetLeaveTheFlagAlone) {
    Island island;
    testing::EventRecorder recorder;
    on_tray_menu_event(island, "reset", kNoQuit);
    on_tray_menu_event(island, "nonsense", kNoQuit);
    EXPECT_FALSE(island.flags().user_hidden);
    EXPECT_TRUE(recorder.events().empty());
}

// What the loader opens before main runs, whatever library names it: the
// test program links the whole composition root, as the island does.
TEST(StartUp, LibrariesOfOneFeatureAreOpenedWhenItIsFirstUsed) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec) << ec.message();
    auto listed = run_process({.argv = {"ldd", self.string()}});
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->exit_code, 0) << listed->err;
    ASSERT_NE(listed->out.find("libgtk-3"), std::string::npos) << listed->out;
    // The tray's indicator (and the menu libraries under it), dictation's
    // recognizer, curl (and its SSH, LDAP and RTMP libraries), the sound
    // server's client (and the sound file library with its codecs).
    for (const char* late : {"appindicator", "pocketsphinx", "libcurl", "libssh2", "libldap", "librtmp", "libpulse",
                             "libsndfile", "libFLAC", "libvorbis"})
        EXPECT_EQ(listed->out.find(late), std::string::npos) << late << " in\n" << listed->out;
}

// What the indicator really holds after the setup step's build: ids, texts and
// order of the menu items, the separator, the icon's id and tooltip; and what
// choosing each item does, quit included.
TEST(TrayIcon, TheBuiltMenuIsTheOneTheUserSees) {
    Island island;
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    int quits = 0;
    auto tray = build_tray(island, [&quits] { ++quits; });
    ASSERT_TRUE(tray) << tray.error();
    const auto shown = (*tray)->shown();
    EXPECT_EQ(shown.id, "venno-tray");
    EXPECT_EQ(shown.tooltip, "Venno Island");
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& item : shown.items) items.emplace_back(item.id, item.text);
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{
                         {"toggle", "Mostrar / ocultar la isla"},
                         {"settings", "Ajustes"},
                         {"reset", "Recolocar la isla"},
                         {"", ""},
                         {"quit", "Salir de Venno Island"},
                     }));

    ASSERT_FALSE(island.flags().user_hidden);
    ASSERT_TRUE((*tray)->activate("toggle"));
    EXPECT_TRUE(island.flags().user_hidden);
    testing::EventRecorder recorder;
    ASSERT_TRUE((*tray)->activate("settings"));
    EXPECT_FALSE(island.flags().user_hidden);
    auto panel = recorder.wait_for("island://open-panel");
    ASSERT_TRUE(panel.has_value());
    EXPECT_EQ(*panel, json("settings"));
    EXPECT_FALSE((*tray)->activate(""));
    EXPECT_EQ(quits, 0);
    ASSERT_TRUE((*tray)->activate("quit"));
    EXPECT_EQ(quits, 1);
    // Taken down with its owner (leaks show under the sanitizer).
    tray->reset();
}

TEST(SecondLaunch, ShowsAnIslandTheUserHid) {
    Island island;
    on_tray_menu_event(island, "toggle", kNoQuit);
    ASSERT_TRUE(island.flags().user_hidden);
    on_second_instance(island, Handover{{"venno-island", "--x"}, "/"});
    EXPECT_FALSE(island.flags().user_hidden);
}

}  // namespace
}  // namespace venno
