/*
 * Builds a drive list from mount-table text in stages: parse_mountinfo turns lines into MountEntry
 * values, drive_candidates keeps drive-like mounts with a kind and a device key, query_spaces asks
 * a SpaceQuery about every point in parallel under one deadline, and assemble_drives drops
 * unanswered or empty results, keeps one mount per device key and sorts by mount point.
 * one_ask_per_point lets concurrent callers share one in-flight ask per point. Both concurrency
 * helpers keep their state behind a shared_ptr so jobs stuck in a hung file system can outlive the
 * call.
 */
#include "system/storage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "kernel/threads.h"

namespace venno {

void to_json(json& out, const DriveInfo& drive) {
    out = json{{"letter", drive.letter}, {"label", drive.label}, {"filesystem", drive.filesystem},
               {"kind", drive.kind},     {"total", drive.total}, {"free", drive.free}};
}

namespace {

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Returns -1 for a non-hex digit so decode_hex_escapes copies that escape unchanged.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits on blanks; mountinfo escapes blanks inside its fields.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    // Runs of blanks act as one separator, and leading or trailing blanks add no empty field: "a
    // b " gives {"a", "b"}.
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at == line.size()) break;
        std::size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

bool parse_device_number(std::string_view text, unsigned& major, unsigned& minor) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    auto a = std::from_chars(text.data(), text.data() + colon, major);
    auto b = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minor);
    // Each number must use up its whole side of the colon: "8:1" parses, while "8:1x" and ":1"
    // fail.
    return a.ec == std::errc() && a.ptr == text.data() + colon && b.ec == std::errc() &&
           b.ptr == text.data() + text.size();
}

