#pragma once
// The secret store: API keys kept in "secrets.json" in the data folder, each
// value protected for the current user. The front end may store, test and
// delete a secret but never read one; plain values leave the core only in
// the outgoing requests that need them.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/command.h"
#include "kernel/result.h"

namespace venno {

// Secret name to the Base64 text of its protected blob.
using SecretMap = std::map<std::string, std::string, std::less<>>;

std::filesystem::path secrets_path();

// 1 to 64 characters, each an ASCII letter or digit, ".", "_" or "-".
bool is_valid_secret_name(std::string_view name);

// Values longer than this (bytes, before trimming) are refused.
inline constexpr std::size_t kMaxSecretValueBytes = 4096;
inline constexpr std::string_view kSecretInvalid = "Nombre o valor no válido";

// The file's bytes read as a store: one JSON object whose members are all
// texts. Anything else is no store (nullopt).
std::optional<SecretMap> parse_secret_store(std::string_view bytes);
std::string serialize_secret_store(const SecretMap& map);

// The whole store; a missing, unreadable or malformed file reads as empty.
SecretMap load_secrets();
// Writes the store whole (a temporary sibling, then a rename). A store that
// exists but cannot be read is first kept aside as "secrets.json.corrupt".
Result<void> save_secrets(const SecretMap& map);

// The desktop keyring that keeps the master key, one item per store. Calls
// may wait on a person (a locked keyring asks for its password), so they run
// on task threads and never under the store's lock.
struct KeyringLookup {
    enum class State {
        Found,      // key_text holds the item's text
        None,       // the keyring answered that it holds no key for this store
        NoKeyring,  // no Secret Service on this desktop
    } state = State::None;
    std::string key_text;
};
struct Keyring {
    // The item for `store`, or the error when the keyring could not tell
    // (locked, refused, no answer). Only an answer of None lets a new key be
    // made: storing one replaces whatever key the lookup failed to see.
    std::function<Result<KeyringLookup>(const std::string& store)> lookup;
    std::function<Result<void>(const std::string& store, const std::string& key_text)> store;
};
// The Secret Service over D-Bus (libsecret).
Keyring system_keyring();

// The store with the keyring its master key lives in; the commands
// secret_set, secret_has and secret_delete, and the plain values for the
// requests that need them.
class Secrets {
public:
    explicit Secrets(Keyring keyring = system_keyring());

    std::vector<CommandEntry> commands();

    Result<void> set(std::string_view name, std::string_view value);
    bool has(std::string_view name);
    Result<void> remove(std::string_view name);

    // The plain value, or nothing when it is missing or cannot be recovered.
    std::optional<std::string> get(std::string_view name);

private:
    // Protects bytes for the current user (on Linux: secretbox under a master
    // key kept in the Secret Service, or in a 0600 key file beside the store).
    // A keyring that fails to answer fails the call; nothing is replaced.
    Result<std::string> protect(std::string_view plain);
    // The bytes back, or nothing when no available key opens the blob.
    std::optional<std::string> unprotect(std::string_view blob);

    const Keyring keyring_;
    // Serialises every access to the file: a change is a read, an edit and a
    // write, and two of them must never interleave.
    std::mutex store_lock_;
    // Serialises making a key: two first values sealed at once must not each
    // store a new key, the second replacing the first. Not the store's lock:
    // the keyring may wait on a person.
    std::mutex key_lock_;
};

// The store file as found on disk.
struct StoreFile {
    enum class State { Missing, Read, Unreadable } state = State::Missing;
    std::string bytes;
};
StoreFile read_store_file(const std::filesystem::path& path);

}  // namespace venno
