/*
 * Keeps named secrets in secrets.json under the app data folder, as a JSON object that maps each
 * name to base64 text of a keyring-protected blob. Every Secrets call reloads the whole file under
 * store_lock_, edits the map and writes it all back with mode 0600. The lock therefore serializes
 * read-modify-write between this process's threads, while protect and unprotect run outside it. A
 * file that is missing, unreadable or malformed reads as empty, and save_secrets sets a damaged
 * one aside before replacing it.
 */
#include "modules/secrets.h"

#include <algorithm>
#include <cctype>

#include "kernel/files.h"
#include "kernel/json.h"
#include "kernel/paths.h"
#include "kernel/base64.h"
#include "kernel/unicode.h"

namespace venno {

std::filesystem::path secrets_path() { return app_data_dir() / "secrets.json"; }

bool is_valid_secret_name(std::string_view name) {
    // Names are 1 to 64 ASCII letters, digits, '.', '_' or '-'. The c < 0x80 test stops isalnum
    // from accepting locale letters.
    if (name.empty() || name.size() > 64) return false;
    return std::ranges::all_of(
        name, [](unsigned char c) { return (c < 0x80 && std::isalnum(c) != 0) || c == '.' || c == '_' || c == '-'; });
}

std::optional<SecretMap> parse_secret_store(std::string_view bytes) {
    // Passing false disables exceptions, so bad JSON gives a discarded value.
    json doc = json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    SecretMap map;
    for (const auto& [name, value] : doc.items()) {
        // One value that is not a string rejects the whole store, not just that entry.
        if (!value.is_string()) return std::nullopt;
        map.insert_or_assign(name, value.get<std::string>());
    }
    return map;
}

std::string serialize_secret_store(const SecretMap& map) {
    json doc = json::object();
    for (const auto& [name, value] : map) doc[name] = value;
    return doc.dump();
}

SecretMap load_secrets() {
    auto file = read_store_file(secrets_path());
    if (file.state != StoreFile::State::Read) return {};
    return parse_secret_store(file.bytes).value_or(SecretMap{});
}

Result<void> save_secrets(const SecretMap& map) {
    const auto path = secrets_path();
    auto current = read_store_file(path);
    if (current.state == StoreFile::State::Unreadable ||
        (current.state == StoreFile::State::Read && !parse_secret_store(current.bytes)))
        (void)keep_aside_as_corrupt(path);  // best-effort, as before: the write goes on
    // The write always happens, whether or not setting the old file aside worked.
    return write_file_atomic(path, serialize_secret_store(map), 0600);
}

Secrets::Secrets(Keyring keyring) : keyring_(std::move(keyring)) {}

// Sealing and opening may wait on the keyring (a password prompt): they run
// before or after the store's lock, never under it.
Result<void> Secrets::set(std::string_view name, std::string_view value) {
    // Input is checked before it reaches the keyring. The length limit applies to the untrimmed
    // value.
    if (!is_valid_secret_name(name) || value.size() > kMaxSecretValueBytes) return fail(std::string(kSecretInvalid));
    auto blob = VENNO_TRY(protect(trim_unicode(value)));
    std::lock_guard lock(store_lock_);
    SecretMap map = load_secrets();
    map.insert_or_assign(std::string(name), base64_encode(blob));
    return save_secrets(map);
}

bool Secrets::has(std::string_view name) {
    std::lock_guard lock(store_lock_);
    // Only the store is read, so an entry that would not open still counts as present.
    return load_secrets().contains(name);
}

Result<void> Secrets::remove(std::string_view name) {
    std::lock_guard lock(store_lock_);
    SecretMap map = load_secrets();
    // Removing a missing name still rewrites the file.
    if (auto it = map.find(name); it != map.end()) map.erase(it);
    return save_secrets(map);
}

std::optional<std::string> Secrets::get(std::string_view name) {
    std::string encoded;
    {
        std::lock_guard lock(store_lock_);
        SecretMap map = load_secrets();
        auto it = map.find(name);
        if (it == map.end()) return std::nullopt;
        encoded = std::move(it->second);
    }
    // Bad base64, a blob the keyring cannot open and non-UTF-8 text all answer nullopt, just as a
    // missing name does.
    auto blob = base64_decode(encoded);
    if (!blob) return std::nullopt;
    auto plain = unprotect(*blob);
    if (!plain || !is_valid_utf8(*plain)) return std::nullopt;
    return plain;
}

std::vector<CommandEntry> Secrets::commands() {
    // The keyring may wait on a person (a password prompt): never on the main loop.
    return {
        {"secret_set", CommandMode::Async,
         [this](const CommandCall& call) -> Result<json> {
             auto name = VENNO_TRY(call.args.text("name"));
             auto value = VENNO_TRY(call.args.text("value"));
             VENNO_TRY(set(name, value));
             return json(nullptr);
         }},
        {"secret_has", CommandMode::Async,
         [this](const CommandCall& call) -> Result<json> {
             auto name = VENNO_TRY(call.args.text("name"));
             return json(has(name));
         }},
        {"secret_delete", CommandMode::Async,
         [this](const CommandCall& call) -> Result<json> {
             auto name = VENNO_TRY(call.args.text("name"));
             VENNO_TRY(remove(name));
             return json(nullptr);
         }},
    };
}

}  // namespace venno
