/*
 * Tests the drive listing of the storage module: the two escape decoders, the mountinfo parser,
 * the listing built from a fixture tree under a scratch root, the wrapper that asks each mount
 * point's space once at a time, and the live listing compared with df and with the storage_drives
 * command. DriveFixture lays out proc, sys and dev as plain files and relative symlinks, then
 * hands list_drives a DriveSources pointing there. Its space query answers from the `spaces` map,
 * so the test decides which mount points have a size, which are directories and which hang. A
 * fixture method must run before sources() for its result to be seen.
 */
#include "system/storage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "support/call.h"
#include "support/scratch.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::write_file;

// Each input is run through both decoders: the octal one turns a backslash and three octal digits
// into that byte, the hex one a backslash, x and two hex digits. Each decoder leaves the other's
// form untouched, so "\\040" becomes a space only under octal and "\\x20" only under hex.
TEST(DriveEscapes, DecodeBothTableForms) {
    struct Case {
        std::string_view in, octal, hex;
    };
    const Case cases[] = {
        {"/media/USB\\040Stick", "/media/USB Stick", "/media/USB\\040Stick"},
        {"a\\011b\\012c\\134d", "a\tb\nc\\d", "a\\011b\\012c\\134d"},
        {"My\\x20Disk\\x2fB", "My\\x20Disk\\x2fB", "My Disk/B"},
        {"trail\\04", "trail\\04", "trail\\04"},  // cut short: kept as written
        {"bad\\xZ1\\x4", "bad\\xZ1\\x4", "bad\\xZ1\\x4"},
        {"\\400", "\\400", "\\400"},  // beyond a byte
    };
    // Incomplete escapes ("\\04", "\\x4"), a non-hex digit ("\\xZ1") and octal 400, which is 256
    // and beyond a byte, all come back unchanged from both decoders.
    for (const auto& c : cases) {
        EXPECT_EQ(decode_octal_escapes(c.in), c.octal) << c.in;
        EXPECT_EQ(decode_hex_escapes(c.in), c.hex) << c.in;
    }
}

TEST(DriveMountTable, ParsesFieldsAndSkipsMalformedLines) {
    // Five lines, two kept: "garbage line" has too few fields, "x:y" is not a numeric major:minor,
    // and the tmpfs line ends after the file system type with no source. The first line's optional
    // fields before the "-" separator are skipped.
    auto mounts = parse_mountinfo(
        "36 35 98:0 /mnt1 /mnt\\0402 rw,noatime master:1 shared:7 - ext3 /dev/root rw,errors=continue\n"
        "garbage line\n"
        "37 35 x:y / /z rw - ext4 /dev/a rw\n"
        "38 35 0:5 / /w rw - tmpfs\n"
        "39 35 0:6 / /v rw - tmpfs tmpfs rw");
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].major, 98u);
    EXPECT_EQ(mounts[0].minor, 0u);
    EXPECT_EQ(mounts[0].root, "/mnt1");
    // The mount point keeps its octal escape in the table and is decoded here: "/mnt\\0402"
    // becomes "/mnt 2".
    EXPECT_EQ(mounts[0].mount_point, "/mnt 2");
    EXPECT_EQ(mounts[0].fstype, "ext3");
    EXPECT_EQ(mounts[0].source, "/dev/root");
    EXPECT_EQ(mounts[1].mount_point, "/v");
}

