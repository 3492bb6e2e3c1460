#include "modules/productivity/zip.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "kernel/events.h"
#include "kernel/files.h"
#include "kernel/partial_output.h"
#include "kernel/paths.h"
#include "kernel/unicode.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPiece = 262'144;  // bytes read from a file at a time
constexpr auto kProgressEvery = std::chrono::milliseconds(150);
// The earliest date an entry can carry, 1980-01-01 00:00:00, as MS-DOS packs it.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = 0;
// A regular file, read-write for its owner and read-only for others.
constexpr zip_uint32_t kUnixMode = 0100644;

// What the job's sources share while libzip writes the archive.
struct JobState {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    Clock::time_point last_progress = Clock::now();
    bool cancelled = false;
    std::optional<std::string> error;  // the first failure a source met
    // libzip reads the entries one after another: they share one buffer (a
    // fresh one per file cost as much as a tenth of the job on small files).
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kPiece);
};

// One entry's data, read by libzip through zip_source_function when the
// archive is written.
struct EntrySource {
    fs::path path;
    std::string name;
    std::uint64_t size = 0;
    JobState* job = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t read_total = 0;
    std::size_t buffered = 0, used = 0;
    zip_error_t error{};

    zip_int64_t refuse(std::string text) {
        if (!job->error) job->error = std::move(text);
        zip_error_set(&error, ZIP_ER_READ, 0);
        return -1;
    }

    zip_int64_t cancel() {
        job->cancelled = true;
        zip_error_set(&error, ZIP_ER_CANCELLED, 0);
        return -1;
    }

    zip_int64_t open() {
        // A cancel is looked at once per entry, here.
        if (compress_cancel_requested()) return cancel();
        file = std::fopen(path.c_str(), "rbe");
        if (file == nullptr) return refuse(os_error_text(errno));
        std::setvbuf(file, nullptr, _IONBF, 0);
        buffered = used = 0;
        read_total = 0;
        return 0;
    }

    zip_int64_t read(void* data, zip_uint64_t length) {
        if (used == buffered) {
            // The way out does not wait for the entry to end: one large file
            // would hold the program for as long as deflating it takes.
            if (compress_stop_requested()) return cancel();
            buffered = std::fread(job->buffer.get(), 1, kPiece, file);
            used = 0;
            if (buffered == 0) {
                if (std::ferror(file)) return refuse(os_error_text(errno ? errno : EIO));
                return 0;
            }
            read_total += buffered;
            // No large-file records are written: an entry stops short of 4 GiB.
            if (read_total >= kZipEntryLimit) return refuse(std::string(kZipLargeFile));
            job->done += buffered;
            const auto now = Clock::now();
            if (now - job->last_progress > kProgressEvery) {
                job->last_progress = now;
                emit_json("compress://progress", json{{"done", job->done}, {"name", name}, {"total", job->total}});
            }
        }
        const std::size_t n = std::min<std::size_t>(buffered - used, length);
        std::memcpy(data, job->buffer.get() + used, n);
        used += n;
        return static_cast<zip_int64_t>(n);
    }

    void close() {
        if (file != nullptr) std::fclose(file);
        file = nullptr;
    }
};

zip_int64_t entry_callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* source = static_cast<EntrySource*>(state);
    switch (cmd) {
        case ZIP_SOURCE_OPEN: return source->open();
        case ZIP_SOURCE_READ: return source->read(data, length);
        case ZIP_SOURCE_CLOSE: source->close(); return 0;
        case ZIP_SOURCE_STAT: {
            // The size is told so that libzip does not reserve large-file
            // records for an entry of unknown length; no time is told, so the
            // entry keeps the fixed date.
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE;
            st->size = std::min<std::uint64_t>(source->size, kZipEntryLimit - 1);
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&source->error, data, length);
        case ZIP_SOURCE_FREE:
            source->close();
            zip_error_fini(&source->error);
            delete source;
            return 0;
        case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE;
        default: zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// The input as the user picked it, complete and plain: "Photos/" and
// "Photos/sub/.." are the folder Photos, so the archive takes its name and
// every entry name starts inside it.
fs::path plain_input(const std::string& text) {
    std::error_code ec;
    auto complete = fs::absolute(fs::path(text), ec);
    return lexical_path(ec ? fs::path(text) : complete);
}

// Whether an entry name would climb out of the folder it is unpacked in.
bool climbs_out(const fs::path& name) {
    return std::ranges::any_of(name, [](const fs::path& piece) { return piece == ".." || piece == "."; });
}

// The part of path below base, when base is a leading run of its components.
std::optional<fs::path> below(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty()) continue;
        if (p == path.end() || *p != *b) return std::nullopt;
    }
    fs::path rest;
    for (; p != path.end(); ++p)
        if (!p->empty()) rest /= *p;
    return rest;
}

