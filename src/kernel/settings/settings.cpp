#include "kernel/settings/settings.h"

#include <cstdint>
#include <future>
#include <optional>
#include <vector>

#include "kernel/files.h"
#include "kernel/guarded.h"
#include "kernel/threads.h"
#include "kernel/writer.h"

namespace venno {
namespace {

constexpr std::size_t kMaxSettingsBytes = 64u << 20;

struct Document {
    std::optional<json> written;  // loaded or last made durable; nullopt before loading
    std::optional<json> pending;  // newest accepted, not durable yet
    std::uint64_t pending_seq = 0;
};

struct SettingsFile {
    std::optional<std::filesystem::path> path;
    CorruptFileGuard corrupt;
};

struct SettingsStore {
    Guarded<Document> document;  // held only to copy or replace
    Guarded<SettingsFile> file;  // held for the write (writer thread)
    Guarded<std::vector<std::function<void()>>> listeners;
};

SettingsStore& store() {
    static SettingsStore s;
    return s;
}

bool starts_with_bom(const std::string& text) { return text.starts_with("\xEF\xBB\xBF"); }

// The document a file gives, or nothing when it exists and cannot be used.
std::optional<json> parse_settings(const std::filesystem::path& file) {
    auto bytes = read_if_present(file, kMaxSettingsBytes);
    if (!bytes) return std::nullopt;
    if (!*bytes) return json::object();
    // The reader would skip a byte-order mark; the file format does not allow one.
    if (starts_with_bom(**bytes)) return std::nullopt;
    json parsed = json::parse(**bytes, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// Layout and the foreground rules touch GTK: they run on the main loop.
void notify_listeners() {
    run_on_main([] {
        for (const auto& fn : store().listeners.snapshot()) fn();
    });
}

// Runs on the writer thread for one group of changes: `value` is the newest
// of them (seq its number).
Result<void> write_document(const json& value, std::uint64_t seq) {
    auto& s = store();
    Result<void> written = s.file.with_locked([&](SettingsFile& f) -> Result<void> {
        if (!f.path) return {};
        std::string text;
        try {
            text = settings_file_text(value);
        } catch (const json::exception& e) {
            return fail(e.what());
        }
        VENNO_TRY(f.corrupt.before_write());
        return write_file_atomic(*f.path, text);
    });
    s.document.with_locked([&](Document& d) {
        if (written && d.written) d.written = value;
        // A newer change keeps its place; its own write follows.
        if (d.pending_seq == seq) d.pending.reset();
    });
    if (written) notify_listeners();
    return written;
}

}  // namespace

void settings_load(const std::filesystem::path& dir) {
    // A write still queued belongs to the document being replaced.
    flush_writes();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    auto file = dir / "settings.json";
    auto parsed = parse_settings(file);

    auto& s = store();
    s.file.with_locked([&](SettingsFile& f) {
        f.path = file;
        f.corrupt = {};
        if (!parsed) f.corrupt.found(file);
    });
    s.document.with_locked([&](Document& d) {
        d.written = parsed ? std::move(*parsed) : json::object();
        d.pending.reset();
    });
}

json settings_document() {
    return store().document.with_locked([](const Document& d) {
        if (d.pending) return *d.pending;
        return d.written ? *d.written : json(nullptr);
    });
}

Native native_settings() { return native_from(settings_document()); }

void add_settings_listener(std::function<void()> fn) {
    store().listeners.with_locked([&](auto& listeners) { listeners.push_back(std::move(fn)); });
}

std::string settings_file_text(const json& value) { return value.dump(2); }

void settings_set(const json& value, std::function<void(const Result<void>&)> done) {
    if (!value.is_object()) return done(fail(std::string(kSettingsNotObject)));
    auto& s = store();
    // Before loading nothing is kept, but the island still follows.
    std::optional<std::uint64_t> seq = s.document.with_locked([&](Document& d) -> std::optional<std::uint64_t> {
        if (!d.written) return std::nullopt;
        d.pending = value;
        return ++d.pending_seq;
    });
    if (!seq) {
        notify_listeners();
        return done({});
    }
    queue_store_write(
        "settings.json", [value, seq = *seq] { return write_document(value, seq); },
        [done = std::move(done)](const Result<void>& r) { done(r); });
}

Result<void> settings_set(const json& value) {
    std::promise<Result<void>> answer;
    auto future = answer.get_future();
    settings_set(value, [&answer](const Result<void>& r) { answer.set_value(r); });
    return future.get();
}

}  // namespace venno
