/*
 * Tests the cloud-client status module against a scratch root laid out as a home folder, a /proc
 * and a PATH folder. CloudFixture builds the CloudSources from that root and writes client files
 * under it. Through show, it links the real /proc entries of spawned FakeClient processes into the
 * fixture's proc, so the job sees only those processes. Each cloud_status_job call scans the
 * sources again, so a test changes files or starts clients and then calls it once more. Providers
 * come back in a fixed order: index 0 onedrive, 1 gdrive, 2 dropbox.
 */
#include "modules/extras/cloud.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <thread>

#include "support/call.h"
#include "support/fifo.h"
#include "support/scratch.h"

// Passed to posix_spawn so each fake client inherits the test's environment.
extern char** environ;

namespace venno {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::write_file;

// A copy of /bin/sleep under a client's name, running until the test ends.
class FakeClient {
public:
    FakeClient(const fs::path& folder, const std::string& name) : name_(name) {
        // create_directories tolerates an existing folder, so several clients can share one bin
        // folder.
        fs::create_directories(folder);
        fs::path program = folder / name;
        // overwrite_existing lets the copy be made even when a file of that name is already there.
        fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
        // owner_all makes the copy readable, writable and executable by the test's user, which
        // posix_spawn needs.
        fs::permissions(program, fs::perms::owner_all);
        // argv[0] is the client's name, and 600 seconds keeps sleep alive far longer than any
        // test; the destructor ends it sooner.
        std::string arg0 = name, seconds = "600";
        char* argv[] = {arg0.data(), seconds.data(), nullptr};
        // On failure pid_ is set to -1, which the destructor skips and show's ASSERT_GT rejects.
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    // Kills and then reaps the child, so no sleeping copy or zombie outlives the test.
    ~FakeClient() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    // Stays -1 until a spawn succeeds; any value not above zero means there is no child to kill.
    pid_t pid_ = -1;
};

class CloudFixture : public ::testing::Test {
protected:
    // Creates proc and home so both exist even when a test adds nothing; the bin folder is passed
    // only as a PATH string and is created by FakeClient.
    CloudSources sources() {
        fs::create_directories(root.path() / "proc");
        fs::create_directories(root.path() / "home");
        return CloudSources{root.path() / "home", root.path() / "proc", (root.path() / "bin").string()};
    }
    // Takes a path relative to the scratch root and creates its parent folders before writing.
    void file(const fs::path& at, const std::string& text) {
        fs::create_directories((root.path() / at).parent_path());
        write_file(root.path() / at, text);
    }
    // Shows the fixture's /proc only this process (the test's own clients).
    void show(const FakeClient& client) {
        // A failed spawn would give pid -1 and a /proc path that names no process, so the test
        // stops here.
        ASSERT_GT(client.pid(), 0);
        // The name is set at exec; wait until the child has got that far.
        fs::path comm = fs::path("/proc") / std::to_string(client.pid()) / "comm";
        while (testing::read_file(comm) != client.name() + "\n") std::this_thread::yield();
        // Links the real /proc/<pid> folder under the fixture's proc, so the job reads this
        // child's comm through the link.
        fs::create_directory_symlink(fs::path("/proc") / std::to_string(client.pid()),
                                     root.path() / "proc" / std::to_string(client.pid()));
    }
    // A string, so it can be compared with the folder values the job returns.
    std::string home() { return (root.path() / "home").string(); }
    ScratchDir root;
};

// Installed decides first: installed and running gives connected, installed alone gives stopped,
// and not installed gives not_connected whatever running says; the note is always kCloudNote.
TEST(CloudStatusText, StatusFollowsInstalledThenRunning) {
    struct Case {
        bool installed, running;
        const char* status;
    };
    for (const Case& c : {Case{true, true, "connected"}, Case{true, false, "stopped"},
                          Case{false, true, "not_connected"}, Case{false, false, "not_connected"}}) {
        auto provider = cloud_status_text("x", "X", c.installed, c.running, std::nullopt);
        EXPECT_EQ(provider.status, c.status);
        EXPECT_EQ(provider.note, kCloudNote);
    }
}

// The personal path is taken first, and business is used when personal has no path; a non-string
// path, malformed JSON or a non-object document gives nullopt.
TEST(CloudFolders, FromTheClientsFiles) {
    EXPECT_EQ(dropbox_folder(R"j({"personal":{"path":"/home/a/Dropbox"},"business":{"path":"/b"}})j"),
              "/home/a/Dropbox");
    EXPECT_EQ(dropbox_folder(R"j({"personal":{"host":1},"business":{"path":"/home/a/Dropbox (Work)"}})j"),
              "/home/a/Dropbox (Work)");
    EXPECT_EQ(dropbox_folder(R"j({"personal":{"path":42}})j"), std::nullopt);
    EXPECT_EQ(dropbox_folder("{not json"), std::nullopt);
    EXPECT_EQ(dropbox_folder("[]"), std::nullopt);

    fs::path home = "/home/ana";
    // A line starting with # is not taken, spaces around = and a trailing CR are tolerated, and a
    // leading ~ becomes home; a key that merely starts with sync_dir does not match.
    EXPECT_EQ(onedrive_sync_dir("# sync_dir = \"~/Old\"\nsync_dir = \"~/Sync\"\n", home), "/home/ana/Sync");
    EXPECT_EQ(onedrive_sync_dir("sync_dir=\"/data/OneDrive\"", home), "/data/OneDrive");
    EXPECT_EQ(onedrive_sync_dir("  sync_dir   =   \"~\"  \r\n", home), "/home/ana");
    EXPECT_EQ(onedrive_sync_dir("sync_dir_extra = \"/x\"\nskip_dir = \"~/y\"\n", home), std::nullopt);
    EXPECT_EQ(onedrive_sync_dir("", home), std::nullopt);
}

TEST_F(CloudFixture, NothingInstalledGivesThreeNotConnected) {
    // With empty home and proc, all three providers still appear in the fixed order, not
    // installed, not running, with a null folder.
    auto providers = cloud_status_job(sources());
    ASSERT_EQ(providers.size(), 3u);
    const char* ids[] = {"onedrive", "gdrive", "dropbox"};
    const char* names[] = {"OneDrive", "Google Drive", "Dropbox"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(providers[i].id, ids[i]);
        EXPECT_EQ(providers[i].name, names[i]);
        // Comparing the whole JSON pins the serialized record to exactly these seven fields.
        EXPECT_EQ(json(providers[i]), json({{"id", ids[i]},
                                            {"name", names[i]},
                                            {"installed", false},
                                            {"running", false},
                                            {"folder", nullptr},
                                            {"status", "not_connected"},
                                            {"note", kCloudNote}}));
    }
}

TEST_F(CloudFixture, DropboxFromItsInfoFileAndItsProcess) {
    auto s = sources();
    file("home/.dropbox/info.json", R"j({"business":{"path":"/srv/Dropbox (Empresa)"}})j");
    auto providers = cloud_status_job(s);
    EXPECT_TRUE(providers[2].installed);  // a folder found is enough
    EXPECT_EQ(providers[2].folder, "/srv/Dropbox (Empresa)");
    // Installed but with no matching process, so stopped.
    EXPECT_EQ(providers[2].status, "stopped");

    // Another program whose name merely contains the client's does not count.
    FakeClient impostor(root.path() / "bin", "notdropbox");
    show(impostor);
    EXPECT_FALSE(cloud_status_job(s)[2].running);

    FakeClient client(root.path() / "bin", "dropbox");
    show(client);
    providers = cloud_status_job(s);
    EXPECT_TRUE(providers[2].running);
    EXPECT_EQ(providers[2].status, "connected");
    // Only the dropbox entry changes; onedrive has neither files nor a process here.
    EXPECT_EQ(providers[0].status, "not_connected");
}

TEST_F(CloudFixture, DropboxInstallFolderWithoutInfoOrWithABrokenOne) {
    auto s = sources();
    file("home/.dropbox/info.json", "{broken");
    // Malformed info.json gives neither a folder nor installed.
    auto providers = cloud_status_job(s);
    EXPECT_FALSE(providers[2].installed);
    EXPECT_EQ(providers[2].folder, std::nullopt);
    // A .dropbox-dist folder in home marks the client installed, even though no folder is known.
    fs::create_directories(root.path() / "home/.dropbox-dist");
    providers = cloud_status_job(s);
    EXPECT_TRUE(providers[2].installed);
    EXPECT_EQ(providers[2].status, "stopped");
}

TEST_F(CloudFixture, OneDriveFromPathConfigAndProcess) {
    auto s = sources();
    file("home/OneDrive/readme.txt", "x");
    auto providers = cloud_status_job(s);
    EXPECT_FALSE(providers[0].installed);  // the folder alone is not the client
    // With no config, the folder defaults to home/OneDrive.
    EXPECT_EQ(providers[0].folder, home() + "/OneDrive");

    // The config's sync_dir, with ~ expanded, takes the place of the default folder once it
    // exists.
    file("home/.config/onedrive/config", "sync_dir = \"~/Sync\"\n");
    FakeClient client(root.path() / "bin", "onedrive");  // on the fixture's PATH, and running
    show(client);
    providers = cloud_status_job(s);
    EXPECT_TRUE(providers[0].installed);
    EXPECT_TRUE(providers[0].running);
    EXPECT_EQ(providers[0].folder, home() + "/Sync");
    EXPECT_EQ(providers[0].status, "connected");
}

// Pipes in place of the clients' files (and of a process's name) are passed
// over at once: the status job never waits for a writer.
TEST_F(CloudFixture, PipesInPlaceOfTheClientsFilesAreSkipped) {
    auto s = sources();
    // Three FIFOs: the onedrive config, the dropbox info file, and the comm of a pid folder in the
    // fake proc that no process backs.
    const std::vector<fs::path> pipes{root.path() / "home/.config/onedrive/config",
                                      root.path() / "home/.dropbox/info.json", root.path() / "proc/4242/comm"};
    for (const auto& pipe : pipes) {
        fs::create_directories(pipe.parent_path());
        // mkfifo fails if the path already exists, so each FIFO needs a fresh scratch root.
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << pipe;
    }
    file("home/OneDrive/readme.txt", "x");
    // Returns an empty optional when the job does not finish in time, which the next assert
    // reports.
    auto providers = testing::finishes_within([&] { return cloud_status_job(s); }, pipes);
    ASSERT_TRUE(providers) << "the status job waits on a pipe";
    ASSERT_EQ(providers->size(), 3u);
    // The default folder is still found, because it is a real folder beside the pipes.
    EXPECT_EQ((*providers)[0].folder, home() + "/OneDrive");
    // The info pipe yields no folder, and with no .dropbox-dist nothing else marks the client
    // installed.
    EXPECT_FALSE((*providers)[2].installed);
    // The comm pipe under pid 4242 matches no client, so nothing is running.
    for (const auto& provider : *providers) EXPECT_FALSE(provider.running) << provider.id;
}

TEST(CloudStatusCommand, AnswersThreeRecords) {
    // Goes through the registered command rather than the job; the answer keeps provider order, so
    // index 1 is gdrive.
    auto answer = testing::call_command("cloud_status");
    ASSERT_TRUE(answer.ok) << answer.error;
    ASSERT_EQ(answer.value.size(), 3u);
    EXPECT_EQ(answer.value[1]["id"], "gdrive");
    EXPECT_TRUE(answer.value[1]["folder"].is_null());
}

}  // namespace
}  // namespace venno