// A machine in miniature: /proc/self/mountinfo, the sysfs block tree and
// udev's label links, with the space of each mount point given by the test.
class DriveFixture : public ::testing::Test {
protected:
    // Makes the disk's folder with its removable flag and a sys/class/block link to it, and
    // records the bus in `disks` for partition(), which needs it.
    void disk(const std::string& name, bool removable, const std::string& bus = "pci") {
        fs::create_directories(root.path() / "sys/devices" / bus / "block" / name);
        write_file(root.path() / "sys/devices" / bus / "block" / name / "removable", removable ? "1\n" : "0\n");
        disks[name] = bus;
        link(fs::path("sys/class/block") / name, "../../devices/" + bus + "/block/" + name);
    }
    // disks.at throws if the disk was not made first, so disk() must come before any of its
    // partitions.
    void partition(const std::string& disk_name, const std::string& name, const std::string& number) {
        std::string bus = disks.at(disk_name);
        fs::path folder = root.path() / "sys/devices" / bus / "block" / disk_name / name;
        fs::create_directories(folder);
        write_file(folder / "partition", "1\n");
        // The sys/dev/block link is named by major:minor, the same form as the mountinfo number,
        // so a mount's "8:1" can be followed to its partition folder.
        link(fs::path("sys/dev/block") / number, "../../devices/" + bus + "/block/" + disk_name + "/" + name);
        link(fs::path("sys/class/block") / name, "../../devices/" + bus + "/block/" + disk_name + "/" + name);
    }
    // The link name is written as udev escapes it, with \\x sequences, so the listing has to
    // hex-decode it to get the label.
    void label(const std::string& escaped, const std::string& device) {
        link(fs::path("dev/disk/by-label") / escaped, "../../" + device);
    }
    void link(const fs::path& at, const std::string& target) {
        fs::create_directories((root.path() / at).parent_path());
        fs::create_symlink(target, root.path() / at);
    }
    void mounts(const std::string& text) {
        fs::create_directories(root.path() / "proc/self");
        write_file(root.path() / "proc/self/mountinfo", text);
    }
    DriveSources sources() {
        DriveSources s;
        s.proc = root.path() / "proc";
        s.sys = root.path() / "sys";
        s.dev = root.path() / "dev";
        // The map is captured by value when sources() is called, so entries added to `spaces`
        // afterwards are not seen by that DriveSources; a point missing from the map answers
        // nullopt.
        s.space = [spaces = spaces](const std::string& point) -> std::optional<MountSpace> {
            auto found = spaces.find(point);
            if (found == spaces.end()) return std::nullopt;
            return found->second;
        };
        return s;
    }

    ScratchDir root;
    std::map<std::string, std::string> disks;
    std::map<std::string, MountSpace> spaces;
};

TEST_F(DriveFixture, ListsWhatAPersonCallsADrive) {
    disk("sda", false);
    partition("sda", "sda1", "8:1");
    partition("sda", "sda2", "8:2");
    disk("sdb", true, "usb");
    partition("sdb", "sdb1", "8:17");
    disk("sdc", false);
    partition("sdc", "sdc1", "8:33");
    disk("sdd", false);  // whole-disk btrfs, reported under an anonymous number
    disk("sde", false);
    partition("sde", "sde1", "8:65");
    label("Sistema", "sda1");
    label("USB\\x20STICK", "sdb1");
    mounts(
        "21 27 0:20 / /proc rw - proc proc rw\n"
        "22 27 0:21 / /sys rw - sysfs sysfs rw\n"
        "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "30 27 8:17 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n"
        "31 27 0:40 / /mnt/nas rw - nfs4 nas:/export rw\n"
        "32 27 0:41 / /mnt/share rw - cifs //srv/share rw\n"
        "33 27 0:42 / /mnt/remote rw - fuse.sshfs me@host: rw\n"
        "34 27 0:43 / /media/ram rw - tmpfs tmpfs rw\n"
        "35 27 0:44 / /run/user/1000 rw - tmpfs tmpfs rw\n"
        "36 27 0:45 / /run/media/me/scratch rw - ramfs ramfs rw\n"
        "37 27 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
        "38 27 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
        "39 27 8:1 /home /srv/home rw - ext4 /dev/sda1 rw\n"
        "40 27 8:17 /photos /backup rw - vfat /dev/sdb1 rw\n"
        "41 27 8:33 /hosts /srv/file rw - ext4 /dev/sdc1 rw\n"
        "42 27 8:2 / /data rw - ext4 /dev/sda2 rw\n"
        "43 27 0:50 / /mnt/pool rw - btrfs /dev/sdd rw\n"
        "44 27 0:51 / /var/lib/docker/x rw - overlay overlay rw\n"
        "45 27 8:65 / /mnt/cover rw - ext4 /dev/sde1 rw\n"
        "46 45 0:52 / /mnt/cover rw - tmpfs tmpfs rw\n"
        "47 27 0:53 / /media/udf rw - udf /dev/sr1 rw\n"
        "48 21 0:54 / /proc/sys/fs/binfmt_misc rw - autofs systemd-1 rw\n");
    // The first MountSpace field is true for a directory; the "/srv/file" entry sets it false.
    auto dir = [](std::uint64_t total, std::uint64_t free) { return MountSpace{true, total, free}; };
    for (std::string point : {"/", "/media/usb stick", "/mnt/nas", "/mnt/share", "/mnt/remote", "/media/ram",
                              "/run/user/1000", "/run/media/me/scratch", "/snap/core/1", "/media/cdrom", "/srv/home",
                              "/backup", "/mnt/pool", "/var/lib/docker/x", "/mnt/cover", "/media/udf"})
        spaces[point] = dir(1000, 400);
    spaces["/srv/file"] = MountSpace{false, 1000, 400};  // a file bind mount
    spaces["/data"] = dir(0, 0);

    // Expected rows, sorted by mount point. Left out are the /run/user tmpfs, squashfs, iso9660,
    // udf, overlay and autofs mounts, the bind mounts of a subfolder (/srv/home, /backup,
    // /srv/file), /data with zero size, and /proc and /sys. At /mnt/cover the later tmpfs mount
    // hides the ext4 partition under it, so that row is tmpfs and "ram". The whole-disk btrfs at
    // 0:50 still counts as fixed.
    std::vector<DriveInfo> expected = {
        {"/", "Sistema", "ext4", "fixed", 1000, 400},
        {"/media/ram", "", "tmpfs", "ram", 1000, 400},
        {"/media/usb stick", "USB STICK", "vfat", "removable", 1000, 400},
        {"/mnt/cover", "", "tmpfs", "ram", 1000, 400},
        {"/mnt/nas", "", "nfs4", "network", 1000, 400},
        {"/mnt/pool", "", "btrfs", "fixed", 1000, 400},
        {"/mnt/remote", "", "fuse.sshfs", "network", 1000, 400},
        {"/mnt/share", "", "cifs", "network", 1000, 400},
        {"/run/media/me/scratch", "", "ramfs", "ram", 1000, 400},
    };
    auto drives = list_drives(sources());
    // Compared as indented JSON so a failure shows each field of each drive.
    EXPECT_EQ(json(drives).dump(1), json(expected).dump(1));
}

