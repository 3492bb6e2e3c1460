// File entries, folder listings and the trash, on real files in a scratch
// folder and the test HOME's own trash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/call.h"
#include "support/scratch.h"
#include "system/desktop_files.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::ScratchDir;
using testing::write_file;

// The default content is one byte, which the size checks below depend on.
void touch(const fs::path& p, const std::string& bytes = "x") { write_file(p, bytes); }

// The lookup uses the extension exactly as given: "PNG" falls through to other, while "htm", "tif"
// and "bz2" show extensions the table leaves out. A directory is a folder whatever its extension.
TEST(FileKind, TableAndItsEdges) {
    struct Case {
        std::string_view ext;
        bool dir;
        std::string_view kind;
    } cases[] = {{"png", false, "image"},  {"md", false, "text"},   {"cs", false, "code"},    {"csv", false, "text"},
                 {"htm", false, "other"},  {"tif", false, "other"}, {"bz2", false, "other"},  {"", false, "other"},
                 {"zip", true, "folder"},  {"docx", false, "doc"},  {"7z", false, "archive"}, {"opus", false, "audio"},
                 {"webm", false, "video"}, {"pdf", false, "pdf"},   {"PNG", false, "other"}};
    for (const auto& c : cases) EXPECT_EQ(file_kind(c.ext, c.dir), c.kind) << c.ext;
}

TEST(FileEntry, NamesExtensionsAndKinds) {
    ScratchDir dir;
    touch(dir / "Read.ME");
    touch(dir / "photo.JPG", "12345");
    fs::create_directory(dir / "folder x.zip");
    touch(dir / ".env");
    touch(dir / "trailing.");
    fs::create_directory(dir / "target");
    fs::create_directory_symlink(dir / "target", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    touch(dir / "old.txt");
    // A time a year before the epoch, used below to show that a negative modification time reads
    // as 0.
    timespec times[2] = {{-86400 * 365, 0}, {-86400 * 365, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "old.txt").c_str(), times, 0), 0);

    struct Case {
        std::string name, ext, kind;
        bool dir;
        std::uint64_t size;
    } cases[] = {
        {"Read.ME", "me", "other", false, 1},       {"photo.JPG", "jpg", "image", false, 5},
        {"folder x.zip", "zip", "folder", true, 0}, {".env", "", "other", false, 1},
        {"trailing.", "", "other", false, 1},       {"link", "", "folder", true, 0},
    };
    for (const auto& c : cases) {
        auto e = file_entry_from_path((dir / c.name).string());
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->name, c.name);
        EXPECT_EQ(e->ext, c.ext) << c.name;
        EXPECT_EQ(e->kind, c.kind) << c.name;
        EXPECT_EQ(e->is_dir, c.dir) << c.name;
        EXPECT_EQ(e->size, c.size) << c.name;
        EXPECT_EQ(e->path, (dir / c.name).string());
        // Every fresh file has a positive time; only the back-dated old.txt is expected to read 0.
        EXPECT_GT(e->modified, 0) << c.name;
    }
    // A link whose target does not exist yields no entry at all, rather than an entry for the link
    // itself.
    EXPECT_FALSE(file_entry_from_path((dir / "dangling").string()));
    EXPECT_EQ(file_entry_from_path((dir / "old.txt").string())->modified, 0);

    // A folder written with a final separator keeps its name; a root has none.
    EXPECT_EQ(file_entry_from_path((dir / "target").string() + "/")->name, "target");
    auto root = file_entry_from_path("/");
    ASSERT_TRUE(root);
    // The root has no last component, so its name and extension are empty but it is still a
    // folder.
    EXPECT_EQ(root->name, "");
    EXPECT_EQ(root->ext, "");
    EXPECT_EQ(root->kind, "folder");
    // A path ending in ".." has no last component to name, so the result is empty.
    EXPECT_EQ(last_component("/a/b/.."), "");
}

TEST(FileEntry, UnicodeLowerCasedExtensionAndBadUtf8Names) {
    ScratchDir dir;
    touch(dir / "FOTO.ÑÁ");
    // Lower-casing reaches beyond ASCII: accented and other non-ASCII capitals in the extension
    // are lower-cased too.
    EXPECT_EQ(file_entry_from_path((dir / "FOTO.ÑÁ").string())->ext, "ñá");

    // The 0xFF byte is not valid UTF-8. The listing shows the name with the replacement character
    // in its place, so the entry can be written as JSON.
    touch(dir / "bad\xff.txt");
    auto listed = list_directory(dir.path().string());
    ASSERT_TRUE(listed);
    bool found = false;
    for (const auto& e : *listed)
        if (e.name == "bad\xEF\xBF\xBD.txt") found = true;
    EXPECT_TRUE(found);
    // Writing an entry from that listing as JSON must succeed and give some output.
    EXPECT_TRUE(json(file_entry_json(listed->front())).dump().size() > 0);
}

