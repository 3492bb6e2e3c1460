/*
 * Stores, lists and reads user plugins kept as folder/ID holding plugin.json and the page it
 * names. Manifests are parsed only by read_plugin_manifest, through manifest_from and read_member.
 * Listing walks the folder with PluginFolderWalk and skips entries that do not parse or lack a
 * valid id. Installation runs check_install, then passes the manifest as it will be stored through
 * that same reader before writing, so what is written can be listed. Reading a page goes through
 * entry_path, so the manifest's entry cannot leave the plugin's folder.
 */
#include "modules/plugins/plugins.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "kernel/args.h"
#include "kernel/ascii.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "kernel/unicode.h"

namespace venno {
namespace {

namespace fs = std::filesystem;

Result<std::optional<std::array<std::uint32_t, 2>>> read_size(const json& v) {
    // A null size counts as absent and leaves the member empty.
    if (v.is_null()) return std::nullopt;
    if (!v.is_array()) return fail(fmt::format("invalid type: {}, expected a tuple of size 2", describe_json_value(v)));
    // Exactly two elements, each read as a u32, so [800] or [800, 600, 1] is refused.
    if (v.size() != 2) return fail(fmt::format("invalid length {}, expected a tuple of size 2", v.size()));
    const auto width = VENNO_TRY(read_u32(v[0]));
    const auto height = VENNO_TRY(read_u32(v[1]));
    return std::array<std::uint32_t, 2>{width, height};
}

// A present member must have its type; an absent one keeps the default.
template <class T>
Result<void> read_member(const json& object, std::string_view key, T& out, Result<T> (*reader)(const json&),
                         bool required) {
    auto it = object.find(key);
    // A missing optional member leaves out untouched, so the manifest's default (entry
    // "index.html") survives.
    if (it == object.end()) {
        if (required) return fail(fmt::format("missing field `{}`", key));
        return {};
    }
    auto value = reader(*it);
    // The reader's text is passed on unchanged, and the first failing member refuses the whole
    // manifest.
    if (!value) return fail(value.error());
    out = std::move(*value);
    return {};
}

Result<PluginManifest> manifest_from(const json& doc) {
    if (!doc.is_object())
        return fail(fmt::format("invalid type: {}, expected struct PluginManifest", describe_json_value(doc)));
    PluginManifest m;
    // id, name and version are required; the later members are optional and keep their defaults
    // when absent.
    VENNO_TRY(read_member(doc, "id", m.id, read_text, true));
    VENNO_TRY(read_member(doc, "name", m.name, read_text, true));
    VENNO_TRY(read_member(doc, "version", m.version, read_text, true));
    VENNO_TRY(read_member(doc, "author", m.author, read_text, false));
    VENNO_TRY(read_member(doc, "description", m.description, read_text, false));
    VENNO_TRY(read_member(doc, "permissions", m.permissions, read_texts, false));
    VENNO_TRY(read_member(doc, "entry", m.entry, read_text, false));
    VENNO_TRY(read_member(doc, "icon", m.icon, read_text, false));
    VENNO_TRY(read_member(doc, "size", m.size, read_size, false));
    return m;
}

// A file's whole text, refused when it is not UTF-8.
Result<std::string> read_utf8_file(const fs::path& path, std::size_t cap) {
    auto text = VENNO_TRY(read_whole_file(path, cap));
    // The caller's cap bounds the read before the UTF-8 check.
    if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

bool is_plugin_permission(std::string_view name) {
    return std::find(kPluginPermissions.begin(), kPluginPermissions.end(), name) != kPluginPermissions.end();
}

// The plugin's page, relative to its folder: never a parent step, a drive or
// an absolute path; "\" separates folders like "/".
Result<fs::path> entry_path(std::string_view entry) {
    // Any "..", even inside a name such as "a..b.html", is refused. A ':' rules out drive letters,
    // and a leading slash or backslash rules out absolute paths.
    if (entry.find("..") != std::string_view::npos || entry.find(':') != std::string_view::npos ||
        entry.starts_with('\\') || entry.starts_with('/'))
        return fail(std::string(kPluginBadEntry));
    std::string relative(entry);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return fs::path(relative);
}

// The five checks, in order, before anything is written.
Result<std::string> check_install(const json& manifest, std::string_view html) {
    // A manifest that is not an object fails with the missing-id text, because every lookup then
    // answers nullptr.
    const bool object = manifest.is_object();
    auto member = [&](std::string_view key) -> const json* {
        if (!object) return nullptr;
        auto it = manifest.find(key);
        return it == manifest.end() ? nullptr : &*it;
    };
    const json* id = member("id");
    if (id == nullptr || !id->is_string()) return fail(std::string(kPluginNoId));
    auto id_text = id->get<std::string>();
    if (!is_valid_plugin_id(id_text)) return fail(std::string(kPluginBadId));
    const json* name = member("name");
    if (name == nullptr || !name->is_string() || trim_unicode(name->get_ref<const std::string&>()).empty())
        return fail(std::string(kPluginNoName));
    // Only string items are checked here; a non-array or a non-string item is left to
    // read_plugin_manifest, which install_plugin calls next.
    if (const json* permissions = member("permissions"); permissions != nullptr && permissions->is_array()) {
        for (const auto& p : *permissions) {
            if (p.is_string() && !is_plugin_permission(p.get_ref<const std::string&>()))
                return fail(std::string(kPluginUnknownPermission) + p.get<std::string>());
        }
    }
    // The page size is checked last, so manifest errors are reported first.
    if (html.size() > kPluginPageMaxBytes) return fail(std::string(kPluginPageTooLarge));
    return id_text;
}

}  // namespace

bool is_valid_plugin_id(std::string_view id) {
    if (id.empty() || id.size() > kPluginIdMaxBytes) return false;
    // The lambda takes unsigned char, so every byte of a multi-byte character is tested as a value
    // of 0x80 or more and fails the test.
    return std::all_of(id.begin(), id.end(), [](unsigned char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
}

fs::path plugins_dir() { return app_data_dir() / "plugins"; }

Result<PluginManifest> read_plugin_manifest(std::string_view text) {
    const auto doc = VENNO_TRY(parse_outside_json(text));
    return manifest_from(doc);
}

ordered_json plugin_manifest_json(const PluginManifest& m) {
    ordered_json out = ordered_json::object();
    out["id"] = m.id;
    out["name"] = m.name;
    out["version"] = m.version;
    out["author"] = m.author;
    out["description"] = m.description;
    out["permissions"] = m.permissions;
    out["entry"] = m.entry;
    out["icon"] = m.icon;
    // The two numbers are written as a [width, height] array; an absent size becomes null, keeping
    // the key.
    out["size"] = m.size ? ordered_json::array({(*m.size)[0], (*m.size)[1]}) : ordered_json(nullptr);
    return out;
}

PluginFolderWalk::PluginFolderWalk(const fs::path& folder) {
    std::error_code ec;
    it_ = fs::directory_iterator(folder, ec);
    // A folder that cannot be opened becomes the end iterator, so the walk yields nothing.
    if (ec) it_ = fs::directory_iterator();
}

std::optional<PluginManifest> PluginFolderWalk::next_plugin_manifest() {
    while (it_ != fs::directory_iterator()) {
        const fs::path entry = it_->path();
        std::error_code ec;
        // The iterator moves on before the entry is read, so a skipped entry is not revisited; an
        // increment error ends the walk after this entry.
        it_.increment(ec);
        if (ec) it_ = fs::directory_iterator();
        auto text = read_utf8_file(entry / "plugin.json", kPluginManifestReadCap);
        // Plain files and folders without a readable UTF-8 plugin.json are passed over without an
        // error.
        if (!text) continue;
        auto manifest = read_plugin_manifest(*text);
        // The reader does not check the id's form, so this filter keeps unusable ids out of the
        // listing.
        if (!manifest || !is_valid_plugin_id(manifest->id)) continue;
        return std::move(*manifest);
    }
    return std::nullopt;
}

std::vector<PluginManifest> list_plugins(const fs::path& folder) {
    std::vector<PluginManifest> out;
    PluginFolderWalk walk(folder);
    while (auto manifest = walk.next_plugin_manifest()) out.push_back(std::move(*manifest));
    return out;
}

Result<std::string> install_plugin(const fs::path& folder, const json& manifest, std::string_view html) {
    auto id = VENNO_TRY(check_install(manifest, html));
    json stored = manifest;
    // The page is always saved as index.html, whatever entry the caller sent.
    stored["entry"] = "index.html";
    // A missing or non-string version becomes "1.0.0", so the required version member is always
    // present.
    if (auto it = stored.find("version"); it == stored.end() || !it->is_string()) stored["version"] = "1.0.0";
    std::string text;
    try {
        // dump throws on strings that are not valid UTF-8; that becomes a failed result.
        text = stored.dump(2);
    } catch (const json::exception& e) {
        return fail(e.what());
    }
    // A manifest the listing would pass over is refused now rather than
    // written and then never shown.
    VENNO_TRY(read_plugin_manifest(text));
    // The id passed is_valid_plugin_id, so it holds no separator and the folder stays inside
    // folder.
    const fs::path dir = folder / id;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(os_error_text(ec.value()));
    // The page first: a manifest on disk always has its page beside it.
    VENNO_TRY(write_file_atomic(dir / "index.html", html));
    VENNO_TRY(write_file_atomic(dir / "plugin.json", text));
    return id;
}

Result<std::string> read_plugin_page(const fs::path& folder, std::string_view id) {
    // Checked before the id is joined to the path, so an id such as "../x" cannot reach outside
    // the plugins folder.
    if (!is_valid_plugin_id(id)) return fail(std::string(kPluginIdInvalid));
    const fs::path dir = folder / std::string(id);
    const auto text = VENNO_TRY(read_utf8_file(dir / "plugin.json", kPluginManifestReadCap));
    const auto manifest = VENNO_TRY(read_plugin_manifest(text));
    // The entry comes from the file on disk, so it is checked here, not only at install time.
    auto entry = VENNO_TRY(entry_path(manifest.entry));
    return read_utf8_file(dir / entry, kPluginPageReadCap);
}

}  // namespace venno
