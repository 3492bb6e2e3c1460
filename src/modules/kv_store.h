#pragma once
// The key-value store behind the front end's "venno." web-storage keys, kept
// in "state.json" in the application data folder.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/command.h"
#include "kernel/files.h"
#include "kernel/guarded.h"
#include "kernel/result.h"

namespace venno {

inline constexpr std::size_t kKvMaxValueBytes = 4u << 20;   // one value
inline constexpr std::size_t kKvMaxTotalBytes = 40u << 20;  // keys and values together

using KvMap = std::unordered_map<std::string, std::string>;

// app_data_dir() / "state.json".
std::filesystem::path kv_store_path();

// Whether a key may be stored: 6 to 200 bytes, starting "venno.", no control
// characters.
bool kv_key_allowed(std::string_view key);

// The store: its map, loaded from the file on first use, and the commands
// kv_all and kv_set bound to it.
class KvStore {
public:
    KvStore() = default;
    // A queued write reads this store's map: it reaches the disk before the
    // map goes.
    ~KvStore();
    KvStore(const KvStore&) = delete;
    KvStore& operator=(const KvStore&) = delete;

    std::vector<CommandEntry> commands();

    // The whole map (loaded from the file on first use).
    Result<KvMap> all();

    // Sets a key (value) or removes it (nullopt). The change is in the map at
    // once (`all` sees it); "state.json" is written on the ordered writer and
    // `done` runs there once it is durable, or with the write's error text
    // (the change stays in memory for the next write). Refusals ("Clave no
    // válida", "Valor demasiado grande", "Almacenamiento lleno") and changes
    // that change nothing are answered at once, on the calling thread.
    void set(std::string_view key, const std::optional<std::string>& value,
             std::function<void(const Result<void>&)> done);

    // The same, waiting for the answer (tests, threads other than the main loop).
    Result<void> set(std::string_view key, const std::optional<std::string>& value);

private:
    struct State {
        std::optional<KvMap> map;
        CorruptFileGuard corrupt;
    };
    Result<void> persist();

    Guarded<State> state_;
};

}  // namespace venno
