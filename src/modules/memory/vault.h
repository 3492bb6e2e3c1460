#pragma once
// The notes vault: a folder of Markdown notes that the assistant keeps as its
// memory and the notes panel draws as a graph. Every command checks the vault
// root and the note id first, so nothing reaches outside the vault, into a
// hidden folder or to a file that is not a ".md" note.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/command.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

struct NoteInfo {
    std::string id;      // relative to the root, folders joined by "/"
    std::string title;   // file name without its ".md"
    std::string folder;  // id before its last "/"; "" at the root
    std::vector<std::string> links;
    std::vector<std::string> tags;
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;  // Unix ms; 0 before 1970
    std::string excerpt;
};

// Keys in their documented order: id, title, folder, links, tags, size, mtime, excerpt.
ordered_json to_json(const NoteInfo& note);

// The scan's answer: the notes as one JSON array of those objects, the text
// dump gives for them (invalid UTF-8 replaced), written straight into one
// string, since a scan answers thousands of notes.
std::string notes_json_text(std::span<const NoteInfo> notes);

inline constexpr std::size_t kMaxNoteBytes = 1'048'576;
inline constexpr int kMaxScanDepth = 12;
inline constexpr std::size_t kMaxScanNotes = 2000;
inline constexpr std::size_t kExcerptChars = 220;

inline constexpr std::string_view kRootNotComplete = "La carpeta del vault debe ser una ruta completa";
inline constexpr std::string_view kBadNotePath = "Ruta no válida";
inline constexpr std::string_view kOnlyMarkdown = "Solo notas .md";
inline constexpr std::string_view kHiddenFolder = "Carpeta oculta no permitida";
inline constexpr std::string_view kNoteTooLarge = "Nota demasiado grande";
inline constexpr std::string_view kWriteTooLarge = "Nota demasiado grande (máx. 1 MB)";
inline constexpr std::string_view kNotRegularNote = "La nota no es un archivo normal";
inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view kObsidianMissing =
    "Obsidian no está instalado: se abrió la carpeta del vault. Descárgalo desde obsidian.md y abre esa carpeta "
    "como vault.";

// ---- path rules (portable) --------------------------------------------------

// The root trimmed of white space; it must be a complete path.
Result<std::filesystem::path> vault_root_check(std::string_view root);

// A checked note: its full path and the folders between the root and it
// (each a path under the root), which the OS layer checks for links.
struct NotePath {
    std::filesystem::path full;
    std::vector<std::string> pieces;  // the id's names, the note's last
};

// The note id ("/" or "\" between folders) under the root, or the first rule
// it breaks: kBadNotePath, kOnlyMarkdown, kHiddenFolder.
Result<NotePath> vault_note_path(const std::filesystem::path& root, std::string_view id);

// ---- note contents (portable) -------------------------------------------------

// Wiki-link targets in order of first appearance, without duplicates (ASCII
// case ignored).
std::vector<std::string> note_links(std::string_view text);

// Tags without their "#", in order of first appearance, headings and code
// fences left out.
std::vector<std::string> note_tags(std::string_view text);

// The first 220 characters of the body's text lines, joined by blanks.
std::string note_excerpt(std::string_view text);

// The record of a scanned note from its id, the listing's facts and its text
// (empty when unreadable).
NoteInfo note_info(std::string id, std::uint64_t size, std::uint64_t mtime, std::string_view text);

// Whether a file name ends in ".md", in any letter case.
bool has_md_ending(std::string_view name);

// Where a deleted note goes inside the trash: the name, then "Stem (1).md",
// "Stem (2).md" ... for counter 0, 1, 2 ...
std::string trash_name(std::string_view name, int counter);

// The files vault_init writes, in order, relative to the root, with their bytes.
struct VaultFile {
    std::string_view path;
    std::string_view bytes;
};
std::span<const VaultFile> vault_config_files();
std::span<const VaultFile> vault_starter_notes();
std::span<const std::string_view> vault_folders();

// ---- commands over the file system (vault_linux.cpp) --------------------------

// Notes under root in walk order (at most 2000, 12 folders deep); the root
// must be an existing folder.
Result<std::vector<NoteInfo>> memory_scan(std::string_view root);
Result<std::string> memory_read(std::string_view root, std::string_view id);
Result<void> memory_delete(std::string_view root, std::string_view id);
std::string vault_default();
// How many files it wrote (0 to 8).
Result<int> vault_init(std::string_view root);
Result<void> obsidian_open(std::string_view root, std::optional<std::string_view> id);

// The vault's commands, and the writes of notes one at a time.
class NotesVault {
public:
    // memory_scan, memory_read, memory_write, memory_delete, vault_default,
    // vault_init, obsidian_open.
    std::vector<CommandEntry> commands();

    // Answers the id with every "\" as "/".
    Result<std::string> write(std::string_view root, std::string_view id, std::string_view content);

private:
    // Every write of a note goes through the same temporary sibling: two at
    // once would interleave there.
    std::mutex write_lock_;
};

}  // namespace venno
