#include <gtest/gtest.h>

#include "kernel/paths.h"

namespace venno {
namespace {

TEST(UserDirs, ReadsTheFileAsXdgUserDirsWritesIt) {
    const std::filesystem::path home = "/home/ana";
    const std::string file =
        "# comment\n"
        "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n"
        "XDG_DOWNLOAD_DIR=\"/data/down loads\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME\"\n"
        "XDG_PICTURES_DIR=\"relative/pics\"\n"
        "  XDG_MUSIC_DIR = \"$HOME/M\\\"sica\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/first\"\nXDG_VIDEOS_DIR=\"$HOME/second\"\n";
    struct Case {
        UserDir which;
        std::optional<std::filesystem::path> want;
    } cases[] = {
        {UserDir::Desktop, home / "Escritorio"}, {UserDir::Download, "/data/down loads"},
        {UserDir::Documents, std::nullopt},  // the home folder itself: no such folder
        {UserDir::Pictures, std::nullopt},       {UserDir::Music, home / "M\"sica"},
        {UserDir::Videos, home / "second"},
    };
    for (const auto& c : cases) EXPECT_EQ(user_dir_from(file, c.which, home), c.want) << static_cast<int>(c.which);
    EXPECT_EQ(user_dir_from("XDG_DESKTOP_DIR=\"$HOME/unclosed\n", UserDir::Desktop, home), std::nullopt);
}

}  // namespace
}  // namespace venno
