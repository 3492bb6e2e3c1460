/*
 * Exercises the whole-file helpers against real folders in a scratch directory: atomic
 * replacement, create-only writes, bounded reads that tell a missing file from an unreadable one,
 * and the guard that moves a broken file aside. Most cases build a failure on purpose, such as a
 * folder where the temporary or the target goes, a small file system with no room left, or a pipe
 * in a file's place. Each such case then checks both the returned system text and what remains on
 * disk. Most errors are compared as whole strings, so a change to the error wording breaks these
 * tests.
 */
#include "kernel/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/fifo.h"
#include "support/scratch.h"
#include "support/small_filesystem.h"

namespace venno {
namespace {

using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

TEST(Files, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    ScratchDir dir;
    auto target = dir / "state.json";
    write_file(target, "old");
    ASSERT_TRUE(write_file_atomic(target, "new content"));
    EXPECT_EQ(read_file(target), "new content");
    // The temporary sits beside the target under the target's name plus .tmp; its absence shows
    // the rename consumed it.
    EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
}

TEST(Files, AFailedWriteLeavesTheOldFileAndAnswersTheSystemText) {
    ScratchDir dir;
    auto target = dir / "state.json";
    write_file(target, "old");
    // A folder at the temporary's name makes creating the temporary fail before the target is
    // touched.
    std::filesystem::create_directory(dir / "state.json.tmp");
    auto written = write_file_atomic(target, "new");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Is a directory (os error 21)");
    EXPECT_EQ(read_file(target), "old");
}

TEST(Files, AFailedRenameRemovesTheTemporary) {
    ScratchDir dir;
    auto target = dir / "state.json";
    std::filesystem::create_directory(target);  // a folder cannot be replaced by a file
    // The entry inside keeps the folder non-empty.
    std::filesystem::create_directory(target / "inside");
    auto written = write_file_atomic(target, "new");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Is a directory (os error 21)");
    // The temporary exists only up to the rename, so this checks that the failure path deletes it.
    EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
}

// The names in a folder, sorted.
std::string listing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    std::string out;
    // Each name is followed by one space, so a folder holding fill and note.md reads "fill note.md
    // ", the form the cases expect.
    for (const auto& name : names) out += name + " ";
    return out;
}

// Every writer of whole files on a file system that fills up: the write
// fails with the system's text, what was there stays whole, and nothing of
// the attempt is left beside it.
TEST(Files, WritesThatFindTheDiskFullLeaveNothingBehind) {
    // One scenario; every writer is wrapped to the same signature so the loop can run them alike.
    struct Case {
        const char* what;
        bool fill_first;    // no free byte at all, else 16 KiB free
        std::size_t bytes;  // what is written
        std::function<Result<void>(const std::filesystem::path& folder, const std::string& bytes)> write;
        const char* left;  // the folder afterwards
    };
    // Builds a replacing writer for note.md with mode 0640 under the given rule, so the Umask and
    // Exact rules get separate cases.
    const auto atomic = [](ModeRule rule) {
        return [rule](const std::filesystem::path& folder, const std::string& bytes) {
            return write_file_atomic(folder / "note.md", bytes, 0640, rule);
        };
    };
    // Both create-only writers target new.md, which must not exist afterwards; VENNO_TRY passes a
    // failure on and the success value is dropped.
    const auto if_missing = [](const std::filesystem::path& folder, const std::string& bytes) -> Result<void> {
        VENNO_TRY(write_if_missing(folder / "new.md", bytes));
        return {};
    };
    const auto new_file = [](const std::filesystem::path& folder, const std::string& bytes) -> Result<void> {
        VENNO_TRY(write_new_file(folder, "new.md", {}, bytes));
        return {};
    };
    const Case cases[] = {
        {"a replacement on a full disk", true, 100, atomic(ModeRule::Umask), "fill note.md "},
        {"a replacement keeping its mode on a full disk", true, 100, atomic(ModeRule::Exact), "fill note.md "},
        {"a replacement larger than the free space", false, 64 * 1024, atomic(ModeRule::Umask), "note.md "},
        {"a new file on a full disk", true, 100, if_missing, "fill note.md "},
        {"a new file larger than the free space", false, 64 * 1024, if_missing, "note.md "},
        {"a numbered new file larger than the free space", false, 64 * 1024, new_file, "note.md "},
    };
    // One scratch directory serves all cases; on_small_filesystem is called again under it for
    // each case.
    ScratchDir dir;
    for (const auto& c : cases) {
        // The lambda returns an empty string when every check passes, else a text naming the first
        // check that failed, which the EXPECT_EQ below reports with the case's name.
        const auto verdict = testing::on_small_filesystem(dir.path(), 16, [&](const std::filesystem::path& folder) {
            write_file(folder / "note.md", "old");
            if (c.fill_first)
                if (auto filled = testing::fill_up(folder); !filled.empty()) return filled;
            // 100 bytes cannot fit when nothing is free; 64 KiB is four times the 16 KiB left, so
            // that write runs out midway.
            auto written = c.write(folder, std::string(c.bytes, 'n'));
            if (written) return std::string("the write succeeded");
            // The error must be exactly the system text for a full disk, not a wrapped or generic
            // message.
            if (written.error() != os_error_text(ENOSPC)) return "answered " + written.error();
            if (read_file(folder / "note.md") != "old") return std::string("the old note changed");
            const auto left = listing(folder);
            // Only the old note and, when the disk was filled, fill_up's file may remain: a
            // leftover temporary or new.md fails the case.
            if (left != c.left) return "left " + left;
            return std::string();
        });
        EXPECT_EQ(verdict, "") << c.what;
    }
}

TEST(Files, ReadIfPresentTellsMissingFromUnreadable) {
    ScratchDir dir;
    // A missing file is success holding no value, so callers can treat it as absent rather than as
    // an error.
    auto missing = read_if_present(dir / "none.json", 1024);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());

