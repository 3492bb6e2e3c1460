/*
 * Turns a path into an Attachment. read_attachment checks the path's kind and size, summarises
 * folders and oversized files without reading their contents, and reads the rest under a size cap.
 * It then passes the bytes to classify_file_bytes, which picks image, PDF, text or a binary
 * summary. The remaining functions render an attachment as the text a provider gets, as its name,
 * or as the panel's preview JSON.
 */
#include "modules/ai/attachments.h"

#include <fmt/format.h>

#include <algorithm>

#include "kernel/ascii.h"
#include "kernel/base64.h"
#include "modules/ai/text.h"

namespace venno {
namespace {

constexpr std::size_t kTextTestWindow = 8192;
constexpr std::size_t kHexBytes = 16;
// binary_summary looks for readable strings only in this many leading bytes. It keeps at most
// kMostRuns runs of kShortestRun or more printable ASCII bytes and caps their joined text at
// kRunsTextChars.
constexpr std::size_t kRunScanBytes = 2000000;
constexpr std::size_t kShortestRun = 6;
constexpr std::size_t kMostRuns = 120;
constexpr std::size_t kRunsTextChars = 6000;
// Length, in characters, of a summary's preview description.
constexpr std::size_t kPreviewChars = 300;

bool looks_like_text(std::string_view bytes) {
    // The NUL search covers only the first kTextTestWindow bytes, while UTF-8 validity is checked
    // over every byte.
    if (bytes.substr(0, kTextTestWindow).find('\0') != std::string_view::npos) return false;
    return is_valid_utf8(bytes);
}

}  // namespace

std::string path_display_name(std::string_view path) {
    // The last component, ignoring trailing separators and "." parts; a path
    // that ends in ".." or is a root has none and is named as received.
    std::string_view rest = path;
    // Examples: "a/b/./" drops the trailing "/" and then the ".", giving "b"; "/" and "a/.." have
    // no usable last part and come back unchanged.
    for (;;) {
        while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        auto slash = rest.rfind('/');
        std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (last == "." && slash != std::string_view::npos) {
            rest = rest.substr(0, slash);
            continue;
        }
        if (last.empty() || last == "." || last == "..") return std::string(path);
        return std::string(last);
    }
}

std::string path_extension(std::string_view name) {
    auto dot = name.rfind('.');
    // Examples: "Notes.TAR.GZ" gives "gz", ".bashrc" (dot at 0) gives none, and "name." gives an
    // empty extension. ".." needs its own test because its last dot is at 1.
    if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
    return ascii_lower(name.substr(dot + 1));
}

std::string folder_summary(std::string_view name, const std::vector<std::string>& names) {
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) joined += ", ";
        joined += names[i];
    }
    // The count is of the names passed, which read_attachment caps at kMaxFolderNames, not of
    // every entry in the folder.
    return fmt::format("Carpeta «{}» con {} elementos (primeros): {}", name, names.size(), joined);
}

std::string oversize_summary(std::string_view name, std::uint64_t size, std::string_view extension) {
    // Whole megabytes rounded down, so 25,000,000 bytes shows as 23 MB.
    return fmt::format(
        "Archivo «{}» de {} MB (demasiado grande para analizar el contenido; límite 20 MB). Extensión: .{}", name,
        size / 1048576, extension);
}

std::string binary_summary(std::string_view name, std::string_view extension, std::string_view bytes) {
    std::string hex;
    // Up to the first kHexBytes bytes, as two-digit lowercase hex separated by spaces.
    for (std::size_t i = 0; i < std::min(bytes.size(), kHexBytes); ++i) {
        if (i > 0) hex += ' ';
        hex += fmt::format("{:02x}", static_cast<unsigned char>(bytes[i]));
    }

    std::vector<std::string_view> runs;
    const std::string_view scanned = bytes.substr(0, kRunScanBytes);
    std::size_t start = 0;
    // Going one past the end flushes a run that reaches the end of the scan. Example: bytes 00,
    // "hello!", 01, "ab" keep "hello!" (6 bytes) and drop "ab".
    for (std::size_t i = 0; i <= scanned.size() && runs.size() < kMostRuns; ++i) {
        bool printable = i < scanned.size() && static_cast<unsigned char>(scanned[i]) >= 0x20 &&
                         static_cast<unsigned char>(scanned[i]) <= 0x7E;
        if (printable) continue;
        if (i - start >= kShortestRun) runs.push_back(scanned.substr(start, i - start));
        start = i + 1;
    }
    std::string runs_text;
    // Joining stops once the text reaches kRunsTextChars; the last run added may overshoot and is
    // cut on the line below.
    for (std::size_t i = 0; i < runs.size() && runs_text.size() < kRunsTextChars; ++i) {
        if (i > 0) runs_text += " | ";
        runs_text += runs[i];
    }
    if (runs_text.size() > kRunsTextChars) runs_text.resize(kRunsTextChars);  // ASCII: bytes are characters

    return fmt::format("Archivo binario «{}» (.{}), {} bytes. Primeros bytes: {}. Cadenas legibles: {}", name,
                       extension, bytes.size(), hex, runs_text);
}