TEST_F(DriveFixture, AHungFileSystemIsLeftOutInTime) {
    disk("sda", false);
    partition("sda", "sda1", "8:1");
    disk("sdb", false);
    partition("sdb", "sdb1", "8:17");
    mounts(
        "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "28 27 0:40 / /mnt/hung rw - nfs nas:/x rw\n"
        "29 27 8:17 / /mnt/b rw - ext4 /dev/sdb1 rw\n");
    // The hung share answers only once the test is over.
    auto release = std::make_shared<std::promise<void>>();
    // Shared so the lambda holds its own copy of the state, and the promise in a shared_ptr can be
    // fulfilled after list_drives has returned.
    std::shared_future<void> released = release->get_future().share();
    DriveSources s = sources();
    s.space = [released](const std::string& point) -> std::optional<MountSpace> {
        if (point == "/mnt/hung") released.wait();
        return MountSpace{true, 100, 50};
    };
    // The whole limit is waited for the hung share; long enough that the
    // answering ones are never starved out on a loaded machine.
    s.limit = std::chrono::seconds(5);
    auto drives = list_drives(s);
    // Lets the blocked query thread finish, so it does not outlive the test still waiting.
    release->set_value();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].letter, "/");
    EXPECT_EQ(drives[1].letter, "/mnt/b");
}

// A point asked by two listings at once (the storage panel and the chat's
// context, say) is in both: the second shares the first one's answer.
TEST(OneAskPerPoint, ListingsAtOnceShareTheAnswer) {
    std::promise<void> entered_promise, release_promise;
    auto entered = entered_promise.get_future();
    std::shared_future<void> release = release_promise.get_future().share();
    std::atomic<int> asked{0};
    // The first call to the wrapped query signals `entered` and blocks until release; later calls
    // answer at once with 40 free bytes.
    SpaceQuery ask = one_ask_per_point(
        [&, release](const std::string&) -> std::optional<MountSpace> {
            if (asked.fetch_add(1) == 0) {
                entered_promise.set_value();
                release.wait();
            }
            return MountSpace{true, 100, 40};
        },
        std::chrono::minutes(2));
    auto first = std::async(std::launch::async, [&] { return ask("/"); });
    entered.wait();
    auto second = std::async(std::launch::async, [&] { return ask("/"); });
    // Given a moment to (wrongly) give up on the point; the right answer
    // only comes once the first ask is let go.
    second.wait_for(std::chrono::milliseconds(300));
    release_promise.set_value();
    for (auto* answer : {&first, &second}) {
        auto space = answer->get();
        ASSERT_TRUE(space.has_value());
        EXPECT_EQ(space->free, 40u);
    }
    // Asked again afterwards: a fresh answer, not a kept one.
    EXPECT_TRUE(ask("/").has_value());
    // At most three underlying queries: the blocked first one, possibly one for the second caller,
    // and the fresh one after release.
    EXPECT_LE(asked.load(), 3);
}