    std::filesystem::create_directory(dir / "folder.json");
    // A folder under the name exists but cannot be read, so it is an error, not absent.
    auto folder = read_if_present(dir / "folder.json", 1024);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Is a directory (os error 21)");

    // The limit is inclusive: 1025 bytes fail against a limit of 1024, while exactly 1024 are
    // returned.
    write_file(dir / "big.json", std::string(1025, 'x'));
    EXPECT_FALSE(read_if_present(dir / "big.json", 1024));
    write_file(dir / "fits.json", std::string(1024, 'x'));
    EXPECT_EQ(read_if_present(dir / "fits.json", 1024).value(), std::string(1024, 'x'));
}

TEST(Files, CorruptFileIsKeptAsideAndTheNewestWins) {
    ScratchDir dir;
    auto target = dir / "settings.json";
    write_file(dir / "settings.json.corrupt", "older");
    write_file(target, "{broken");
    CorruptFileGuard guard;
    // found moves the broken file to the .corrupt name, replacing the older copy there, and clears
    // pending once the move succeeded.
    guard.found(target);
    EXPECT_FALSE(guard.pending);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(read_file(dir / "settings.json.corrupt"), "{broken");
    // With nothing pending, before_write allows the write at once.
    EXPECT_TRUE(guard.before_write());
}

TEST(Files, AGuardThatCouldNotMoveTheFileRefusesTheWrite) {
    ScratchDir dir;
    auto target = dir / "settings.json";
    write_file(target, "{broken");
    // A non-empty folder in the way makes the move fail.
    std::filesystem::create_directories(dir / "settings.json.corrupt" / "x");
    CorruptFileGuard guard;
    guard.found(target);
    // The move failed, so the guard stays pending and the broken file is still in place.
    ASSERT_TRUE(guard.pending);
    // While pending, before_write retries the move and refuses the write when it fails again, so
    // the broken file is not overwritten.
    EXPECT_FALSE(guard.before_write());
    EXPECT_EQ(read_file(target), "{broken");

    std::filesystem::remove_all(dir / "settings.json.corrupt");
    // Once the obstacle is gone the retried move succeeds and the write is allowed.
    EXPECT_TRUE(guard.before_write());
    EXPECT_EQ(read_file(dir / "settings.json.corrupt"), "{broken");
}

}  // namespace
}  // namespace venno

