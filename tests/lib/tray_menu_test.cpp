#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <link.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// The libraries the running program names in its own dynamic section, which
// the loader opens before main runs.
std::vector<std::string> needed_libraries() {
    std::vector<std::string> names;
    const char* strings = nullptr;
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
    if (strings == nullptr) return names;
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_NEEDED) names.emplace_back(strings + d->d_un.d_val);
    return names;
}

// The indicator library and the menu libraries under it cost the start of
// every island; they are opened when the tray is built instead.
TEST(TrayIcon, TheIndicatorLibraryIsNotLoadedBeforeTheProgramStarts) {
    const auto needed = needed_libraries();
    ASSERT_FALSE(needed.empty());
    for (const auto& name : needed) EXPECT_EQ(name.find("appindicator"), std::string::npos) << name;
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
