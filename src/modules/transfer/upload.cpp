#include "modules/transfer/upload.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "kernel/fd.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "kernel/random_id.h"
#include "modules/transfer/server.h"

namespace venno {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kProgressEvery = std::chrono::milliseconds(150);

// One partial upload; its file goes with it unless it reached its name.
struct PartFile {
    explicit PartFile(UploadParts& p) : parts(p) {}
    UploadParts& parts;
    Fd file;
    std::filesystem::path path;
    bool kept = false;

    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile() {
        if (path.empty()) return;
        parts.live.with_locked([&](std::set<std::string>& live) {
            if (!kept) ::unlink(path.c_str());
            live.erase(path.string());
        });
    }
};

Result<void> open_part(PartFile& part, const std::filesystem::path& folder) {
    for (int attempt = 0;; ++attempt) {
        auto path = folder / (std::string(kUploadPartPrefix) + random_hex_id() + std::string(kUploadPartSuffix));
        if (!part.parts.live.with_locked(
                [&](std::set<std::string>& live) { return live.insert(path.string()).second; }))
            continue;
        Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        const int err = errno;
        if (file) {
            part.file = std::move(file);
            part.path = std::move(path);
            return {};
        }
        part.parts.live.with_locked([&](std::set<std::string>& live) { live.erase(path.string()); });
        if (err != EEXIST || attempt >= 8) return fail(os_error_text(err));
    }
}

// How much of an upload is written before the disk is asked to start on it.
constexpr std::uint64_t kWriteBackEvery = 8u << 20;

// The body into fd through one 256 KiB buffer; the bytes received.
Result<std::uint64_t> stream_body(int fd, const UploadRequest& request, const UploadBody& body) {
    std::uint64_t received = 0;
    std::optional<std::string> error;
    std::vector<char> buffer;
    buffer.reserve(kTransferUploadBuffer);
    // The file is flushed to disk before it takes its name; starting the
    // disk writes as the body arrives leaves that last flush little to wait
    // for, instead of the whole file at once.
    std::uint64_t written = 0, handed_to_disk = 0;
    auto flush = [&]() -> bool {
        if (auto w = write_whole_fd(fd, std::string_view(buffer.data(), buffer.size())); !w) {
            error = w.error();
            return false;
        }
        written += buffer.size();
        buffer.clear();
        if (written - handed_to_disk >= kWriteBackEvery) {
            // Only a hint: a failure here is met again by the final flush.
            (void)::sync_file_range(fd, static_cast<off_t>(handed_to_disk),
                                    static_cast<off_t>(written - handed_to_disk), SYNC_FILE_RANGE_WRITE);
            handed_to_disk = written;
        }
        return true;
    };
    auto last = Clock::now();
    errno = 0;
    const bool complete = body([&](const char* data, std::size_t n) {
        if (received + n > request.limit) {
            error = std::string(kTransferOverLimit);
            return false;
        }
        received += n;
        while (n > 0) {
            const std::size_t take = std::min(n, kTransferUploadBuffer - buffer.size());
            buffer.insert(buffer.end(), data, data + take);
            data += take;
            n -= take;
            if (buffer.size() == kTransferUploadBuffer && !flush()) return false;
        }
        // Counted as the bytes come, not as the buffer fills: a file smaller
        // than the buffer shows its progress too.
        const auto now = Clock::now();
        if (now - last > kProgressEvery) {
            last = now;
            if (request.progress) request.progress(received);
        }
        return true;
    });
    if (!error && complete && !buffer.empty()) flush();
    if (error) return fail(std::move(*error));
    if (!complete) return fail(os_error_text(errno != 0 ? errno : ECONNABORTED));
    return received;
}

// On disk before it takes its name, so a name never holds less than it says.
Result<void> finish(PartFile& part) {
    if (::fsync(part.file.get()) != 0) return fail(os_error_text(errno));
    if (const int err = part.file.close(); err != 0) return fail(os_error_text(err));
    return {};
}

}  // namespace

bool is_upload_part_name(std::string_view name) {
    if (!name.starts_with(kUploadPartPrefix) || !name.ends_with(kUploadPartSuffix)) return false;
    name.remove_prefix(kUploadPartPrefix.size());
    name.remove_suffix(kUploadPartSuffix.size());
    return name.size() == 32 &&
           std::ranges::all_of(name, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Result<ReceivedFile> receive_transfer_upload(UploadParts& parts, const UploadRequest& request, const UploadBody& body) {
    // Without a Downloads folder the path would be relative: a file in
    // whatever folder the program was started from.
    const std::filesystem::path folder(request.save_dir);
    if (!folder.is_absolute()) return fail(std::string(kNoDownloadsFolder));
    std::error_code ignored;  // a failure shows up when the file is made
    std::filesystem::create_directories(folder, ignored);
    PartFile part(parts);
    VENNO_TRY(open_part(part, folder));
    const auto size = VENNO_TRY(stream_body(part.file.get(), request, body));
    VENNO_TRY(finish(part));
    auto path = VENNO_TRY(
        move_to_new_name(part.path, folder, safe_name(request.name, kTransferNameChars), kTransferNameCounters));
    part.kept = true;
    return ReceivedFile{std::move(path), size};
}

void remove_abandoned_uploads(UploadParts& parts, const std::filesystem::path& folder) {
    if (!folder.is_absolute()) return;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto path = it->path();
        if (!is_upload_part_name(path.filename().string())) continue;
        // Only plain files: a link or a folder of that name is none of ours.
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() != std::filesystem::file_type::regular) continue;
        parts.live.with_locked([&](const std::set<std::string>& live) {
            if (!live.contains(path.string())) ::unlink(path.c_str());
        });
    }
}

}  // namespace venno
