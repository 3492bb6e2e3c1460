#include "kernel/settings/settings.h"

#include <mutex>
#include <optional>
#include <vector>

#include "kernel/files.h"

namespace venno {
namespace {

constexpr std::size_t kMaxSettingsBytes = 64u << 20;

struct SettingsStore {
    std::mutex document_mutex;  // held only to copy or replace the document
    std::optional<json> document;

    std::mutex write_mutex;  // one file write at a time
    std::optional<std::filesystem::path> path;
    CorruptFileGuard corrupt;

    std::mutex listeners_mutex;
    std::vector<std::function<void()>> listeners;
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

}  // namespace

void settings_load(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    auto file = dir / "settings.json";
    auto parsed = parse_settings(file);

    auto& s = store();
    {
        std::lock_guard lock(s.write_mutex);
        s.path = file;
        s.corrupt = {};
        if (!parsed) s.corrupt.found(file);
    }
    std::lock_guard lock(s.document_mutex);
    s.document = parsed ? std::move(*parsed) : json::object();
}

json settings_document() {
    auto& s = store();
    std::lock_guard lock(s.document_mutex);
    return s.document ? *s.document : json(nullptr);
}

Native native_settings() { return native_from(settings_document()); }

void add_settings_listener(std::function<void()> fn) {
    auto& s = store();
    std::lock_guard lock(s.listeners_mutex);
    s.listeners.push_back(std::move(fn));
}

std::string settings_file_text(const json& value) { return value.dump(2); }

Result<void> settings_set(const json& value) {
    if (!value.is_object()) return fail(std::string(kSettingsNotObject));
    auto& s = store();
    {
        std::lock_guard lock(s.write_mutex);
        if (s.path) {
            std::string text;
            try {
                text = settings_file_text(value);
            } catch (const json::exception& e) {
                return fail(e.what());
            }
            VENNO_TRY(s.corrupt.before_write());
            VENNO_TRY(write_file_atomic(*s.path, text));
        }
        std::lock_guard doc(s.document_mutex);
        if (s.document) *s.document = value;
    }
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard lock(s.listeners_mutex);
        listeners = s.listeners;
    }
    for (const auto& fn : listeners) fn();
    return {};
}

}  // namespace venno
