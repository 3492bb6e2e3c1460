#include "modules/kv_store.h"

#include <future>

#include "kernel/files.h"
#include "kernel/guarded.h"
#include "kernel/json.h"
#include "kernel/paths.h"
#include "kernel/writer.h"

namespace venno {
namespace {

// Room for a full store even when every byte of it is written escaped.
constexpr std::size_t kMaxFileBytes = 256u << 20;

std::optional<KvMap> parse_store(const std::string& bytes) {
    json parsed = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return std::nullopt;
    KvMap map;
    for (auto& [key, value] : parsed.items()) {
        if (!value.is_string()) return std::nullopt;
        map.emplace(key, value.get<std::string>());
    }
    return map;
}

// Called with the lock held. A file that exists but cannot be used gives an
// empty map and is kept aside, so the next write cannot erase it.
KvMap& loaded(std::optional<KvMap>& held, CorruptFileGuard& corrupt) {
    if (held) return *held;
    auto path = kv_store_path();
    auto bytes = read_if_present(path, kMaxFileBytes);
    std::optional<KvMap> map;
    if (bytes) map = *bytes ? parse_store(**bytes) : KvMap{};
    if (!map) corrupt.found(path);
    held = map ? std::move(*map) : KvMap{};
    return *held;
}

std::string serialise(const KvMap& map) {
    std::size_t size = 2;
    for (const auto& [key, value] : map) size += key.size() + value.size() + 6;
    std::string out;
    out.reserve(size);
    out += '{';
    for (const auto& [key, value] : map) {
        if (out.size() > 1) out += ',';
        append_json_string(out, key);
        out += ':';
        append_json_string(out, value);
    }
    out += '}';
    return out;
}

}  // namespace

std::filesystem::path kv_store_path() { return app_data_dir() / "state.json"; }

bool kv_key_allowed(std::string_view key) {
    if (key.size() < 6 || key.size() > 200 || !key.starts_with("venno.")) return false;
    // Controls are U+0000..U+001F and U+007F (one byte each) and
    // U+0080..U+009F (0xC2 0x80..0x9F); keys arrive as valid UTF-8.
    for (std::size_t i = 0; i < key.size(); ++i) {
        auto c = static_cast<unsigned char>(key[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c == 0xC2 && i + 1 < key.size() && static_cast<unsigned char>(key[i + 1]) <= 0x9F) return false;
    }
    return true;
}

KvStore::~KvStore() { flush_writes(); }

// Runs on the writer thread: the map as it is now, so one write carries
// every change made since the last one.
Result<void> KvStore::persist() {
    std::string text;
    VENNO_TRY(state_.with_locked([&](State& s) -> Result<void> {
        VENNO_TRY(s.corrupt.before_write());
        text = serialise(loaded(s.map, s.corrupt));
        return {};
    }));
    return write_file_atomic(kv_store_path(), text);
}

Result<KvMap> KvStore::all() {
    return state_.with_locked([](State& s) { return loaded(s.map, s.corrupt); });
}

void KvStore::set(std::string_view key, const std::optional<std::string>& value,
                  std::function<void(const Result<void>&)> done) {
    if (!kv_key_allowed(key)) return done(fail("Clave no válida"));
    if (value && value->size() > kKvMaxValueBytes) return done(fail("Valor demasiado grande"));
    // Whether the file must be written: a refusal or a change that changes
    // nothing answers at once.
    Result<bool> changed = state_.with_locked([&](State& s) -> Result<bool> {
        KvMap& map = loaded(s.map, s.corrupt);
        auto it = map.find(std::string(key));
        if (!value) {
            if (it == map.end()) return false;
            map.erase(it);
            return true;
        }
        if (it != map.end() && it->second == *value) return false;
        std::size_t total = value->size();
        for (const auto& [k, v] : map)
            if (k != key) total += k.size() + v.size();
        if (total > kKvMaxTotalBytes) return fail("Almacenamiento lleno");
        map.insert_or_assign(std::string(key), *value);
        return true;
    });
    if (!changed) return done(fail(changed.error()));
    if (!*changed) return done({});
    queue_store_write(
        "state.json", [this] { return persist(); }, std::move(done));
}

Result<void> KvStore::set(std::string_view key, const std::optional<std::string>& value) {
    std::promise<Result<void>> answer;
    auto future = answer.get_future();
    set(key, value, [&answer](const Result<void>& r) { answer.set_value(r); });
    return future.get();
}

}  // namespace venno