TEST(FsList, HidesDotNamesSkipsDanglingAndSortsFoldersFirst) {
    ScratchDir dir;
    for (auto name : {"B", "a", "C"}) fs::create_directory(dir / name);
    touch(dir / "b.txt");
    touch(dir / "A.txt");
    touch(dir / ".hidden");
    fs::create_directory(dir / ".hidden_dir");
    fs::create_symlink(dir / "nowhere", dir / "dangling");

    auto answer = call_command("fs_list", {{"path", dir.path().string()}});
    ASSERT_TRUE(answer.ok) << answer.error;
    std::vector<std::string> names;
    for (const auto& e : answer.value) names.push_back(e["name"]);
    // Folders come before files, and each group is ordered regardless of letter case ("a" before
    // "B", "A.txt" before "b.txt"). Names starting with a dot and the dangling link are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "B", "C", "A.txt", "b.txt"}));
    // Keys as the front end reads them, in the record's order.
    const auto& first = answer.value[0];
    EXPECT_EQ(first["path"], (dir / "a").string());
    EXPECT_EQ(first["isDir"], true);
    EXPECT_EQ(first["kind"], "folder");
    EXPECT_TRUE(first.contains("modified"));
}

// The folder holds 2500 files, but the listing stops at 2000 entries. Those entries must be in
// strictly increasing name order; the names are all lower case, so plain byte comparison agrees
// with the sort.
TEST(FsList, KeepsTwoThousandOfTwoAndAHalfThousandSorted) {
    ScratchDir dir;
    for (int i = 0; i < 2500; ++i) touch(dir / ("f" + std::to_string(i) + ".txt"), "");
    auto listed = list_directory(dir.path().string());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2000u);
    for (std::size_t i = 1; i < listed->size(); ++i) EXPECT_LT((*listed)[i - 1].name, (*listed)[i].name);
}

// A missing path and a path that is a regular file both fail with the same message prefix.
TEST(FsList, UnreadableFolderSaysWhy) {
    ScratchDir dir;
    auto answer = call_command("fs_list", {{"path", (dir / "missing").string()}});
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.error.starts_with("No se puede abrir la carpeta: ")) << answer.error;
    touch(dir / "file");
    EXPECT_TRUE(call_command("fs_list", {{"path", (dir / "file").string()}}).error.starts_with("No se puede abrir"));
}

// Only the first 200 paths are read. All 200 are missing, so the real file in position 201 never
// appears and the answer is an empty array. Missing paths are dropped rather than failing the
// call.
TEST(FileInfo, LooksAtTheFirstTwoHundredAndLeavesMissingOut) {
    ScratchDir dir;
    touch(dir / "real");
    json paths = json::array();
    for (int i = 0; i < 200; ++i) paths.push_back((dir / "missing").string());
    paths.push_back((dir / "real").string());  // the 201st: never looked at
    auto answer = call_command("file_info", {{"paths", paths}});
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, json::array());

    // In a shorter list the missing path is skipped and the real file is still reported.
    answer = call_command("file_info", {{"paths", {(dir / "missing").string(), (dir / "real").string()}}});
    ASSERT_TRUE(answer.ok);
    ASSERT_EQ(answer.value.size(), 1u);
    EXPECT_EQ(answer.value[0]["name"], "real");
}

// The trash of the test HOME: $XDG_DATA_HOME/Trash.
fs::path trash_dir() {
    // Follows the XDG rule: $XDG_DATA_HOME when it is set, otherwise $HOME/.local/share.
    const char* data = std::getenv("XDG_DATA_HOME");
    return fs::path(data != nullptr ? data : std::string(std::getenv("HOME")) + "/.local/share") / "Trash";
}

TEST(FileRecycle, FileAndFolderGoToTheTrashWithTheirInfo) {
    // A scratch folder in HOME, so the trash is the home one.
    fs::path home = std::getenv("HOME");
    // The work folder is created under HOME so that its files go to the home trash that
    // trash_dir() names.
    fs::path work = home / "recycle-work";
    fs::create_directories(work / "folder one");
    touch(work / "folder one" / "inside.txt", "kept");
    touch(work / "note 100%.txt", "note");

    for (std::string name : {"note 100%.txt", "folder one"}) {
        auto answer = call_command("file_recycle", {{"path", (work / name).string()}});
        ASSERT_TRUE(answer.ok) << answer.error;
        // Success carries a null value; the proof is the moved item and its .trashinfo record.
        EXPECT_EQ(answer.value, nullptr);
        EXPECT_FALSE(fs::exists(work / name));
        EXPECT_TRUE(fs::exists(trash_dir() / "files" / name)) << name;
        auto info = testing::read_file(trash_dir() / "info" / (name + ".trashinfo"));
        EXPECT_NE(info.find("[Trash Info]"), std::string::npos);
        EXPECT_NE(info.find("Path="), std::string::npos);
    }
    // The folder was moved whole, with its contents intact.
    EXPECT_EQ(testing::read_file(trash_dir() / "files" / "folder one" / "inside.txt"), "kept");
}

TEST(FileRecycle, MissingPathAndRefusedTrash) {
    ScratchDir dir;
    auto answer = call_command("file_recycle", {{"path", (dir / "gone").string()}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "Archivo no encontrado");

    // /dev/shm is a system mount GLib keeps no trash on: the trash refuses,
    // and the file must still be there afterwards, never deleted for good.
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    // mkdtemp fills in the XXXXXX in place, so the pattern then holds the folder's real path.
    char pattern[] = "/dev/shm/venno-recycle.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    fs::path kept = fs::path(pattern) / "kept.txt";
    touch(kept, "data");
    answer = call_command("file_recycle", {{"path", kept.string()}});
    EXPECT_FALSE(answer.ok);
    EXPECT_FALSE(answer.error.empty());
    // Even though the trash refused, the file and its bytes are still there.
    EXPECT_EQ(testing::read_file(kept), "data");
    fs::remove_all(pattern);
}

}  // namespace
}  // namespace venno
