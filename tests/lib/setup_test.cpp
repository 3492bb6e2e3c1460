/*
 * Covers the setup step's file writing and first-run choices. It checks that the sample plugin is
 * written only when nothing stands at its folder, that autostart is enabled through an injected
 * function and marked as done only on success, and that an executable inside this project's CMake
 * build tree never turns it on. It also checks that the configured window matches the island
 * layout constants and that setup_app refuses to run without a data folder. Each filesystem test
 * works inside a fresh mkdtemp folder, which TempDir deletes together with its contents. The last
 * test forks a child that drops to an unused user id and sends setup_app's outcome back through a
 * pipe.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "kernel/json.h"
#include "modules/plugins/sample_plugin.h"
#include "lib/setup.h"
#include "shell/config.h"
#include "window/island_layout.h"

namespace venno {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the XXXXXX suffix in place and creates the folder, so tmpl must remain
        // a writable buffer.
        std::string tmpl = (fs::temp_directory_path() / "venno-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SamplePlugin, WrittenWhenMissing) {
    TempDir dir;
    ASSERT_TRUE(write_sample_plugin(dir.path / "plugins"));
    const auto folder = dir.path / "plugins" / "hello-venno";
    std::string manifest = read_file(folder / "plugin.json");
    // Checking the exact byte count pins the manifest's formatting as well as its content, and
    // ordered_json keeps the key order that the next check compares.
    EXPECT_EQ(manifest.size(), 295u);
    auto doc = nlohmann::ordered_json::parse(manifest);
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "version", "author", "description", "permissions", "entry",
                                              "size"}));
    EXPECT_EQ(doc["id"], "hello-venno");
    EXPECT_EQ(doc["description"], "Plugin de ejemplo: muestra la canción actual y envía una notificación.");
    EXPECT_EQ(doc["permissions"], (json{"media.read", "notify", "storage"}));
    EXPECT_EQ(doc["size"], (json{420, 260}));
    // This checks that the permissions array is written on a single line, which a check on the
    // parsed value alone would not see.
    EXPECT_NE(manifest.find(R"("permissions": ["media.read", "notify", "storage"],)"), std::string::npos);
    std::string page = read_file(folder / "index.html");
    EXPECT_EQ(page, sample_plugin_page());
    EXPECT_EQ(page.size(), 1800u);
    for (std::string_view text : {"Hola desde un plugin", "Sonando ahora", "Veces abierto", "Enviar notificación",
                                  "media.get", "storage.get", "storage.set", "notify", "Nada sonando"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

// In every case below write_sample_plugin reports success, including the cases where it leaves the
// folder untouched.
TEST(SamplePlugin, AnythingAlreadyThereIsLeftAlone) {
    TempDir dir;
    const auto folder = dir.path / "plugins" / "hello-venno";
    fs::create_directories(folder);  // emptied by the user
    ASSERT_TRUE(write_sample_plugin(dir.path / "plugins"));
    EXPECT_TRUE(fs::is_empty(folder));

    fs::remove(folder);
    fs::create_symlink(dir.path / "elsewhere", folder);  // a dangling link counts too
    ASSERT_TRUE(write_sample_plugin(dir.path / "plugins"));
    // fs::exists follows the dangling link and finds nothing there. Even so, the writer must not
    // create the link's target.
    EXPECT_FALSE(fs::exists(dir.path / "elsewhere"));

    fs::remove(folder);  // deleted: it comes back
    ASSERT_TRUE(write_sample_plugin(dir.path / "plugins"));
    EXPECT_TRUE(fs::exists(folder / "plugin.json"));
}

// These globals are shared across tests, so each test sets g_enable_works and resets
// g_enable_calls before relying on them.
int g_enable_calls = 0;
bool g_enable_works = true;
Result<void> fake_enable() {
    ++g_enable_calls;
    if (!g_enable_works) return fail("sin permiso");
    return {};
}

TEST(FirstRunAutostart, EnablesOnceAndMarksOnlyOnSuccess) {
    TempDir dir;
    const auto data = dir.path / "data";
    const auto marker = data / "autostart.init";
    g_enable_calls = 0;

    g_enable_works = false;
    // No CMake cache lies above /usr/bin, so this path counts as an installed program and the
    // enable function is called.
    first_run_autostart("/usr/bin/venno-island", data, fake_enable);
    EXPECT_EQ(g_enable_calls, 1);
    EXPECT_FALSE(fs::exists(marker)) << "the next start tries again";

    g_enable_works = true;
    first_run_autostart("/usr/bin/venno-island", data, fake_enable);
    EXPECT_EQ(g_enable_calls, 2);
    EXPECT_EQ(read_file(marker), "1");

    // The marker file now exists, so the enable function is not called again.
    first_run_autostart("/usr/bin/venno-island", data, fake_enable);
    EXPECT_EQ(g_enable_calls, 2) << "a user who turned it off keeps it off";
}

TEST(FirstRunAutostart, NeverFromADevelopmentBuildButFromAnInstallUnderAFolderNamedBuild) {
    TempDir dir;
    g_enable_works = true;

    // This project's build tree: its CMake cache lies above the executable.
    fs::create_directories(dir.path / "src/venno/build/test");
    // The cache sits two levels above the executable, which lives in build/test. The check
    // therefore has to look further up than the executable's own folder.
    std::ofstream(dir.path / "src/venno/build/CMakeCache.txt") << "CMAKE_PROJECT_NAME:STATIC=venno_island\n";
    g_enable_calls = 0;
    first_run_autostart((dir.path / "src/venno/build/test/venno-island").string(), dir.path / "dev", fake_enable);
    EXPECT_EQ(g_enable_calls, 0);
    EXPECT_FALSE(fs::exists(dir.path / "dev" / "autostart.init"));

    // An install that only sits under a folder called build.
    fs::create_directories(dir.path / "home/ana/build/venno");
    g_enable_calls = 0;
    // There is a folder named build here but no cache above it, so this run is treated as an
    // install and autostart is enabled.
    first_run_autostart((dir.path / "home/ana/build/venno/venno-island").string(), dir.path / "installed", fake_enable);
    EXPECT_EQ(g_enable_calls, 1);
    EXPECT_EQ(read_file(dir.path / "installed" / "autostart.init"), "1");
}

// The shell creates the island window at the size the window area lays it
// out at.
TEST(Setup, TheConfiguredWindowHasTheLayoutSize) {
    EXPECT_EQ(app_config().window.width, kIslandMaxWidth);
    EXPECT_EQ(app_config().window.height, kIslandHeight);
}

// A user whose account has no entry and whose environment names no folder:
// setup stops with a reason instead of keeping data in a made-up folder.
TEST(Setup, FailsWhenTheDataFolderCannotBeTold) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user without an account";
    // The search starts at 54321 and counts upward until getpwuid finds no account for that id.
    uid_t stranger = 54321;
    while (getpwuid(stranger) != nullptr) ++stranger;

    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fds[0]);
        // setgroups and setgid must run before setuid, because once the process has dropped root
        // it can no longer change its groups. Exit code 2 marks a failed drop, which the parent's
        // check on exit status 0 then rejects.
        if (setgroups(0, nullptr) != 0 || setgid(stranger) != 0 || setuid(stranger) != 0) _exit(2);
        // Both variables are removed so that neither environment path can supply a data folder,
        // and the account has no home folder to fall back on either.
        unsetenv("HOME");
        unsetenv("XDG_DATA_HOME");
        Island island;
        auto setup = setup_app(
            island, [] {}, [] { return Result<void>{}; });
        std::string told = setup ? std::string("setup went on") : setup.error();
        (void)!write(pipe_fds[1], told.data(), told.size());
        // _exit skips the atexit handlers and static destructors of the forked copy of the test
        // program, as well as a second flush of any inherited stdio buffers.
        _exit(0);
    }
    // The parent closes its write end so that read returns 0 once the child has exited.
    close(pipe_fds[1]);
    std::string told;
    char chunk[256];
    for (ssize_t n; (n = read(pipe_fds[0], chunk, sizeof chunk)) > 0;) told.append(chunk, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(told,
              "no se sabe dónde guardar los datos: XDG_DATA_HOME y HOME no indican una carpeta absoluta y la cuenta "
              "no tiene carpeta personal");
}

}  // namespace
}  // namespace venno