// A point whose ask hangs holds that one thread: callers wait out what is
// left of the wait, and later ones skip it at once, without asking again.
TEST(OneAskPerPoint, AHungPointIsAskedOnce) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::atomic<int> asked{0};
    // A 200 ms wait: a caller gives up on a point once that much time has passed while its query
    // is still running.
    SpaceQuery ask = one_ask_per_point(
        [&asked, released](const std::string& point) -> std::optional<MountSpace> {
            asked.fetch_add(1);
            if (point == "/mnt/hung") released.wait();
            return MountSpace{true, 100, 40};
        },
        std::chrono::milliseconds(200));
    auto hung = std::async(std::launch::async, [&] { return ask("/mnt/hung"); });
    while (asked.load() == 0) std::this_thread::yield();
    // The first caller waits what is left of the 200 ms and gets nothing; the second skips at
    // once, and neither starts a new query, so the count stays 1.
    EXPECT_FALSE(ask("/mnt/hung").has_value());
    EXPECT_FALSE(ask("/mnt/hung").has_value());
    EXPECT_EQ(asked.load(), 1);
    // Other points are asked as usual meanwhile.
    EXPECT_TRUE(ask("/mnt/b").has_value());
    release->set_value();
    // Once released, the first query still returns its own answer.
    EXPECT_TRUE(hung.get().has_value());
}

// With no proc/self/mountinfo under the scratch root the listing is empty rather than a failure.
TEST_F(DriveFixture, NoMountTableGivesNoDrives) { EXPECT_TRUE(list_drives(sources()).empty()); }

// The parts of df's report this test compares: size and available bytes.
std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> df_report() {
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> report;
    // -B1 reports sizes in bytes to match DriveInfo; -a also lists pseudo file systems, whose size
    // and available columns are "-" and are skipped below.
    FILE* pipe = ::popen("df -a -B1 --output=size,avail,target 2>/dev/null", "r");
    if (pipe == nullptr) return report;
    char line[4096];
    bool header = true;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        if (header) {
            header = false;
            continue;
        }
        std::istringstream in(line);
        std::string size, avail;
        in >> size >> avail;
        std::string target;
        // The target is read as the rest of the line after leading spaces, so mount points
        // containing spaces stay whole.
        std::getline(in >> std::ws, target);
        if (!target.empty() && target.back() == '\n') target.pop_back();
        if (size == "-" || avail == "-") continue;
        report[target] = {std::stoull(size), std::stoull(avail)};
    }
    ::pclose(pipe);
    return report;
}

// Every drive the real listing reports must be in df's report by mount point with the same total;
// df may show more mounts than the listing.
TEST(DrivesOfThisMachine, AgreeWithDf) {
    auto drives = list_drives();
    auto report = df_report();
    ASSERT_FALSE(report.empty());
    for (const auto& drive : drives) {
        auto found = report.find(drive.letter);
        ASSERT_NE(found, report.end()) << drive.letter;
        EXPECT_EQ(drive.total, found->second.first) << drive.letter;
        // Free space may change between the two reads, so it is allowed to differ by 1 % of the
        // total: 10 bytes for a 1000-byte drive.
        double allowed = 0.01 * static_cast<double>(drive.total);
        EXPECT_LE(std::fabs(static_cast<double>(drive.free) - static_cast<double>(found->second.second)), allowed)
            << drive.letter;
        EXPECT_TRUE(drive.kind == "fixed" || drive.kind == "removable" || drive.kind == "network" ||
                    drive.kind == "ram")
            << drive.kind;
    }
}

TEST(DrivesOfThisMachine, TheCommandAnswersTheListAsJson) {
    auto answer = testing::call_command("storage_drives");
    ASSERT_TRUE(answer.ok) << answer.error;
    ASSERT_TRUE(answer.value.is_array());
    for (const auto& drive : answer.value) {
        EXPECT_TRUE(drive["letter"].is_string());
        EXPECT_TRUE(drive["total"].is_number_unsigned());
        // Six keys per drive, one per DriveInfo field as in the fixture's rows.
        EXPECT_EQ(drive.size(), 6u);
    }
}

}  // namespace
}  // namespace venno