void collect(const fs::path& path, const fs::path& base, std::vector<ArchiveEntry>& out,
             std::vector<fs::path>& folders_on_path) {
    std::error_code ec;
    struct stat st {};  // one look gives the kind and the size
    const bool found = ::stat(path.c_str(), &st) == 0;
    if (found && S_ISDIR(st.st_mode)) {
        for (const auto& folder : folders_on_path)
            if (fs::equivalent(folder, path, ec)) return;  // a link back up: a loop
        fs::directory_iterator it(path, ec);
        if (ec) return;
        folders_on_path.push_back(path);
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            collect(it->path(), base, out, folders_on_path);
        }
        folders_on_path.pop_back();
        return;
    }
    // Only files with contents: a named pipe would wait for a writer for
    // ever, a socket or device has nothing to archive.
    if (found && !S_ISREG(st.st_mode)) return;
    const auto rest = below(path, base);
    if (!rest || rest->empty() || climbs_out(*rest)) return;
    // One that is gone is still listed: adding it stops the job with its text.
    out.push_back(
        ArchiveEntry{path, utf8_lossy(rest->generic_string()), found ? static_cast<std::uint64_t>(st.st_size) : 0});
}

std::string zip_open_error(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

void collect_files(const fs::path& path, const fs::path& base, std::vector<ArchiveEntry>& out) {
    std::vector<fs::path> folders_on_path;
    collect(path, base, out, folders_on_path);
}

int zip_level(std::optional<std::int64_t> level) {
    if (!level) return 6;
    return static_cast<int>(std::clamp<std::int64_t>(*level, 0, 9));
}

Result<CompressResult> zip_job(const std::vector<std::string>& paths, std::optional<std::int64_t> level,
                               const std::optional<std::string>& dest_dir) {
    if (paths.empty()) return fail("Sin archivos");
    std::vector<fs::path> inputs;
    for (const auto& p : paths) inputs.push_back(plain_input(p));
    std::vector<ArchiveEntry> entries;
    for (const auto& input : inputs) collect_files(input, input.parent_path(), entries);
    if (entries.empty()) return fail("No hay archivos que comprimir");

    std::string name = "Venno comprimido";
    if (inputs.size() == 1) {
        name = utf8_lossy(inputs.front().stem().string());
        if (name.empty()) name = "Venno";
    }
    const fs::path folder = dest_dir ? fs::path(*dest_dir) : inputs.front().parent_path();
    // The archive grows under a hidden name and takes a free one of its own
    // only once written: a program killed in the middle leaves nothing that
    // looks like an archive, and the next start clears what it left.
    auto output = VENNO_TRY(PartialOutput::create(folder, "zip"));

    JobState job;
    for (const auto& e : entries) job.total += e.size;

    int open_error = 0;
    zip_t* archive = zip_open(output.path().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &open_error);
    if (archive == nullptr) return fail(zip_open_error(open_error));
    const int deflate_level = zip_level(level);
    const zip_int32_t method = deflate_level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;

    // Entries are added in order until one cannot be: the archive then keeps
    // the ones before it.
    std::optional<std::string> stopped;
    for (const auto& entry : entries) {
        if (std::FILE* probe = std::fopen(entry.path.c_str(), "rbe")) {
            std::fclose(probe);
        } else {
            stopped = os_error_text(errno);
            break;
        }
        auto* state = new EntrySource{};
        state->path = entry.path;
        state->name = entry.name;
        state->size = entry.size;
        state->job = &job;
        zip_error_init(&state->error);
        zip_source_t* source = zip_source_function(archive, entry_callback, state);
        if (source == nullptr) {
            zip_error_fini(&state->error);
            delete state;
            stopped = zip_strerror(archive);
            break;
        }
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            stopped = zip_strerror(archive);
            zip_source_free(source);
            break;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, i, method, static_cast<zip_uint32_t>(deflate_level)) != 0 ||
            zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) != 0 ||
            zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, kUnixMode << 16) != 0) {
            stopped = zip_strerror(archive);
            zip_delete(archive, i);
            break;
        }
    }

    // libzip writes everything now, into a temporary sibling of the hidden
    // file that it moves into place only when the whole archive is written.
    if (zip_close(archive) != 0) {
        std::string text = job.cancelled ? std::string(kCancelled) : job.error.value_or(zip_strerror(archive));
        zip_discard(archive);
        return fail(std::move(text));
    }
    const std::string file_name = name + ".zip";
    if (stopped) {
        // The entries before the one that stopped the job stay as an archive.
        // Without a single one libzip writes none: nothing stays.
        if (file_size_or_zero(output.path()) > 0) (void)output.finish(file_name);
        return fail(std::move(*stopped));
    }
    const auto path = VENNO_TRY(output.finish(file_name));
    emit_json("compress://progress", json{{"done", job.total}, {"total", job.total}});
    return CompressResult{utf8_lossy(path.string()), job.total, file_size_or_zero(path)};
}

}  // namespace venno
