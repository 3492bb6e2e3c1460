// No handler for "obsidian:" addresses: the vault folder opens in the file
// manager and the command says Obsidian is missing.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "modules/memory/vault.h"
#include "support/call.h"
#include "support/scratch.h"
#include "support/fake_handlers.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using testing::call_command;

class ObsidianMissing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { handlers = testing::install_fake_handlers({{"folders", "inode/directory"}}); }
    static inline std::vector<testing::FakeHandler> handlers;
};

// The handler is given the folder as a path or as its file: URI.
std::string path_of_uri(const std::string& uri) {
    if (uri.starts_with('/')) return uri;
    char* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    std::string out = path != nullptr ? path : "not a file URI: " + uri;
    g_free(path);
    return out;
}

TEST_F(ObsidianMissing, OpensTheVaultFolderAndSaysSo) {
    testing::ScratchDir dir;
    const fs::path root = dir / "Mi Vault $(x) 'q'";
    fs::create_directories(root);
    // A broken rule answers its text before anything starts.
    EXPECT_EQ(call_command("obsidian_open", json{{"root", root.string()}, {"id", "nota.txt"}}).error, kOnlyMarkdown);

    auto answer = call_command("obsidian_open", json{{"root", root.string()}, {"id", "Memoria IA/Nota.md"}});
    EXPECT_EQ(answer.error, kObsidianMissing);
    auto opened = handlers[0].next_argument();
    ASSERT_TRUE(opened);
    EXPECT_EQ(path_of_uri(*opened), root.string());

    // A folder that cannot be opened: the failure's own text.
    auto gone = call_command("obsidian_open", json{{"root", (dir / "falta").string()}});
    EXPECT_FALSE(gone.ok);
    EXPECT_NE(gone.error, kObsidianMissing);
}

}  // namespace
}  // namespace venno
