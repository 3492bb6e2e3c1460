/*
 * Saves what chat replies carry into the Venno AI folder under Downloads: inline text or base64
 * bytes, project files packed into a ZIP built in memory, or the body of an https download. Every
 * path checks sizes before it makes the folder, then passes a cleaned name and the bytes to
 * write_new_file. The ZIP is written into a libzip buffer source, and its bytes are read back from
 * that source once the archive has closed.
 */
#include "modules/sandbox/generated_files.h"

#include <zip.h>

#include <memory>
#include <system_error>

#include "kernel/args.h"
#include "kernel/base64.h"
#include "kernel/http.h"
#include "kernel/paths.h"
#include "kernel/unicode.h"
#include "kernel/url.h"

namespace venno {
namespace {

// Both texts state fixed limits, so they must match kGeneratedMaxBytes and kDownloadMaxBytes.
constexpr std::string_view kTooLargeGenerated = "Archivo demasiado grande (máx. 50 MB)";
constexpr std::string_view kTooLargeDownload = "Archivo demasiado grande (máx. 100 MB)";

Result<std::filesystem::path> save_into_downloads(std::string_view name, std::string_view bytes) {
    auto folder = VENNO_TRY(ai_downloads_dir());
    return write_new_file(folder, safe_file_name(name), kSavedNameCounters, bytes);
}

// The message is copied out before zip_error_fini releases the error's storage.
std::string zip_error_text(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

// Any early return discards the half-built archive through zip_discard, which frees it without
// writing it.
struct ZipDeleter {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// The whole contents of a source that a closed archive was written into.
Result<std::string> read_source(zip_source_t* source) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Reopening the source after zip_close reads what the archive wrote. This works only because
    // project_zip kept an extra reference to it.
    if (zip_source_open(source) < 0) return fail(zip_error_strerror(zip_source_error(source)));
    std::string bytes;
    char chunk[64 * 1024];
    for (;;) {
        zip_int64_t n = zip_source_read(source, chunk, sizeof chunk);
        if (n < 0) {
            std::string text = zip_error_strerror(zip_source_error(source));
            zip_source_close(source);
            return fail(text);
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    zip_source_close(source);
    return bytes;
}

}  // namespace

Result<ProjectFile> read_project_file(const json& v) {
    auto fields = VENNO_TRY(Fields::of(v));
    ProjectFile file;
    file.path = VENNO_TRY(fields.required("path", read_text));
    file.content = VENNO_TRY(fields.required("content", read_text));
    return file;
}

Result<std::filesystem::path> ai_downloads_dir() {
    auto downloads = downloads_dir();
    if (downloads.empty()) return fail(std::string(kNoDownloadsFolder));
    auto folder = downloads / "Venno AI";
    std::error_code ignored;  // a failure shows in the write that follows
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::string safe_file_name(std::string_view name) { return safe_name(name, kSavedNameChars); }

// Each segment is cleaned on its own and joined with one '/'. For example "a\\..\\./b//c.txt"
// becomes "a/.././b//c.txt", and its segments a, .., ., b, "" and c.txt give "a/b/c.txt". The ".."
// is dropped, not resolved.
std::string project_entry_name(std::string_view path) {
    std::string entry;
    std::size_t start = 0;
    std::string normalized(path);
    for (char& c : normalized)
        if (c == '\\') c = '/';
    // Using <= lets the segment after the last slash be read. A trailing '/' ends with one empty
    // segment, which sets start past the size.
    while (start <= normalized.size()) {
        auto end = normalized.find('/', start);
        if (end == std::string::npos) end = normalized.size();
        std::string_view segment = std::string_view(normalized).substr(start, end - start);
        if (!segment.empty() && segment != "." && segment != "..") {
            if (!entry.empty()) entry.push_back('/');
            entry += safe_file_name(segment);
        }
        start = end + 1;
    }
    return entry;
}

std::string project_archive_name(std::string_view name) {
    std::string cleaned = safe_file_name(name);
    while (cleaned.ends_with(".zip")) cleaned.resize(cleaned.size() - 4);
    // Repeated suffixes collapse, so a cleaned "notes.zip.zip" comes out as "notes.zip".
    return cleaned + ".zip";
}

Result<std::string> project_zip(const std::vector<ProjectFile>& files) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target == nullptr) return fail(zip_error_text(&error));
    // This frees the source on every return. Once zip_open_from_source succeeds, the archive owns
    // one reference, and zip_source_keep adds the one this pointer releases.
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> target_ref(target, zip_source_free);
    zip_t* opened = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (opened == nullptr) return fail(zip_error_text(&error));
    zip_source_keep(target);  // the archive takes one reference; the bytes are read after it closes
    std::unique_ptr<zip_t, ZipDeleter> archive(opened);
    zip_error_fini(&error);

    // 1980-01-01 00:00 in MS-DOS form: the earliest date a ZIP entry can carry.
    constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
    // The date packs years since 1980 in bits 9 and up, the month in bits 5 to 8 and the day in
    // bits 0 to 4, so (0<<9)|(1<<5)|1 is 33. Time 0 is midnight.
    constexpr zip_uint16_t kDosTime = 0;
    std::size_t added = 0;
    for (const auto& file : files) {
        std::string entry = project_entry_name(file.path);
        if (entry.empty()) continue;
        ++added;
        // With flag 0, the buffer points at file.content without copying or freeing it. It is read
        // only at zip_close, while files is still alive.
        zip_source_t* data = zip_source_buffer(archive.get(), file.content.data(), file.content.size(), 0);
        if (data == nullptr) return fail(zip_strerror(archive.get()));
        // Without ZIP_FL_OVERWRITE, two paths that clean to the same name make this add fail, and
        // that fails the whole archive. On failure the archive does not own data, so it is freed
        // here.
        zip_int64_t index = zip_file_add(archive.get(), entry.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            return fail(zip_strerror(archive.get()));
        }
        auto i = static_cast<zip_uint64_t>(index);
        // A compression flag of 0 asks libzip for its default deflate level. Mode 0100644 (regular
        // file, rw-r--r--) goes in the high 16 bits of the external attributes.
        if (zip_set_file_compression(archive.get(), i, ZIP_CM_DEFLATE, 0) < 0 ||
            zip_file_set_dostime(archive.get(), i, kDosTime, kDosDate, 0) < 0 ||
            zip_file_set_external_attributes(archive.get(), i, 0, ZIP_OPSYS_UNIX, 0100644u << 16) < 0)
            return fail(zip_strerror(archive.get()));
    }
    // Paths that all clean to nothing would make an empty archive.
    if (added == 0) return fail("Número de archivos no válido");
    // If zip_close fails, the archive stays open, and the deleter discards it.
    if (zip_close(archive.get()) < 0) return fail(zip_strerror(archive.get()));
    archive.release();  // closed: freed by zip_close
    return read_source(target);
}

Result<std::filesystem::path> save_generated(std::string_view name, const std::optional<std::string>& text,
                                             const std::optional<std::string>& base64) {
    std::string bytes;
    if (text) {
        bytes = *text;
    } else if (base64) {
        std::string_view payload = *base64;
        // Everything up to the last comma is cut, so a prefix like "data:image/png;base64," is
        // dropped. When both text and base64 are given, text is used.
        if (auto comma = payload.rfind(','); comma != std::string_view::npos) payload.remove_prefix(comma + 1);
        auto decoded = base64_decode(payload);
        if (!decoded) return fail("Base64 no válido");
        bytes = std::move(*decoded);
    } else {
        return fail("Sin contenido");
    }
    // The limit applies to the decoded bytes, and it is checked before the folder is created.
    if (bytes.size() > kGeneratedMaxBytes) return fail(std::string(kTooLargeGenerated));
    return save_into_downloads(name, bytes);
}

// Only 1 to kProjectMaxFiles files are accepted. The whole archive is built before the folder is
// touched.
Result<std::filesystem::path> save_project_zip(std::string_view name, const std::vector<ProjectFile>& files) {
    if (files.empty() || files.size() > kProjectMaxFiles) return fail("Número de archivos no válido");
    auto bytes = VENNO_TRY(project_zip(files));
    auto folder = VENNO_TRY(ai_downloads_dir());
    return write_new_file(folder, project_archive_name(name), kSavedNameCounters, bytes);
}

Result<std::filesystem::path> fetch_to_downloads(std::string_view url, const std::optional<std::string>& name) {
    auto parts = parse_url(url);
    if (!parts) return fail("URL no válida");
    if (parts->scheme != "https") return fail("Solo se descargan enlaces https");
    auto request = HttpRequest::get(std::string(url)).time_limit(std::chrono::seconds(120));
    request.max_body = kDownloadMaxBytes;
    request.https_only = true;  // a redirect never leads the download onto plain http
    auto response = http_client().send(request);
    if (!response) {
        // too_large means the body went past max_body. It gets the same refusal as the later size
        // check.
        if (response.error().too_large) return fail(std::string(kTooLargeDownload));
        return fail(response.error().message);
    }
    if (!response->ok()) return fail("El servidor respondió " + std::to_string(response->status));
    if (response->body.size() > kDownloadMaxBytes) return fail(std::string(kTooLargeDownload));
    std::string file_name;
    if (name) {
        file_name = *name;
    } else {
        std::string_view path = parts->path;
        // Without a name, the last path segment is used, so "/files/report.pdf" gives
        // "report.pdf". For a path with no slash, npos plus one wraps to 0 and the whole path is
        // taken. An empty segment falls back to "descarga".
        auto segment = path.substr(path.rfind('/') + 1);
        file_name = segment.empty() ? "descarga" : std::string(segment);
    }
    return save_into_downloads(file_name, response->body);
}

}  // namespace venno
