// The updater's file and process side on Linux: the running executable,
// its staged replacement and the re-execution.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "kernel/fd.h"
#include "kernel/files.h"
#include "modules/extras/updater.h"

namespace venno {
namespace {

// Limit handed to read_whole_file for /proc/self/cmdline, 1 MiB; if that read fails, own_arguments
// answers an empty list.
constexpr std::size_t kMaxCmdline = 1u << 20;

// The temporary sibling: removed on every way out but the final rename.
struct StagedFile {
    std::string path;
    Fd fd;
    bool renamed = false;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    explicit StagedFile(std::string p) : path(std::move(p)) {}
    ~StagedFile() {
        // Closed before the unlink; the unlink is skipped once the file was renamed onto target or
        // was never created.
        fd.reset();
        if (!renamed) ::unlink(path.c_str());
    }
};

// The staged bytes, mapped read-only for the signature check.
struct Mapping {
    // MAP_FAILED means nothing is mapped, which is also the state for an empty file.
    void* data = MAP_FAILED;
    std::size_t size = 0;
    ~Mapping() {
        if (data != MAP_FAILED) ::munmap(data, size);
    }
    std::string_view view() const {
        return data == MAP_FAILED ? std::string_view() : std::string_view(static_cast<const char*>(data), size);
    }
};

}  // namespace

// Chosen at compile time; it must match a key under the feed's platforms object.
std::string_view update_platform() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#else
    return "linux-unknown";
#endif
}

Result<std::filesystem::path> running_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(os_error_text(ec.value()));
    return path;
}

std::vector<std::string> own_arguments() {
    std::vector<std::string> args;
    auto text = read_whole_file("/proc/self/cmdline", kMaxCmdline);
    if (!text) return args;
    std::size_t start = 0;
    // A trailing NUL adds no empty entry: "a\0b\0" gives "a" (end 1), then "b" (end 3), then start
    // 4 equals the size.
    while (start < text->size()) {
        auto end = text->find('\0', start);
        if (end == std::string::npos) end = text->size();
        args.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return args;
}

Result<void> download_verified(const UpdateOffer& offer, const MinisignKey& key, int fd,
                               const std::function<void(const UpdateProgress&)>& progress) {
    VENNO_TRY(download_package(
        offer.url, [&](std::string_view piece) { return write_whole_fd(fd, piece); }, progress));
    struct stat written {};
    if (::fstat(fd, &written) != 0) return fail(os_error_text(errno));
    Mapping mapping;
    mapping.size = static_cast<std::size_t>(written.st_size);
    // An empty download is not mapped, since mmap rejects a zero length; verify_package then sees
    // an empty view. Mapping unmaps on every return.
    if (mapping.size > 0) {
        mapping.data = ::mmap(nullptr, mapping.size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapping.data == MAP_FAILED) return fail(os_error_text(errno));
    }
    return verify_package(key, offer.signature, mapping.view(), offer.version);
}

Result<void> install_package(const UpdateOffer& offer, const MinisignKey& key, const std::filesystem::path& target,
                             const std::function<void(const UpdateProgress&)>& progress) {
    struct stat original {};
    // Read before anything is created, so a missing target leaves no sibling behind.
    if (::stat(target.c_str(), &original) != 0) return fail(os_error_text(errno));

    // mkostemp makes the sibling private (0600) and unique, in the same
    // folder so the final rename is one atomic step on one file system.
    auto pattern = target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX");
    StagedFile staged(pattern.string());
    // mkostemp fills in the XXXXXX of staged.path in place; O_CLOEXEC keeps the descriptor out of
    // the program started by exec_program.
    staged.fd.reset(::mkostemp(staged.path.data(), O_CLOEXEC));
    if (!staged.fd) {
        staged.renamed = true;  // nothing was created
        return fail(os_error_text(errno));
    }

    VENNO_TRY(download_verified(offer, key, staged.fd.get(), progress));

    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits of
    // st_mode.
    if (::fchmod(staged.fd.get(), original.st_mode & 07777) != 0) return fail(os_error_text(errno));
    // Flushed before the rename so the file's contents reach the disk before its name changes.
    if (::fsync(staged.fd.get()) != 0) return fail(os_error_text(errno));
    if (::rename(staged.path.c_str(), target.c_str()) != 0) return fail(os_error_text(errno));
    // Set only after a successful rename; a failed rename still leaves the destructor to remove
    // the sibling.
    staged.renamed = true;
    sync_parent_folder(target);
    return {};
}

Result<void> exec_program(const std::filesystem::path& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = path.string();
    // args[0] becomes argv[0]; path stands in as argv[0] only when args is empty, and execv always
    // runs path.
    if (args.empty()) argv.push_back(program.data());
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    return fail(os_error_text(errno));
}

}  // namespace venno
