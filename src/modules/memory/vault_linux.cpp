// The vault on the file system: the scan walks folders by descriptor and never
// follows a link into a folder; notes are read only when they are regular files,
// opened without blocking, so a FIFO or a device named "x.md" cannot hang a
// reply; writes replace a note in one step; Obsidian is reached through the
// desktop's handler of "obsidian:" addresses.
#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "kernel/ascii.h"
#include "kernel/fd.h"
#include "kernel/file_entry.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "kernel/unicode.h"
#include "modules/memory/vault.h"
#include "platform/glib.h"

namespace venno {
namespace {

namespace fs = std::filesystem;

std::uint64_t mtime_ms(const struct stat& st) {
    return static_cast<std::uint64_t>(unix_ms(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
}

// The text of an open note: only a regular file, at most kMaxNoteBytes.
Result<std::string> read_open_note(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return fail(std::string(kNotRegularNote));
    auto text = read_whole_fd(fd, kMaxNoteBytes);
    if (!text && text.error() == kFileTooLarge) return fail(std::string(kNoteTooLarge));
    return text;
}

// Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
// Never through a link: one below the root may lead anywhere on the disk.
int open_note_at(int dirfd, const char* name) {
    return ::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
}

// What the scan lists of a note: its text when it can be read as UTF-8.
// Never through a link, even one put in the note's place since the listing.
std::string scan_text(int dirfd, const char* name, mode_t listed) {
    if (!S_ISREG(listed)) return {};
    Fd file(open_note_at(dirfd, name));
    if (!file) return {};
    auto text = read_open_note(file.get());
    if (!text || !is_valid_utf8(*text)) return {};
    return std::move(*text);
}

// Appends the notes of the open folder, subfolders in place, until the list
// is full.
void scan_notes(Fd folder, const std::string& prefix, int depth, std::vector<NoteInfo>& out) {
    if (depth > kMaxScanDepth || out.size() >= kMaxScanNotes) return;
    DIR* dir = ::fdopendir(folder.get());
    if (dir == nullptr) return;
    static_cast<void>(folder.release());  // closedir closes it
    const int fd = ::dirfd(dir);
    while (out.size() < kMaxScanNotes) {
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        std::string_view raw = entry->d_name;
        if (raw.empty() || raw.front() == '.') continue;
        struct stat st {};
        bool listed = false;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            listed = true;
            type = IFTODT(st.st_mode);
        }
        std::string name = is_valid_utf8(raw) ? std::string(raw) : utf8_lossy(raw);
        if (type == DT_DIR) {
            if (depth + 1 > kMaxScanDepth) continue;
            Fd sub(::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub) scan_notes(std::move(sub), prefix + name + "/", depth + 1, out);
            continue;
        }
        // A link, to a note or a folder, may lead out of the vault: it is
        // not the vault's note, whatever it is named.
        if (type == DT_LNK || !has_md_ending(raw)) continue;
        if (type == DT_REG) {
            // The usual note: one open and one fstat tell what a stat would,
            // saving a path lookup per note. Anything else (a link put in
            // its place meanwhile, a file that cannot be opened) takes the
            // general way below.
            Fd file(::openat(fd, entry->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
            if (file && ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode)) {
                if (static_cast<std::uint64_t>(st.st_size) > kMaxNoteBytes) continue;
                std::string text;
                if (auto read = read_whole_fd(file.get(), kMaxNoteBytes, st); read && is_valid_utf8(*read))
                    text = std::move(*read);
                out.push_back(note_info(prefix + name, static_cast<std::uint64_t>(st.st_size), mtime_ms(st), text));
                continue;
            }
            listed = false;
        }
        if (!listed && ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxNoteBytes) continue;
        auto text = scan_text(fd, entry->d_name, st.st_mode);
        out.push_back(note_info(prefix + name, static_cast<std::uint64_t>(st.st_size), mtime_ms(st), text));
    }
    ::closedir(dir);
}

Result<void> make_folders(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return fail(os_error_text(ec.value()));
    return {};
}

// lstat's mode (type and permission bits), 0 when nothing is there, the
// error else.
Result<mode_t> kind_at(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return st.st_mode;
    if (errno == ENOENT || errno == ENOTDIR) return mode_t{0};
    return fail(os_error_text(errno));
}

// A folder between the root and the note that is a symbolic link would take
// the command outside the vault.
Result<void> no_links_below(const fs::path& root, const NotePath& note) {
    fs::path at = root;
    for (std::size_t i = 0; i + 1 < note.pieces.size(); ++i) {
        at /= note.pieces[i];
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) return {};  // missing from here on; the command says what it meets
        if (S_ISLNK(st.st_mode)) return fail(std::string(kBadNotePath));
        if (!S_ISDIR(st.st_mode)) return {};
    }
    return {};
}

// Opens the note for reading one name at a time from the root, never
// through a link below it, so a link put on the way at any moment cannot
// lead the read out of the vault. The root itself is the user's choice and
// may be a link.
Result<Fd> open_below_root(const fs::path& root, const NotePath& note) {
    // O_NOFOLLOW answers ELOOP for a link at the name, or ENOTDIR with
    // O_DIRECTORY; a look at the name itself tells a link from a file.
    auto refused = [](int dirfd, const std::string& name, int err) {
        struct stat st {};
        const bool link = ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        return fail(link ? std::string(kBadNotePath) : os_error_text(err));
    };
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return fail(os_error_text(errno));
    for (std::size_t i = 0; i + 1 < note.pieces.size(); ++i) {
        Fd next(::openat(dir.get(), note.pieces[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return refused(dir.get(), note.pieces[i], errno);
        dir = std::move(next);
    }
    Fd file(open_note_at(dir.get(), note.pieces.back().c_str()));
    if (!file) return refused(dir.get(), note.pieces.back(), errno);
    return file;
}

struct CheckedNote {
    fs::path root;
    NotePath note;
};

Result<CheckedNote> checked_note(std::string_view root_text, std::string_view id) {
    auto root = VENNO_TRY(vault_root_check(root_text));
    auto note = VENNO_TRY(vault_note_path(root, id));
    VENNO_TRY(no_links_below(root, note));
    return CheckedNote{std::move(root), std::move(note)};
}

Result<void> launch_uri(const std::string& uri) {
    glib::Error error;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out()))
        return fail(error.message("no se pudo abrir"));
    return {};
}

bool obsidian_installed() {
    return static_cast<bool>(glib::Ref<GAppInfo>(g_app_info_get_default_for_uri_scheme("obsidian")));
}

}  // namespace

Result<std::vector<NoteInfo>> memory_scan(std::string_view root_text) {
    auto root = VENNO_TRY(vault_root_check(root_text));
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("No existe la carpeta " + root.string());
    std::vector<NoteInfo> notes;
    if (Fd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder)
        scan_notes(std::move(folder), "", 0, notes);
    return notes;
}

Result<std::string> memory_read(std::string_view root_text, std::string_view id) {
    auto root = VENNO_TRY(vault_root_check(root_text));
    auto note = VENNO_TRY(vault_note_path(root, id));
    Fd file = VENNO_TRY(open_below_root(root, note));
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return fail(os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return fail(std::string(kNotRegularNote));
    if (static_cast<std::uint64_t>(st.st_size) > kMaxNoteBytes) return fail(std::string(kNoteTooLarge));
    auto text = VENNO_TRY(read_open_note(file.get()));
    if (!is_valid_utf8(text)) return fail(std::string(kInvalidUtf8));
    return text;
}

Result<std::string> NotesVault::write(std::string_view root, std::string_view id, std::string_view content) {
    if (content.size() > kMaxNoteBytes) return fail(std::string(kWriteTooLarge));
    std::lock_guard lock(write_lock_);
    auto checked = VENNO_TRY(checked_note(root, id));
    const auto& path = checked.note.full;
    VENNO_TRY(make_folders(path.parent_path()));
    // The folders made above are new and real; one made by someone else since
    // the first look is checked again.
    VENNO_TRY(no_links_below(checked.root, checked.note));
    auto kind = VENNO_TRY(kind_at(path));
    FileMode mode = 0666;
    ModeRule rule = ModeRule::Umask;
    if (kind != 0) {
        if (S_ISLNK(kind)) return fail(std::string(kBadNotePath));
        if (!S_ISREG(kind)) return fail(std::string(kNotRegularNote));
        // A rewritten note keeps its permissions.
        mode = kind & 07777;
        rule = ModeRule::Exact;
    }
    VENNO_TRY(write_file_atomic(path, content, mode, rule));
    std::string answer(id);
    for (char& c : answer)
        if (c == '\\') c = '/';
    return answer;
}

Result<void> memory_delete(std::string_view root, std::string_view id) {
    auto checked = VENNO_TRY(checked_note(root, id));
    const fs::path trash = checked.root / ".trash";
    if (S_ISLNK(VENNO_TRY(kind_at(trash)))) return fail(std::string(kBadNotePath));
    VENNO_TRY(make_folders(trash));
    const auto& path = checked.note.full;
    if (S_ISLNK(VENNO_TRY(kind_at(path)))) return fail(std::string(kBadNotePath));
    const std::string& name = checked.note.pieces.back();
    for (int counter = 0;; ++counter) {
        // The rename never replaces, so a note trashed by someone else at the
        // same moment is not overwritten: the next number is tried instead.
        auto moved = VENNO_TRY(move_if_missing(path, trash / trash_name(name, counter)));
        if (moved) return {};
    }
}

std::string vault_default() { return utf8_lossy((app_data_dir() / "Vault").string()); }

Result<int> vault_init(std::string_view root_text) {
    auto root = VENNO_TRY(vault_root_check(root_text));
    VENNO_TRY(make_folders(root));
    int written = 0;
    auto put = [&](const VaultFile& file) -> Result<void> {
        const fs::path path = root / file.path;
        // Most calls meet a complete vault: nothing is written to learn that.
        if (VENNO_TRY(kind_at(path)) != 0) return {};
        VENNO_TRY(make_folders(path.parent_path()));
        if (VENNO_TRY(write_if_missing(path, file.bytes))) ++written;
        return {};
    };
    for (const auto& file : vault_config_files()) VENNO_TRY(put(file));
    for (auto folder : vault_folders()) VENNO_TRY(make_folders(root / folder));
    for (const auto& file : vault_starter_notes()) VENNO_TRY(put(file));
    return written;
}

Result<void> obsidian_open(std::string_view root_text, std::optional<std::string_view> id) {
    auto root = VENNO_TRY(vault_root_check(root_text));
    fs::path target = root;
    if (id && !id->empty()) target = VENNO_TRY(checked_note(root_text, *id)).note.full;
    if (obsidian_installed()) return launch_uri("obsidian://open?path=" + percent_encode(target.string(), "*-._"));
    glib::Error error;
    const glib::Chars folder(g_filename_to_uri(root.c_str(), nullptr, error.out()));
    if (!folder) return fail(error.message("no se pudo abrir"));
    VENNO_TRY(launch_uri(folder.str()));
    return fail(std::string(kObsidianMissing));
}

}  // namespace venno
