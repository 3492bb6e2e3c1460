// Obsidian installed: its handler of "obsidian:" addresses gets the note's or
// the vault's path, encoded whole, as one argument that no shell touched.
#include <gtest/gtest.h>

#include "modules/memory/vault.h"
#include "support/call.h"
#include "support/scratch.h"
#include "support/fake_handlers.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using testing::call_command;

// The query form of the few characters these paths hold besides the kept ones.
std::string encoded(std::string_view path) {
    std::string out;
    for (unsigned char c : path) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '*';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

class ObsidianInstalled : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        handlers =
            testing::install_fake_handlers({{"obsidian", "x-scheme-handler/obsidian"}, {"folders", "inode/directory"}});
    }
    static inline std::vector<testing::FakeHandler> handlers;
};

TEST_F(ObsidianInstalled, GetsTheEncodedPathOfTheNoteOrTheVault) {
    testing::ScratchDir dir;
    const fs::path root = dir / "Mi Vault $(touch pwned) 'q'";
    fs::create_directories(root);
    EXPECT_EQ(encoded("/home/u/Mi Vault/N.md"), "%2Fhome%2Fu%2FMi%20Vault%2FN.md");

    auto note =
        call_command("obsidian_open", json{{"root", " " + root.string() + " "}, {"id", "Memoria IA\\Nota ñ.md"}});
    ASSERT_TRUE(note.ok) << note.error;
    EXPECT_EQ(note.value, json(nullptr));
    EXPECT_EQ(handlers[0].next_argument(), "obsidian://open?path=" + encoded((root / "Memoria IA/Nota ñ.md").string()));

    for (json id : {json(nullptr), json("")}) {
        auto vault = call_command("obsidian_open", json{{"root", root.string()}, {"id", id}});
        ASSERT_TRUE(vault.ok) << vault.error;
        EXPECT_EQ(handlers[0].next_argument(), "obsidian://open?path=" + encoded(root.string()));
    }
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(ObsidianInstalled, ABadNoteIdStartsNothing) {
    testing::ScratchDir dir;
    EXPECT_EQ(call_command("obsidian_open", json{{"root", dir.path().string()}, {"id", "../x.md"}}).error,
              kBadNotePath);
    EXPECT_EQ(call_command("obsidian_open", json{{"root", "Vault"}}).error, kRootNotComplete);
    // The next start the handler sees is the good call's, not one of those.
    ASSERT_TRUE(call_command("obsidian_open", json{{"root", dir.path().string()}, {"id", "a.md"}}).ok);
    EXPECT_EQ(handlers[0].next_argument(), "obsidian://open?path=" + encoded((dir / "a.md").string()));
}

}  // namespace
}  // namespace venno
