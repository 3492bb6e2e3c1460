// Linux protection for the secret store. A 32-byte master key seals each
// value with libsodium's secretbox (random nonce, then the sealed bytes). The
// key lives in the Secret Service when one answers; otherwise in
// "secrets.key" beside the store, readable by the user alone. Opening tries
// every key there is, so values sealed while the keyring was away stay
// readable once it is back.
#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/files.h"
#include "platform/glib.h"
#include "kernel/base64.h"
#include "kernel/unicode.h"
#include "modules/secrets.h"

namespace venno {
namespace {

using MasterKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::filesystem::path key_file_path() { return secrets_path().parent_path() / "secrets.key"; }

// One keyring item per store, so separate data folders keep separate keys.
const SecretSchema* master_key_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};  // the attribute list ends at the first empty entry
        s.name = "es.venno.island.SecretsKey";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"store", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

std::optional<MasterKey> key_from_text(std::string_view text) {
    auto bytes = base64_decode(text);
    if (!bytes || bytes->size() != MasterKey{}.size()) return std::nullopt;
    MasterKey key;
    std::memcpy(key.data(), bytes->data(), key.size());
    sodium_memzero(bytes->data(), bytes->size());
    return key;
}

std::string key_to_text(const MasterKey& key) {
    return base64_encode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

// No Secret Service on this desktop: no session bus, or no owner for the
// service's name. Any other failure means a keyring is there and did not
// answer, which must never be taken for "no key".
bool keyring_absent(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

Result<KeyringLookup> libsecret_lookup(const std::string& store) {
    glib::Error error;
    // Without a session bus there is no keyring to ask (and nothing to replace).
    if (!glib::Ref<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out())))
        return KeyringLookup{KeyringLookup::State::NoKeyring, {}};
    gchar* text =
        secret_password_lookup_sync(master_key_schema(), nullptr, error.out(), "store", store.c_str(), nullptr);
    if (error) {
        if (text != nullptr) secret_password_free(text);
        if (keyring_absent(error.get())) return KeyringLookup{KeyringLookup::State::NoKeyring, {}};
        return fail(error.message("error del llavero"));
    }
    if (text == nullptr) return KeyringLookup{KeyringLookup::State::None, {}};
    KeyringLookup found{KeyringLookup::State::Found, text};
    secret_password_free(text);
    return found;
}

Result<void> libsecret_store(const std::string& store, const std::string& key_text) {
    glib::Error error;
    gboolean ok = secret_password_store_sync(master_key_schema(), SECRET_COLLECTION_DEFAULT,
                                             "Venno Island: clave de los secretos", key_text.c_str(), nullptr,
                                             error.out(), "store", store.c_str(), nullptr);
    if (error) return fail(error.message("error del llavero"));
    if (ok == FALSE) return fail("el llavero no guardó la clave");
    return {};
}

// The keyring's answer for this store: its key, nothing (none held, or no
// keyring), or the error when it could not tell.
struct KeyringKey {
    std::optional<MasterKey> key;
    bool no_keyring = false;
};

Result<KeyringKey> keyring_key(const Keyring& keyring) {
    auto answer = keyring.lookup(secrets_path().string());
    if (!answer) return fail("No se pudo consultar el llavero: " + answer.error());
    switch (answer->state) {
        case KeyringLookup::State::NoKeyring: return KeyringKey{std::nullopt, true};
        case KeyringLookup::State::None: return KeyringKey{};
        case KeyringLookup::State::Found: break;
    }
    auto key = key_from_text(answer->key_text);
    sodium_memzero(answer->key_text.data(), answer->key_text.size());
    // An item that does not hold a key is never replaced either.
    if (!key) return fail("La clave de los secretos del llavero no es válida");
    return KeyringKey{key, false};
}

Result<void> store_keyring_key(const Keyring& keyring, const MasterKey& key) {
    std::string text = key_to_text(key);
    auto stored = keyring.store(secrets_path().string(), text);
    sodium_memzero(text.data(), text.size());
    return stored;
}

std::optional<MasterKey> file_key() {
    int fd = ::open(key_file_path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::array<char, 128> buffer{};
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    if (n <= 0) return std::nullopt;
    auto key = key_from_text(trim_unicode(std::string_view(buffer.data(), static_cast<std::size_t>(n))));
    sodium_memzero(buffer.data(), buffer.size());
    return key;
}

// Creates the key file without ever replacing one; if another writer won,
// its key is the one to use.
Result<MasterKey> create_file_key(const MasterKey& key) {
    const auto final_path = key_file_path();
    std::string text = key_to_text(key) + "\n";
    auto created = write_if_missing(final_path, text, 0600);
    sodium_memzero(text.data(), text.size());
    if (!created) return fail(created.error());
    if (!*created) {
        if (auto existing = file_key()) return *existing;
        // Never replaced: values sealed under it would be lost for good.
        return fail("No se puede leer la clave de los secretos: " + final_path.string());
    }
    return key;
}

// The key new values are sealed with: the key file's when there is one (it
// took over once, when the keyring was away), else the keyring's. Only a
// keyring that answers it holds none gets a new key; one that does not
// answer fails the call, since a new key stored under the same item would
// make every value sealed under the old one unreadable. Without a keyring
// the new key goes to the key file. Called under the key lock.
Result<MasterKey> sealing_key(const Keyring& keyring) {
    if (auto key = file_key()) return *key;
    KeyringKey held = VENNO_TRY(keyring_key(keyring));
    if (held.key) return *held.key;
    MasterKey key;
    randombytes_buf(key.data(), key.size());
    if (held.no_keyring) return create_file_key(key);
    if (store_keyring_key(keyring, key)) {
        // Read back: a keyring that takes the item but does not give it back
        // is no place for the only copy of the key.
        auto back = keyring_key(keyring);
        if (back && back->key == key) return key;
    }
    return create_file_key(key);
}

std::optional<std::string> open_with(const MasterKey& key, std::string_view blob) {
    if (blob.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.data());
    const auto* sealed = nonce + crypto_secretbox_NONCEBYTES;
    const std::size_t sealed_size = blob.size() - crypto_secretbox_NONCEBYTES;
    std::string plain(sealed_size - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), sealed, sealed_size, nonce,
                                   key.data()) != 0)
        return std::nullopt;
    return plain;
}

}  // namespace