bool is_at_or_below(std::string_view path, std::string_view folder) {
    // The character after the folder must be '/': "/media/usb" is below "/media", but "/mediax" is
    // not.
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

constexpr std::array<std::string_view, 5> kNetworkTypes = {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs"};
constexpr std::array<std::string_view, 2> kRamTypes = {"tmpfs", "ramfs"};
constexpr std::array<std::string_view, 3> kRamFolders = {"/media", "/mnt", "/run/media"};
// Block-backed, yet not a drive a person manages: layered roots, read-only
// images (snaps, live systems) and optical discs.
constexpr std::array<std::string_view, 4> kImageTypes = {"overlay", "squashfs", "iso9660", "udf"};

template <std::size_t N>
bool one_of(std::string_view value, const std::array<std::string_view, N>& set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

}  // namespace

std::string decode_octal_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs exactly three octal digits after the backslash, all within the text; a shorter or
        // non-octal sequence is copied as is.
        if (text[i] == '\\' && i + 3 < text.size() && is_octal(text[i + 1]) && is_octal(text[i + 2]) &&
            is_octal(text[i + 3])) {
            int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
            // Three octal digits can reach 511; values above one byte, such as "\777", stay
            // literal.
            if (value <= 0xff) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string decode_hex_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            int high = hex_value(text[i + 2]);
            int low = hex_value(text[i + 3]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        // id parent major:minor root mount-point options [optional...] - type source super-options
        auto fields = fields_of(line);
        if (fields.size() < 7) continue;
        // The separator is looked for from the seventh field on, so any optional fields before it
        // are skipped; the dash, type and source must all be present.
        auto dash = std::find(fields.begin() + 6, fields.end(), std::string_view("-"));
        if (dash == fields.end() || fields.end() - dash < 3) continue;
        MountEntry entry;
        if (!parse_device_number(fields[2], entry.major, entry.minor)) continue;
        entry.root = decode_octal_escapes(fields[3]);
        entry.mount_point = decode_octal_escapes(fields[4]);
        entry.fstype = decode_octal_escapes(dash[1]);
        entry.source = decode_octal_escapes(dash[2]);
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

std::vector<DriveCandidate> drive_candidates(
    std::span<const MountEntry> mounts, const std::function<std::optional<BlockDevice>(const MountEntry&)>& block) {
    // A later mount on the same point hides the earlier one; statvfs would
    // answer for the visible one, so only that one is considered.
    std::map<std::string, std::size_t> visible;
    // Later indexes overwrite earlier ones, so each point maps to its last mount in file order.
    for (std::size_t i = 0; i < mounts.size(); ++i) visible[mounts[i].mount_point] = i;

    std::vector<DriveCandidate> candidates;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const MountEntry& mount = mounts[i];
        // Hidden mounts and mount points that are not absolute paths are skipped.
        if (visible[mount.mount_point] != i || !mount.mount_point.starts_with('/')) continue;
        DriveCandidate candidate{mount, {}, {}};
        if (one_of(mount.fstype, kNetworkTypes)) {
            candidate.kind = "network";
            // Network shares key on their source, so two mounts of one share count as one drive.
            candidate.device = "net:" + mount.source;
        } else if (one_of(mount.fstype, kRamTypes)) {
            bool under = std::any_of(kRamFolders.begin(), kRamFolders.end(), [&](std::string_view folder) {
                return is_at_or_below(mount.mount_point, folder);
            });
            if (!under) continue;
            candidate.kind = "ram";
            // RAM file systems have no block device, so their device number is the key.
            candidate.device = "ram:" + std::to_string(mount.major) + ":" + std::to_string(mount.minor);
        } else if (one_of(mount.fstype, kImageTypes)) {
            continue;
        } else {
            // Any other type counts only if `block` finds a device behind it; the device name
            // becomes the key, and its removable flag picks the kind.
            auto device = block(mount);
            if (!device) continue;
            candidate.kind = device->removable ? "removable" : "fixed";
            candidate.device = "block:" + device->name;
        }
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

std::vector<DriveInfo> assemble_drives(std::span<const DriveCandidate> candidates,
                                       std::span<const std::optional<MountSpace>> spaces,
                                       const std::function<std::string(const DriveCandidate&)>& label) {
    std::vector<std::size_t> usable;
    // A candidate counts only with an answered space that is a directory with a nonzero total; the
    // loop stops at the shorter span.
    for (std::size_t i = 0; i < candidates.size() && i < spaces.size(); ++i)
        if (spaces[i] && spaces[i]->directory && spaces[i]->total > 0) usable.push_back(i);

    // Where a device is mounted more than once, its whole file system (root
    // "/") is the drive, else the first by mount point.
    std::stable_sort(usable.begin(), usable.end(), [&](std::size_t a, std::size_t b) {
        bool a_whole = candidates[a].mount.root == "/";
        bool b_whole = candidates[b].mount.root == "/";
        // Whole-file-system mounts (root "/") come first, then the rest by mount point, so the
        // first mount seen for each device is the one kept: a device at /srv with root "/" and
        // bound at /a with root "/sub" lists only /srv.
        if (a_whole != b_whole) return a_whole;
        return candidates[a].mount.mount_point < candidates[b].mount.mount_point;
    });
    std::set<std::string> seen;
    std::vector<DriveInfo> drives;
    for (std::size_t i : usable) {
        const DriveCandidate& candidate = candidates[i];
        if (!seen.insert(candidate.device).second) continue;
        drives.push_back(DriveInfo{candidate.mount.mount_point, label(candidate), candidate.mount.fstype,
                                   candidate.kind, spaces[i]->total, spaces[i]->free});
    }
    // The priority order above is not the output order, so the result is sorted again by mount
    // point.
    std::sort(drives.begin(), drives.end(), [](const DriveInfo& a, const DriveInfo& b) { return a.letter < b.letter; });
    return drives;
}

SpaceQuery one_ask_per_point(SpaceQuery query, std::chrono::milliseconds wait) {
    struct Ask {
        // Set when the first caller creates the Ask; waiters measure `wait` from here, not from
        // their own arrival.
        std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now();
        bool done = false;
        std::optional<MountSpace> space;
    };
    struct Asks {
        std::mutex mutex;
        std::condition_variable answered;
        std::map<std::string, std::shared_ptr<Ask>> open;
    };
    // Every copy of the returned function shares this state, since each copy holds the same
    // shared_ptr.
    auto asks = std::make_shared<Asks>();
    return [asks, query = std::move(query), wait](const std::string& point) -> std::optional<MountSpace> {
        std::shared_ptr<Ask> ask;
        {
            std::unique_lock lock(asks->mutex);
            // Only the first caller for a point inserts; the nullptr is replaced below before the
            // lock is released, so waiters never see it.
            auto [it, first] = asks->open.try_emplace(point, nullptr);
            if (!first) {
                // Someone is asking already: share the answer if it comes in
                // time; one asked longer ago than that is hung, and skipped.
                ask = it->second;
                // With a 2000 ms wait, a caller arriving 1500 ms into the ask waits at most 500
                // ms; one arriving after 2000 ms returns nullopt at once.
                asks->answered.wait_until(lock, ask->asked + wait, [&] { return ask->done; });
                return ask->done ? ask->space : std::nullopt;
            }
            ask = it->second = std::make_shared<Ask>();
        }
        // The query runs without the lock, so a slow file system holds up neither other points nor
        // the waiters.
        auto space = query(point);
        std::lock_guard lock(asks->mutex);
        ask->space = space;
        ask->done = true;
        // The entry is removed once answered, so the next call for the point asks afresh; answers
        // are shared only between overlapping calls.
        asks->open.erase(point);
        asks->answered.notify_all();
        return space;
    };
}

std::vector<std::optional<MountSpace>> query_spaces(std::span<const std::string> points, const SpaceQuery& query,
                                                    std::chrono::milliseconds limit) {
    // Shared with the jobs, which may outlive this call when a file system
    // hangs. Each is a one-shot job on the blocking pool, so the pool, not a
    // detached thread, owns it and the way out waits for it (bounded).
    struct Shared {
        std::mutex mutex;
        std::condition_variable answered;
        std::vector<std::optional<MountSpace>> spaces;
        std::vector<bool> done;
    };
    auto shared = std::make_shared<Shared>();
    shared->spaces.resize(points.size());
    shared->done.assign(points.size(), false);

    auto deadline = std::chrono::steady_clock::now() + limit;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Each job holds its own copies of shared, the query and the point, so it can finish after
        // this function has returned.
        bool queued = spawn_blocking([shared, query, point = points[i], i] {
            auto space = query(point);
            std::lock_guard lock(shared->mutex);
            shared->spaces[i] = space;
            shared->done[i] = true;
            shared->answered.notify_all();
        });
        // When spawn_blocking returns false, the point is marked done with no answer, so the wait
        // below does not run to the deadline for it.
        if (!queued) {
            // No thread: this point cannot be asked without risking a hang.
            std::lock_guard lock(shared->mutex);
            shared->done[i] = true;
        }
    }

    std::unique_lock lock(shared->mutex);
    shared->answered.wait_until(lock, deadline, [&] {
        return std::all_of(shared->done.begin(), shared->done.end(), [](bool d) { return d; });
    });
    std::vector<std::optional<MountSpace>> spaces(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        if (shared->done[i]) spaces[i] = shared->spaces[i];
    return spaces;
}

}  // namespace venno
