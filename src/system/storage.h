#pragma once
// The machine's drives: mounted file systems a person would call a disk, with
// their label, file system, kind and space. On Linux a drive's `letter` is its
// mount point, and places use it as the folder to open.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/command.h"
#include "kernel/json.h"

namespace venno {

struct DriveInfo {
    std::string letter;      // the mount point
    std::string label;       // volume label, or ""
    std::string filesystem;  // the mount's file-system type
    std::string kind;        // "removable", "fixed", "network" or "ram"
    std::uint64_t total = 0;
    std::uint64_t free = 0;  // bytes available to the calling user

    bool operator==(const DriveInfo&) const = default;
};

void to_json(json& out, const DriveInfo& drive);

// Every drive, ordered by mount point. Never fails: a mount that cannot be
// read is left out, and a file system that does not answer within two
// seconds (a hung share) is left out rather than holding the list.
std::vector<DriveInfo> list_drives();

// ---- the pieces behind list_drives, open for tests -------------------------

// What one file-system query finds at a mount point.
struct MountSpace {
    bool directory = false;
    std::uint64_t total = 0;
    std::uint64_t free = 0;
};

// Asks about one mount point; nullopt when it cannot be read or did not
// answer in time.
using SpaceQuery = std::function<std::optional<MountSpace>(const std::string& mount_point)>;

// One line of /proc/self/mountinfo, escapes decoded.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;  // the part of the file system mounted here
    std::string mount_point;
    std::string fstype;
    std::string source;
};

// The lines that parse, in file order; malformed lines are skipped.
std::vector<MountEntry> parse_mountinfo(std::string_view text);

// Undoes the kernel's octal escapes in mount tables ("\040" is a blank).
std::string decode_octal_escapes(std::string_view text);

// Undoes udev's "\xNN" escapes in /dev/disk/by-* names.
std::string decode_hex_escapes(std::string_view text);

// The block device behind a mount, as sysfs names it.
struct BlockDevice {
    std::string name;  // "sda1", "dm-0"
    bool removable = false;
};

// A mount that may be listed, before its space is asked for.
struct DriveCandidate {
    MountEntry mount;
    std::string kind;
    std::string device;  // what makes two mounts the same drive
};

// Keeps the mounts a person would call a drive: block-backed directories
// (removable or fixed), network shares, and RAM disks under /media, /mnt or
// /run/media. `block` names the device behind a mount, if any. A mount point
// covered by a later mount counts only once, as the later one.
std::vector<DriveCandidate> drive_candidates(std::span<const MountEntry> mounts,
                                             const std::function<std::optional<BlockDevice>(const MountEntry&)>& block);

// The listing from candidates and their answered space (same order; nullopt
// when unanswered): non-directories and totals of 0 are left out, a device
// already listed is not listed again (its whole-file-system mount wins over a
// bind of a part), then ordered by mount point. `label` gives a device's
// volume name.
std::vector<DriveInfo> assemble_drives(std::span<const DriveCandidate> candidates,
                                       std::span<const std::optional<MountSpace>> spaces,
                                       const std::function<std::string(const DriveCandidate&)>& label);

// The query asked once at a time per mount point: a caller that finds the
// point already being asked shares that answer, waiting until `wait` after
// the ask began, instead of asking again. A share that hangs then holds one
// thread however often it is listed, later listings skip it at once, and
// listings made at the same moment all see a point that answers.
SpaceQuery one_ask_per_point(SpaceQuery query, std::chrono::milliseconds wait);

// Runs the query for every mount point at once, each a job on the blocking
// pool, and waits at most `limit`; points that have not answered by then are
// nullopt (their jobs finish on their own).
std::vector<std::optional<MountSpace>> query_spaces(std::span<const std::string> points, const SpaceQuery& query,
                                                    std::chrono::milliseconds limit);

// Where list_drives looks. The defaults are the running system's.
struct DriveSources {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
    std::filesystem::path dev = "/dev";
    // Defaults to stat + statvfs on the blocking pool, waiting at most `limit`.
    SpaceQuery space;
    std::chrono::milliseconds limit{2000};
};

std::vector<DriveInfo> list_drives(const DriveSources& sources);

// Commands of this module: storage_drives.
std::span<const CommandEntry> storage_commands();

}  // namespace venno