namespace venno {
namespace {

TEST(Files, WriteIfMissingNeverReplacesAndLeavesNoTemporary) {
    testing::ScratchDir dir;
    auto path = dir / "nota.md";
    EXPECT_EQ(write_if_missing(path, "uno"), true);
    EXPECT_EQ(write_if_missing(path, "dos"), false);
    EXPECT_EQ(testing::read_file(path), "uno");
    std::filesystem::create_directory(dir / "carpeta");
    EXPECT_EQ(write_if_missing(dir / "carpeta", "x"), false) << "a folder of that name counts as taken";
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    // Two entries remain, nota.md and carpeta: neither the refused second write nor the folder
    // case left a temporary.
    EXPECT_EQ(entries, 2u);
    // A missing parent folder is an error carrying the system's text, unlike a taken name, which
    // is a plain false.
    auto missing = write_if_missing(dir / "no" / "existe.md", "x");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("os error 2"), std::string::npos) << missing.error();
}

// Names read the way they show: the controls that reorder text on screen go,
// every other character stays where it was.
TEST(Files, SafeNamesDropBidirectionalControls) {
    // The pairs cover each control in both ranges removed, a name left empty falling back to
    // archivo, removal happening before trimming, characters right beside the ranges kept, and a
    // slash turned into an underscore while accented letters stay.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"evil-\u202Etxt.exe", "evil-txt.exe"},
        {"\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee.pdf", "abcde.pdf"},
        {"\u2066x\u2067y\u2068z\u2069.doc", "xyz.doc"},
        {"\u202E", "archivo"},
        {" \u202E.txt", "txt"},  // gone before the trimming
        // Neighbours of the ranges are ordinary characters.
        {"a\u2029b\u202Fc\u2065d\u206Ae\u200Ff", "a\u2029b\u202Fc\u2065d\u206Ae\u200Ff"},
        {"año\u202E/x", "año_x"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(safe_name(in, 150), out) << in;
}

// A read stops early only where the file truly ends: one that grew after its
// size was taken is read on.
TEST(Files, WholeReadsStopOnlyAtTheEnd) {
    ScratchDir dir;
    const auto path = dir.path() / "grows.txt";
    write_file(path, "0123456789");
    // The descriptor and its fstat are taken while the file holds 10 bytes, before 100000 more are
    // appended, so the stat size is stale when the read starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    const std::string more(100'000, 'x');
    std::ofstream(path, std::ios::app) << more;
    // read_whole_fd gets the old stat and must still return all 100010 bytes by reading on to the
    // end of the file.
    auto grown = read_whole_fd(fd, 1 << 20, st);
    ::close(fd);
    ASSERT_TRUE(grown) << grown.error();
    EXPECT_EQ(*grown, "0123456789" + more);

    // Empty, one-byte and 70000-byte files are read whole; value_or turns an error into "?" so it
    // shows up as a mismatch.
    for (std::size_t size : {0u, 1u, 70'000u}) {
        const std::string text(size, 'a');
        write_file(path, text);
        EXPECT_EQ(read_whole_file(path, 1 << 20).value_or("?"), text) << size;
    }
}

// Only regular files are read: a pipe or device in a file's place is refused
// at once instead of waiting for a writer or reading without end.
TEST(Files, WholeReadsTakeOnlyRegularFiles) {
    ScratchDir dir;
    const auto fifo = dir.path() / "pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.json");
    write_file(dir / "plain.json", "{}");
    struct Case {
        std::filesystem::path path;
        std::string answer;  // the text read, or the error
        bool ok = false;
    };
    // Opening or reading the fifo would wait for a writer and /dev/zero never ends, so both must
    // be refused by their type.
    const Case cases[] = {
        {fifo, std::string(kNotRegularFile)},
        {"/dev/zero", std::string(kNotRegularFile)},
        {dir / "folder.json", "Is a directory (os error 21)"},
        {dir / "plain.json", "{}", true},
    };
    for (const auto& c : cases) {
        // finishes_within yields nothing if the read is still blocked, which the next assertion
        // reports as still waiting.
        auto read = testing::finishes_within([&] { return read_whole_file(c.path, 1024); }, {fifo});
        ASSERT_TRUE(read) << c.path << " still waits";
        ASSERT_EQ(read->has_value(), c.ok) << c.path;
        // A successful case compares the text read, a failing one the error text.
        EXPECT_EQ(c.ok ? **read : read->error(), c.answer) << c.path;
    }
}

}  // namespace
}  // namespace venno
