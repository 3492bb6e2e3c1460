// The Linux side of drives: the mount table, sysfs block devices, udev's
// labels and statvfs.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <fmt/format.h>

#include <map>

#include "kernel/files.h"
#include "system/storage.h"

namespace venno {
namespace {

constexpr std::size_t kMaxMountTable = 8 * 1024 * 1024;

std::string first_line(const std::filesystem::path& path) {
    auto text = read_whole_file(path, 4096);
    if (!text) return {};
    return text->substr(0, text->find('\n'));
}

// The sysfs folder of the block device behind a mount: by its device number,
// else (btrfs and others report an anonymous number) by its source node.
std::optional<BlockDevice> block_device_of(const DriveSources& sources, const MountEntry& mount) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder;
    if (mount.major != 0) {
        auto by_number = sources.sys / "dev/block" / fmt::format("{}:{}", mount.major, mount.minor);
        folder = fs::canonical(by_number, ec);
        if (ec) folder.clear();
    }
    if (folder.empty() && mount.source.starts_with("/dev/")) {
        fs::path node = sources.dev / mount.source.substr(5);
        fs::path resolved = fs::canonical(node, ec);
        std::string name = (ec ? node : resolved).filename().string();
        if (name.empty()) return std::nullopt;
        folder = fs::canonical(sources.sys / "class/block" / name, ec);
        if (ec) return std::nullopt;
    }
    if (folder.empty()) return std::nullopt;
    // A partition's removable flag lives on its disk.
    fs::path disk = fs::exists(folder / "partition", ec) ? folder.parent_path() : folder;
    return BlockDevice{folder.filename().string(), first_line(disk / "removable") == "1"};
}

// Device name ("sdb1") → volume label, from udev's by-label links.
std::map<std::string, std::string> labels_by_device(const DriveSources& sources) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> labels;
    std::error_code ec;
    for (fs::directory_iterator it(sources.dev / "disk/by-label", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code link_ec;
        fs::path target = fs::read_symlink(it->path(), link_ec);
        if (link_ec) continue;
        labels.emplace(target.filename().string(), decode_hex_escapes(it->path().filename().string()));
    }
    return labels;
}

std::optional<MountSpace> stat_mount_point(const std::string& point) {
    struct stat st {};
    if (::stat(point.c_str(), &st) != 0) return std::nullopt;
    struct statvfs vfs {};
    if (::statvfs(point.c_str(), &vfs) != 0) return std::nullopt;
    std::uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    return MountSpace{S_ISDIR(st.st_mode), static_cast<std::uint64_t>(vfs.f_blocks) * unit,
                      static_cast<std::uint64_t>(vfs.f_bavail) * unit};
}

}  // namespace

std::vector<DriveInfo> list_drives(const DriveSources& sources) {
    auto table = read_whole_file(sources.proc / "self/mountinfo", kMaxMountTable);
    if (!table) return {};
    auto mounts = parse_mountinfo(*table);
    auto candidates =
        drive_candidates(mounts, [&](const MountEntry& mount) { return block_device_of(sources, mount); });

    // Shared by every listing: a share that hangs keeps one job's thread
    // stuck in the kernel, not one per listing.
    static const SpaceQuery system_space = one_ask_per_point(stat_mount_point, DriveSources{}.limit);
    std::vector<std::string> points;
    for (const auto& candidate : candidates) points.push_back(candidate.mount.mount_point);
    auto spaces = query_spaces(points, sources.space ? sources.space : system_space, sources.limit);

    auto labels = labels_by_device(sources);
    return assemble_drives(candidates, spaces, [&](const DriveCandidate& candidate) -> std::string {
        if (!candidate.device.starts_with("block:")) return {};
        auto found = labels.find(candidate.device.substr(6));
        return found == labels.end() ? std::string() : found->second;
    });
}

std::vector<DriveInfo> list_drives() { return list_drives(DriveSources{}); }

}  // namespace venno
