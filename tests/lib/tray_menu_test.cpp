#include <gtest/gtest.h>

#include "lib/setup.h"
#include "lib/tray_menu.h"
#include "support/event_recorder.h"
#include "window/island.h"

namespace venno {
namespace {

// Without a window the island operations only keep their flags, which is
// what these rules are about.
TEST(TrayMenu, ToggleTwiceLeavesTheUserHiddenFlagAsItWas) {
    ASSERT_FALSE(island_flags().user_hidden);
    on_tray_menu_event("toggle");
    EXPECT_TRUE(island_flags().user_hidden);
    on_tray_menu_event("toggle");
    EXPECT_FALSE(island_flags().user_hidden);
}

TEST(TrayMenu, SettingsShowsTheIslandAndOpensTheSettingsPanel) {
    testing::EventRecorder recorder;
    on_tray_menu_event("toggle");
    ASSERT_TRUE(island_flags().user_hidden);
    on_tray_menu_event("settings");
    EXPECT_FALSE(island_flags().user_hidden);
    auto panel = recorder.wait_for("island://open-panel");
    ASSERT_TRUE(panel.has_value());
    EXPECT_EQ(*panel, json("settings"));
}

TEST(TrayMenu, UnknownItemsAndResetLeaveTheFlagAlone) {
    testing::EventRecorder recorder;
    on_tray_menu_event("reset");
    on_tray_menu_event("nonsense");
    EXPECT_FALSE(island_flags().user_hidden);
    EXPECT_TRUE(recorder.events().empty());
}

TEST(SecondLaunch, ShowsAnIslandTheUserHid) {
    on_tray_menu_event("toggle");
    ASSERT_TRUE(island_flags().user_hidden);
    on_second_instance(Handover{{"venno-island", "--x"}, "/"});
    EXPECT_FALSE(island_flags().user_hidden);
}

}  // namespace
}  // namespace venno