Result<std::string> Secrets::protect(std::string_view plain) {
    if (!sodium_ready()) return fail("libsodium no se pudo iniciar");
    std::unique_lock lock(key_lock_);
    MasterKey key = VENNO_TRY(sealing_key(keyring_));
    lock.unlock();
    std::string blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                          plain.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    return blob;
}

std::optional<std::string> Secrets::unprotect(std::string_view blob) {
    if (!sodium_ready()) return std::nullopt;
    if (auto key = file_key())
        if (auto plain = open_with(*key, blob)) return plain;
    if (auto held = keyring_key(keyring_); held && held->key)
        if (auto plain = open_with(*held->key, blob)) return plain;
    return std::nullopt;
}

Keyring system_keyring() { return Keyring{libsecret_lookup, libsecret_store}; }

StoreFile read_store_file(const std::filesystem::path& path) {
    StoreFile file;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        file.state = errno == ENOENT ? StoreFile::State::Missing : StoreFile::State::Unreadable;
        return file;
    }
    file.state = StoreFile::State::Unreadable;
    struct stat st {};
    // A store is small; anything that is not a plain file of sane size is no store.
    constexpr std::size_t kMaxStore = 16u << 20;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxStore) {
        ::close(fd);
        return file;
    }
    std::array<char, 8192> chunk;
    for (;;) {
        ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || file.bytes.size() + static_cast<std::size_t>(n) > kMaxStore) {
            ::close(fd);
            file.bytes.clear();
            return file;
        }
        if (n == 0) break;
        file.bytes.append(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    file.state = StoreFile::State::Read;
    return file;
}

}  // namespace venno
