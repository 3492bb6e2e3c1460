// Installed applications from real desktop entries, their icons through the
// icon theme on the main loop, and launching.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "kernel/base64.h"
#include "kernel/image.h"
#include "kernel/threads.h"
#include "support/call.h"
#include "system/apps.h"
#include "system/desktop_files.h"
#include "system/desktop_fixture.h"
#include "system/thumbs.h"

namespace venno {
namespace {

using testing::call_command;

// Each test reaches the shared desktop fixture through this; SetUp calls it before gtk_init, so
// the fixture's entries and icon are in place before GTK first looks.
testing::DesktopFixture& fixture() { return testing::desktop_fixture(); }

// Registered as a gtest environment, so SetUp runs once, before the first test, for the whole
// binary.
class Fixture : public ::testing::Environment {
public:
    void SetUp() override {
        fixture();
        gtk_init(nullptr, nullptr);
        // GTK work hops to this thread's main context, which the tests pump
        // while they wait.
        install_main_runner([](std::function<void()> fn) {
            // The boxed function is owned by the GLib source: the destroy notify deletes it after
            // its single run, or when the source goes away unrun.
            auto* boxed = new std::function<void()>(std::move(fn));
            // With a null context this targets the default main context: GLib calls the function
            // at once if this thread already owns that context, otherwise it queues it for the
            // next iteration.
            g_main_context_invoke_full(
                nullptr, G_PRIORITY_DEFAULT,
                [](gpointer data) {
                    (*static_cast<std::function<void()>*>(data))();
                    return G_SOURCE_REMOVE;
                },
                boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        });
        // The theme reads its folders on its first lookup, which a loaded
        // machine can stretch past the program's 20 s cap on one icon: read
        // them here, with the fixture's icon in place, so the tests time the
        // lookup alone.
        (void)gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "venno-fixture");
    }
};
// Adding it during static initialisation puts it in place before main runs the tests; gtest takes
// ownership of the pointer and deletes it.
const auto* const kFixture = ::testing::AddGlobalTestEnvironment(new Fixture);

// Calls a command while the main context runs, as the program's loop would.
// Generous: the icon job waits for a free worker, and a loaded machine running
// sanitizer builds can take long to give it one.
testing::Answer call_pumping(std::span<const CommandEntry> table, const std::string& name, json args) {
    // Non-blocking iterations keep the main context turning, so work that hops to the main thread
    // can finish while the answer is awaited.
    auto answer = testing::start_command(table, name, std::move(args));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!testing::answered(answer) && std::chrono::steady_clock::now() < until)
        g_main_context_iteration(nullptr, FALSE);
    // On a time-out it hands back a bare Answer with only an error text, so the test reports that
    // instead of hanging.
    if (!testing::answered(answer)) {
        testing::Answer none;
        none.error = "no answer within 120 s";
        return none;
    }
    return answer.get();
}

// Keeps the list's order, which the filter tests rely on.
std::vector<std::string> names_of(const json& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e["name"]);
    return out;
}

// Both names with an uninstall word go, whatever their case, and so do ids starting "http", an
// empty name and an empty id. The rest sort by name ignoring case, and only an exact repeat of the
// previous name drops: "alpha" and "Alpha" both stay, the second "Alpha" (a3) goes.
TEST(AppsFilter, DropsUninstallersWebLinksAndNeighbouringTwins) {
    std::vector<AppEntry> raw = {
        {"Zed", "zed.desktop"},
        {"Desinstalar Algo", "d.desktop"},
        {"Quick UNINSTALL", "u.desktop"},
        {"alpha", "a1.desktop"},
        {"Alpha", "a2.desktop"},
        {"Alpha", "a3.desktop"},
        {"Web", "http:x"},
        {"Web2", "https-y"},
        {"", "empty.desktop"},
        {"No id", ""},
    };
    EXPECT_EQ(filter_apps(raw),
              (std::vector<AppEntry>{{"alpha", "a1.desktop"}, {"Alpha", "a2.desktop"}, {"Zed", "zed.desktop"}}));
}

// The window restarts at each enumeration, forced ones included: the forced call at 20 s makes 619
// still cached (20 + 600 = 620) and 620 enumerate again.
TEST(AppsCache, EnumeratesOnceWithinSixHundredSeconds) {
    AppListCache cache;
    int enumerations = 0;
    auto enumerate = [&] {
        ++enumerations;
        return std::vector<AppEntry>{{"A", std::to_string(enumerations)}};
    };
    const auto t0 = AppClock::now();
    EXPECT_EQ(cache.list(false, t0, enumerate)[0].id, "1");
    EXPECT_EQ(cache.list(false, t0 + std::chrono::seconds(10), enumerate)[0].id, "1");
    EXPECT_EQ(cache.list(true, t0 + std::chrono::seconds(20), enumerate)[0].id, "2");
    EXPECT_EQ(cache.list(false, t0 + std::chrono::seconds(619), enumerate)[0].id, "2");
    EXPECT_EQ(cache.list(false, t0 + std::chrono::seconds(620), enumerate)[0].id, "3");
    EXPECT_EQ(enumerations, 3);
}

