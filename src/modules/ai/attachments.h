#pragma once
// Files and folders attached to a chat: each path becomes the text of a text
// file, an image, a PDF, or a short Spanish summary of what cannot or should
// not be sent whole.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

struct TextFile {
    std::string name;
    std::string content;  // at most kMaxTextBytes of UTF-8
    bool truncated = false;
};
struct ImageFile {
    std::string name;
    std::string mime;
    std::string data;  // Base64
};
struct PdfFile {
    std::string name;
    std::string data;  // Base64
};
struct Summary {
    std::string name;
    std::string text;
};
using Attachment = std::variant<TextFile, ImageFile, PdfFile, Summary>;

inline constexpr std::uint64_t kMaxExaminedBytes = 20u << 20;
inline constexpr std::size_t kMaxTextBytes = 200000;
inline constexpr std::size_t kMaxFolderNames = 200;

Result<Attachment> read_attachment(const std::string& path);
// In order; the first failing path ends the call with its text.
Result<std::vector<Attachment>> read_attachments(std::span<const std::string> paths);

// The text a provider receives for a text file, PDF or summary (images are
// sent as image parts and have none).
std::string attachment_as_text(const Attachment& attachment);
const std::string& attachment_name(const Attachment& attachment);

// What the chat panel shows before sending.
json attachment_preview(const Attachment& attachment);

// Pieces of the reading, apart from the file system.
std::string path_display_name(std::string_view path);
std::string path_extension(std::string_view name);
Result<Attachment> classify_file_bytes(std::string name, std::string_view extension, std::string_view bytes);
std::string folder_summary(std::string_view name, const std::vector<std::string>& names);
std::string oversize_summary(std::string_view name, std::uint64_t size, std::string_view extension);
std::string binary_summary(std::string_view name, std::string_view extension, std::string_view bytes);

// OS layer -------------------------------------------------------------------

struct PathFacts {
    enum class Kind { Folder, File, Other } kind = Kind::Other;
    std::uint64_t size = 0;
};
// Metadata following links; nothing when it cannot be read.
std::optional<PathFacts> path_facts(const std::string& path);
// Up to `limit` entry names, in the order the system lists them.
std::vector<std::string> folder_entry_names(const std::string& path, std::size_t limit);

struct FileBytes {
    std::string bytes;
    bool over_limit = false;  // the file holds more than `limit` bytes
    std::uint64_t size = 0;   // as seen while reading
};
// Reads a plain file, at most `limit` bytes plus one to tell that it is
// larger. Devices, pipes and sockets are refused before anything is read.
Result<FileBytes> read_plain_file(const std::string& path, std::uint64_t limit);

// Image codec ----------------------------------------------------------------

// The picture of a file named ".bmp" re-encoded as PNG (the codec finds the
// format from the bytes); the codec's text when it cannot.
Result<std::string> picture_as_png(std::string_view bytes);

}  // namespace venno