Result<Attachment> classify_file_bytes(std::string name, std::string_view extension, std::string_view bytes) {
    // The extension alone decides images and PDFs and is matched exactly, so it must be lowercase
    // as path_extension yields it.
    if (extension == "jpg" || extension == "jpeg")
        return ImageFile{std::move(name), "image/jpeg", base64_encode(bytes)};
    if (extension == "png") return ImageFile{std::move(name), "image/png", base64_encode(bytes)};
    if (extension == "gif") return ImageFile{std::move(name), "image/gif", base64_encode(bytes)};
    if (extension == "webp") return ImageFile{std::move(name), "image/webp", base64_encode(bytes)};
    // BMP is re-encoded as PNG; a codec failure fails the whole attachment.
    if (extension == "bmp") {
        auto png = VENNO_TRY(picture_as_png(bytes));
        return ImageFile{std::move(name), "image/png", base64_encode(png)};
    }
    if (extension == "pdf") return PdfFile{std::move(name), base64_encode(bytes)};
    if (looks_like_text(bytes)) {
        auto kept = utf8_prefix_bytes(bytes, kMaxTextBytes);
        // truncated is set whenever the file held more than kMaxTextBytes bytes, whatever prefix
        // utf8_prefix_bytes kept.
        return TextFile{std::move(name), std::string(kept), bytes.size() > kMaxTextBytes};
    }
    auto text = binary_summary(name, extension, bytes);
    return Summary{std::move(name), std::move(text)};
}

Result<Attachment> read_attachment(const std::string& path) {
    auto facts = path_facts(path);
    if (!facts) return fail("No se puede leer " + path);
    std::string name = path_display_name(path);

    // Folders are never read, only listed, up to kMaxFolderNames names.
    if (facts->kind == PathFacts::Kind::Folder) {
        auto names = folder_entry_names(path, kMaxFolderNames);
        auto text = folder_summary(name, names);
        return Summary{std::move(name), std::move(text)};
    }
    if (facts->kind == PathFacts::Kind::Other)
        return fail("No se puede adjuntar «" + name + "»: no es un archivo normal");

    const std::string extension = path_extension(name);
    // Summarised from its metadata alone; the file is not opened.
    if (facts->size > kMaxExaminedBytes) {
        auto text = oversize_summary(name, facts->size, extension);
        return Summary{std::move(name), std::move(text)};
    }
    auto file = VENNO_TRY(read_plain_file(path, kMaxExaminedBytes));
    if (file.over_limit) {  // it grew after its size was read
        auto text = oversize_summary(name, file.size, extension);
        return Summary{std::move(name), std::move(text)};
    }
    return classify_file_bytes(std::move(name), extension, file.bytes);
}

Result<std::vector<Attachment>> read_attachments(std::span<const std::string> paths) {
    std::vector<Attachment> out;
    out.reserve(paths.size());
    for (const auto& path : paths) out.push_back(VENNO_TRY(read_attachment(path)));
    return out;
}

// Every alternative has a name field, so the visit returns it for any kind.
const std::string& attachment_name(const Attachment& attachment) {
    return std::visit([](const auto& a) -> const std::string& { return a.name; }, attachment);
}

std::string attachment_as_text(const Attachment& attachment) {
    if (const auto* t = std::get_if<TextFile>(&attachment)) {
        // The note's size is fixed text tied to kMaxTextBytes; changing that constant leaves this
        // note stale.
        const char* note = t->truncated ? " (recortado a 200 KB)" : "";
        return fmt::format("--- Archivo «{}»{} ---\n{}\n--- fin de «{}» ---", t->name, note, t->content, t->name);
    }
    if (const auto* p = std::get_if<PdfFile>(&attachment))
        return "[PDF «" + p->name + "» adjunto: este proveedor no lee PDF; solo se conoce el nombre]";
    if (const auto* s = std::get_if<Summary>(&attachment)) return s->text;
    // ImageFile is the one alternative left, and it gets an empty string.
    return {};
}

json attachment_preview(const Attachment& attachment) {
    if (const auto* t = std::get_if<TextFile>(&attachment))
        return {{"type", "text"}, {"name", t->name}, {"chars", utf8_length(t->content)}, {"truncated", t->truncated}};
    if (const auto* i = std::get_if<ImageFile>(&attachment))
        return {{"type", "image"}, {"name", i->name}, {"mime", i->mime}, {"bytes", i->data.size() * 3 / 4}};
    if (const auto* p = std::get_if<PdfFile>(&attachment))
        return {{"type", "pdf"}, {"name", p->name}, {"bytes", p->data.size() * 3 / 4}};
    // Summary is the only alternative not returned above, so std::get cannot throw here.
    const auto& s = std::get<Summary>(attachment);
    // desc holds the first kPreviewChars characters of the summary.
    return {{"type", "meta"}, {"name", s.name}, {"desc", std::string(utf8_prefix(s.text, kPreviewChars))}};
}

}  // namespace venno
