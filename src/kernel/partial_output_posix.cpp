#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "kernel/fd.h"
#include "kernel/partial_output.h"
#include "kernel/paths.h"
#include "kernel/random_id.h"

namespace venno {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNoteSuffix = ".note";
// A note holds one path.
constexpr std::size_t kMaxNoteBytes = 64 * 1024;

bool is_hex_id(std::string_view text) {
    return text.size() == 32 &&
           std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// This run's notes begin with its id.
std::string this_run_prefix() { return this_run_id() + "-"; }

// A writer that builds the whole file beside it and then renames it into
// place (libzip does) names its temporary after it: "<name>.XXXXXX". The
// growing file's name is random, so whatever starts with it is ours.
int remove_writer_temporaries(const fs::path& noted) {
    const std::string prefix = noted.filename().string() + ".";
    std::error_code ec;
    fs::directory_iterator it(noted.parent_path(), ec);
    if (ec) return 0;
    int removed = 0;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        if (it->path().filename().string().starts_with(prefix) && ::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace

bool is_partial_output_name(std::string_view name) {
    if (!name.starts_with(kPartialOutputPrefix)) return false;
    name.remove_prefix(kPartialOutputPrefix.size());
    const auto dot = name.find('.');
    return dot != std::string_view::npos && is_hex_id(name.substr(0, dot)) && dot + 1 < name.size();
}

fs::path partial_outputs_journal() { return work_cache_dir() / "outputs"; }

PartialOutput::PartialOutput(fs::path path, fs::path note) : path_(std::move(path)), note_(std::move(note)) {}

PartialOutput::PartialOutput(PartialOutput&& other) noexcept
    : path_(std::move(other.path_)), note_(std::move(other.note_)), finished_(other.finished_) {
    other.path_.clear();
    other.note_.clear();
}

PartialOutput::~PartialOutput() {
    if (!finished_ && !path_.empty()) ::unlink(path_.c_str());
    if (!note_.empty()) remove_quietly(note_);
}

Result<PartialOutput> PartialOutput::create(const fs::path& folder, std::string_view ext, const fs::path& journal) {
    std::error_code ec;
    fs::create_directories(journal, ec);
    for (int attempt = 0;; ++attempt) {
        const std::string id = random_hex_id();
        const fs::path path = folder / (std::string(kPartialOutputPrefix) + id + "." + std::string(ext));
        // The note names the file wherever the working folder is later.
        auto absolute = fs::absolute(path, ec);
        if (ec) absolute = path;
        fs::path note = journal / (this_run_prefix() + id + std::string(kNoteSuffix));
        if (!write_file_atomic(note, absolute.string())) note.clear();
        Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (file) return PartialOutput(path, std::move(note));
        const int err = errno;
        if (!note.empty()) remove_quietly(note);
        if (err != EEXIST || attempt >= 8) return fail(os_error_text(err));
    }
}

Result<fs::path> PartialOutput::finish(std::string_view name, NameCounters counters) {
    {
        // On disk before it takes its name, so a name never holds less than it says.
        Fd file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!file || ::fsync(file.get()) != 0) return fail(os_error_text(errno));
    }
    auto target = VENNO_TRY(move_to_new_name(path_, path_.parent_path(), name, counters));
    finished_ = true;
    if (!note_.empty()) remove_quietly(note_);
    note_.clear();
    return target;
}

int remove_abandoned_outputs(const fs::path& journal) {
    std::error_code ec;
    fs::directory_iterator it(journal, ec);
    if (ec) return 0;
    const std::string ours = this_run_prefix();
    int removed = 0;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.starts_with(ours)) continue;
        if (name.ends_with(kNoteSuffix)) {
            // Only a file under a growing output's own name is ever removed.
            if (auto text = read_whole_file(it->path(), kMaxNoteBytes)) {
                const fs::path noted(*text);
                if (noted.is_absolute() && is_partial_output_name(noted.filename().string())) {
                    if (::unlink(noted.c_str()) == 0) ++removed;
                    removed += remove_writer_temporaries(noted);
                }
            }
        }
        // Notes, and a note's temporary left by a kill while it was written.
        remove_quietly(it->path());
    }
    return removed;
}

}  // namespace venno
