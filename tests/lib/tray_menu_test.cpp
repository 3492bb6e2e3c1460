#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <utility>

#include "lib/setup.h"
#include "lib/tray_menu.h"
#include "shell/tray.h"
#include "support/event_recorder.h"
#include "window/island.h"

namespace venno {
namespace {

// Without a window the island operations only keep their flags, which is
// what these rules are about.
TEST(TrayMenu, ToggleTwiceLeavesTheUserHiddenFlagAsItWas) {
    Island island;
    ASSERT_FALSE(island.flags().user_hidden);
    on_tray_menu_event(island, "toggle");
    EXPECT_TRUE(island.flags().user_hidden);
    on_tray_menu_event(island, "toggle");
    EXPECT_FALSE(island.flags().user_hidden);
}

TEST(TrayMenu, SettingsShowsTheIslandAndOpensTheSettingsPanel) {
    Island island;
    testing::EventRecorder recorder;
    on_tray_menu_event(island, "toggle");
    ASSERT_TRUE(island.flags().user_hidden);
    on_tray_menu_event(island, "settings");
    EXPECT_FALSE(island.flags().user_hidden);
    auto panel = recorder.wait_for("island://open-panel");
    ASSERT_TRUE(panel.has_value());
    EXPECT_EQ(*panel, json("settings"));
}

TEST(TrayMenu, UnknownItemsAndResetLeaveTheFlagAlone) {
    Island island;
    testing::EventRecorder recorder;
    on_tray_menu_event(island, "reset");
    on_tray_menu_event(island, "nonsense");
    EXPECT_FALSE(island.flags().user_hidden);
    EXPECT_TRUE(recorder.events().empty());
}

// What the indicator really holds after the setup step's build: ids, texts and
// order of the menu items, the separator, the icon's id and tooltip.
TEST(TrayIcon, TheBuiltMenuIsTheOneTheUserSees) {
    Island island;
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    ASSERT_FALSE(shown_tray().has_value());
    auto built = build_tray(island);
    ASSERT_TRUE(built) << built.error();
    auto shown = shown_tray();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->id, "venno-tray");
    EXPECT_EQ(shown->tooltip, "Venno Island");
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& item : shown->items) items.emplace_back(item.id, item.text);
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{
                         {"toggle", "Mostrar / ocultar la isla"},
                         {"settings", "Ajustes"},
                         {"reset", "Recolocar la isla"},
                         {"", ""},
                         {"quit", "Salir de Venno Island"},
                     }));

    // Choosing an item runs its action ("quit" would end this process).
    ASSERT_FALSE(island.flags().user_hidden);
    ASSERT_TRUE(activate_tray_item("toggle"));
    EXPECT_TRUE(island.flags().user_hidden);
    testing::EventRecorder recorder;
    ASSERT_TRUE(activate_tray_item("settings"));
    EXPECT_FALSE(island.flags().user_hidden);
    auto panel = recorder.wait_for("island://open-panel");
    ASSERT_TRUE(panel.has_value());
    EXPECT_EQ(*panel, json("settings"));
    EXPECT_FALSE(activate_tray_item(""));
}

TEST(SecondLaunch, ShowsAnIslandTheUserHid) {
    Island island;
    on_tray_menu_event(island, "toggle");
    ASSERT_TRUE(island.flags().user_hidden);
    on_second_instance(island, Handover{{"venno-island", "--x"}, "/"});
    EXPECT_FALSE(island.flags().user_hidden);
}

}  // namespace
}  // namespace venno