TEST(Apps, ListFiltersRealEntriesAndLaunchesOnlyListedIds) {
    AppsService apps;
    // Launching before any list fails: only ids that a list has returned can be launched.
    auto before = call_command(apps.commands(), "apps_launch", {{"id", "venno-fixture.desktop"}});
    EXPECT_FALSE(before.ok);
    EXPECT_EQ(before.error, "App no encontrada");

    auto answer = call_command(apps.commands(), "apps_list", json::object());
    ASSERT_TRUE(answer.ok) << answer.error;
    auto names = names_of(answer.value);
    auto has = [&](const std::string& n) { return std::count(names.begin(), names.end(), n); };
    EXPECT_EQ(has("Venno Fixture"), 1);
    EXPECT_EQ(has("Venno Twin"), 1);
    EXPECT_EQ(has("venno twin"), 1);
    EXPECT_EQ(has("Desinstalar Venno"), 0);
    EXPECT_EQ(has("UNINSTALL Venno Tool"), 0);
    EXPECT_EQ(has("Venno Hidden"), 0);
    EXPECT_EQ(has("Venno Web Link"), 0);
    EXPECT_EQ(has("Venno Web Link Two"), 0);
    for (const auto& e : answer.value)
        if (e["name"] == "Venno Fixture") {
            EXPECT_EQ(e["id"], "venno-fixture.desktop");
        }

    // next_launch reads what the fixture's program recorded when it ran, so it checks that the
    // real desktop entry was executed.
    auto launched = call_command(apps.commands(), "apps_launch", {{"id", "venno-fixture.desktop"}});
    ASSERT_TRUE(launched.ok) << launched.error;
    EXPECT_EQ(testing::next_launch(fixture()), std::vector<std::string>{"launched-fixture"});
    EXPECT_EQ(call_command(apps.commands(), "apps_launch", {{"id", "unknown.desktop"}}).error, "App no encontrada");
}

// The answer is a PNG data URL.
TEST(AppsIcon, ThemedIconAt48PxCachedAfterTheFirstSuccess) {
    AppsService apps;
    const auto commands = apps.commands();
    auto answer = call_pumping(commands, "apps_icon", {{"id", "venno-fixture.desktop"}});
    ASSERT_TRUE(answer.ok) << answer.error;
    ASSERT_TRUE(answer.value.is_string());
    const std::string url = answer.value;
    ASSERT_TRUE(url.starts_with("data:image/png;base64,"));
    // 22 is the length of "data:image/png;base64,".
    auto png = base64_decode(url.substr(22));
    ASSERT_TRUE(png);
    auto image = decode_image(*png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 48);
    // A red channel of 200 in the first pixel ties the picture to the fixture's own themed icon
    // rather than a fallback.
    EXPECT_EQ(image->rgba[0], 200);
    EXPECT_EQ(apps.icons().get("venno-fixture.desktop"), url);

    // An id with no icon answers null and stays uncached, so only successes fill the cache.
    auto unknown = call_pumping(commands, "apps_icon", {{"id", "nothing-here.desktop"}});
    ASSERT_TRUE(unknown.ok);
    EXPECT_EQ(unknown.value, nullptr);
    EXPECT_FALSE(apps.icons().get("nothing-here.desktop"));
}

// 401 entries fit. The 402nd put empties the cache first and then stores itself, leaving a size of
// 1 and "id0" gone.
TEST(AppsIcon, CacheEmptiesBeforeGrowingPast401) {
    IconCache cache;
    for (int i = 0; i < 401; ++i) cache.put("id" + std::to_string(i), "u");
    EXPECT_EQ(cache.size(), 401u);
    cache.put("one more", "u");
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_FALSE(cache.get("id0"));
}

// The user-dirs.dirs override moves Videos to "Mis Vídeos". The templates entry points at HOME
// itself and must not show. Names come out in Spanish, in the fixed order Desktop, Downloads,
// Documents, Pictures, Videos, Music.
TEST(Places, UserFoldersThatExistInOrder) {
    namespace fs = std::filesystem;
    const fs::path home = std::getenv("HOME");
    for (auto name : {"Desktop", "Downloads", "Documents", "Pictures", "Music"}) fs::create_directories(home / name);
    fs::create_directories(home / "Mis Vídeos");
    testing::write_file(fs::path(std::getenv("XDG_CONFIG_HOME")) / "user-dirs.dirs",
                        "# written by xdg-user-dirs-update\nXDG_VIDEOS_DIR=\"$HOME/Mis Vídeos\"\n"
                        "XDG_TEMPLATES_DIR=\"$HOME/\"\n");
    auto answer = call_command("fs_places", json::object());
    ASSERT_TRUE(answer.ok);
    std::vector<std::string> first;
    for (const auto& p : answer.value)
        if (p["icon"] != "drive") first.push_back(p["name"].get<std::string>() + "=" + p["path"].get<std::string>());
    EXPECT_EQ(first, (std::vector<std::string>{
                         "Escritorio=" + (home / "Desktop").string(), "Descargas=" + (home / "Downloads").string(),
                         "Documentos=" + (home / "Documents").string(), "Imágenes=" + (home / "Pictures").string(),
                         "Vídeos=" + (home / "Mis Vídeos").string(), "Música=" + (home / "Music").string()}));
    // A folder that is gone is left out; read afresh on every call.
    fs::remove(home / "Mis Vídeos");
    answer = call_command("fs_places", json::object());
    for (const auto& p : answer.value) EXPECT_NE(p["icon"], "videos");
    EXPECT_EQ(answer.value[0]["icon"], "desktop");
}

// A label is followed by its mount point in parentheses; an empty label leaves the mount point
// alone as the name.
TEST(Places, DrivesNamedByLabelAndMountPoint) {
    EXPECT_EQ(drive_place("Datos", "/media/datos"), (Place{"Datos (/media/datos)", "/media/datos", "drive"}));
    EXPECT_EQ(drive_place("", "/"), (Place{"/", "/", "drive"}));
}

}  // namespace
}  // namespace venno
