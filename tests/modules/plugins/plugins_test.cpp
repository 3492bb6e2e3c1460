/*
 * Exercises the plugins folder from four sides: `install_plugin` checks a manifest and page and
 * writes them, `list_plugins` reads every subfolder's manifest, `read_plugin_page` resolves a
 * plugin's entry page, and `read_plugin_manifest`/`plugin_manifest_json` convert between text and
 * the manifest record. Most tests work on a fresh `ScratchDir`, so an absent `plugins` folder
 * afterwards proves that nothing at all was written. The command tests point the app data folder
 * at the scratch folder with `set_app_data_dir`, use its `plugins` subfolder, and set the previous
 * folder back as their last step.
 */
#include "modules/plugins/plugins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/files.h"
#include "kernel/http.h"
#include "kernel/paths.h"
#include "modules/plugins/sample_plugin.h"
#include "modules/sandbox/preview_server.h"
#include "support/call.h"
#include "support/scratch.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// Passes every install check, as the "page of 2 MiB" case shows; tests vary one field of it
// through `with` to reach a single refusal.
json good_manifest(const std::string& id = "demo") {
    return json{{"id", id}, {"name", "Demo"}, {"version", "2.0.0"}, {"permissions", {"notify"}}};
}

// Returns ids from the manifests in listing order, not folder names, so a folder named apart from
// its id shows its manifest id.
std::vector<std::string> listed_ids(const fs::path& folder) {
    std::vector<std::string> ids;
    for (const auto& m : list_plugins(folder)) ids.push_back(m.id);
    return ids;
}

// Writes a plugin folder by hand, as a user copying one in would.
void place_plugin(const fs::path& folder, const std::string& dir, const json& manifest,
                  const std::string& page = "<p>hola</p>") {
    // Skips every check `install_plugin` makes, so tests can place manifests and folder names that
    // install would refuse.
    fs::create_directories(folder / dir);
    write_file(folder / dir / "plugin.json", manifest.dump(2));
    write_file(folder / dir / "index.html", page);
}

// Every refusal must leave the folder absent, and when several checks fail, the one reported is
// the first in the checking order.
TEST(PluginInstall, ChecksTheManifestAndPageInOrderAndWritesNothingOnRefusal) {
    struct Case {
        std::string what;
        json manifest;
        std::size_t page_bytes;
        std::string expected;  // empty: installed
    };
    // The 64-character id installs and the 65-character id does not, which pins the id length
    // limit at exactly 64.
    const std::string id64(64, 'a'), id65(65, 'b');
    // Takes the manifest by value, so each case gets its own copy with one key replaced.
    auto with = [](json m, const std::string& key, json value) {
        m[key] = std::move(value);
        return m;
    };
    // A non-string id or a non-object manifest reports `kPluginNoId`, while a string id with bad
    // content reports `kPluginBadId`. So the id's type is checked before its content. Case matters
    // for permissions: "Notify" is refused although "notify" is accepted.
    const std::vector<Case> cases = {
        {"id of 64", good_manifest(id64), 10, ""},
        {"id of 65", good_manifest(id65), 10, std::string(kPluginBadId)},
        {"empty id", good_manifest(""), 10, std::string(kPluginBadId)},
        {"dotted id", good_manifest("a.b"), 10, std::string(kPluginBadId)},
        {"non-ASCII id", good_manifest("ñ"), 10, std::string(kPluginBadId)},
        {"numeric id", with(good_manifest(), "id", 7), 10, std::string(kPluginNoId)},
        {"no id", json{{"name", "x"}}, 10, std::string(kPluginNoId)},
        {"not an object", json::array({1}), 10, std::string(kPluginNoId)},
        {"blank name", with(good_manifest(), "name", "   "), 10, std::string(kPluginNoName)},
        {"numeric name", with(good_manifest(), "name", 3), 10, std::string(kPluginNoName)},
        {"unknown permission", with(good_manifest(), "permissions", json::array({"notify", 5, "camera"})), 10,
         "Permiso desconocido: camera"},
        {"permission in another case", with(good_manifest(), "permissions", json::array({"Notify"})), 10,
         "Permiso desconocido: Notify"},
        // Passes the permission check, but could never be listed.
        {"permissions not a list", with(good_manifest(), "permissions", "camera"), 10,
         "invalid type: string \"camera\", expected a sequence"},
        {"page of 2 MiB", good_manifest(), kPluginPageMaxBytes, ""},
        {"page one byte over", good_manifest(), kPluginPageMaxBytes + 1, std::string(kPluginPageTooLarge)},
        // The manifest checks come before the page's size.
        {"blank name and big page", with(good_manifest(), "name", ""), kPluginPageMaxBytes + 1,
         std::string(kPluginNoName)},
        // What the listing could never read is not written either.
        {"fractional size", with(good_manifest(), "size", json::array({420.5, 260})), 10,
         "invalid type: floating point `420.5`, expected u32"},
        {"numeric author", with(good_manifest(), "author", 3), 10, "invalid type: integer `3`, expected a string"},
    };
    for (const auto& c : cases) {
        ScratchDir scratch;
        const fs::path folder = scratch / "plugins";
        // The page is `page_bytes` copies of 'x'. A page of exactly `kPluginPageMaxBytes` installs
        // and one byte more does not, so the limit includes its own value.
        auto installed = install_plugin(folder, c.manifest, std::string(c.page_bytes, 'x'));
        if (c.expected.empty()) {
            ASSERT_TRUE(installed) << c.what << ": " << installed.error();
            // The success value is the installed id, and it is the only plugin listed.
            EXPECT_EQ(listed_ids(folder), std::vector<std::string>{*installed}) << c.what;
            // The page's size on disk equals the size sent, so the page is stored unchanged.
            EXPECT_EQ(fs::file_size(folder / *installed / "index.html"), c.page_bytes) << c.what;
        } else {
            ASSERT_FALSE(installed) << c.what;
            EXPECT_EQ(installed.error(), c.expected) << c.what;
            // Checks that not even the `plugins` folder was created, which holds because each case
            // has its own scratch folder.
            EXPECT_FALSE(fs::exists(folder)) << c.what << ": something was written";
        }
    }
}

// Pins the stored manifest text: keys in alphabetical order with two-space indents, and nested
// objects kept. A given entry such as "../../evil.html" is replaced by "index.html", and a missing
// version becomes "1.0.0".
TEST(PluginInstall, StoresTheManifestSortedWithItsEntryAndDefaultVersionAndOverwrites) {
    ScratchDir scratch;
    const fs::path folder = scratch / "plugins";
    json manifest = {{"id", "demo"}, {"name", "Demo"}, {"entry", "../../evil.html"}, {"zeta", {{"b", 1}}}};
    ASSERT_EQ(install_plugin(folder, manifest, "<p>uno</p>").value_or(""), "demo");
    const std::string stored = read_file(folder / "demo" / "plugin.json");
    EXPECT_EQ(stored,
              "{\n  \"entry\": \"index.html\",\n  \"id\": \"demo\",\n  \"name\": \"Demo\",\n  \"version\": \"1.0.0\",\n"
              "  \"zeta\": {\n    \"b\": 1\n  }\n}");
    EXPECT_EQ(read_plugin_page(folder, "demo").value_or(""), "<p>uno</p>");

    // A second install under the same id overwrites both the page and the listed version.
    manifest["version"] = "2.0.0";
    ASSERT_TRUE(install_plugin(folder, manifest, "<p>dos</p>"));
    EXPECT_EQ(read_plugin_page(folder, "demo").value_or(""), "<p>dos</p>");
    EXPECT_EQ(list_plugins(folder).at(0).version, "2.0.0");
}

// A folder occupies the path where the temporary manifest is written, so that write fails with
// `EISDIR`. The plugin must then not be listed, even if its page may already exist.
TEST(PluginInstall, AManifestThatCannotBeWrittenLeavesTheNewPluginUnlisted) {
    ScratchDir scratch;
    const fs::path folder = scratch / "plugins";
    // The manifest's temporary sibling is taken by a folder: its write fails.
    fs::create_directories(folder / "fresh" / "plugin.json.tmp");
    auto installed = install_plugin(folder, good_manifest("fresh"), "<p>hola</p>");
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), os_error_text(EISDIR));
    EXPECT_TRUE(listed_ids(folder).empty());
}

// Refused entries are those with ".." anywhere, a drive-letter form, or a leading slash or
// backslash. A backslash inside an entry reads as a folder separator, and a missing file reports
// the system's ENOENT text.
TEST(PluginRead, EntriesStayInsideThePluginFolder) {
    ScratchDir scratch;
    const fs::path folder = scratch / "plugins";
    write_file(scratch / "secret.html", "secreto");
    struct Case {
        std::string entry;
        std::string expected;  // the page, or the error text
        bool ok;
    };
    const std::vector<Case> cases = {
        {"a..b", std::string(kPluginBadEntry), false},
        {"../secret.html", std::string(kPluginBadEntry), false},
        {"C:x", std::string(kPluginBadEntry), false},
        {"/x", std::string(kPluginBadEntry), false},
        {"\\x", std::string(kPluginBadEntry), false},
        {"sub\\p.html", "<p>sub</p>", true},
        {"sub/p.html", "<p>sub</p>", true},
        {"missing.html", os_error_text(ENOENT), false},
    };
    // Every case rewrites the same plugin "p". Only the manifest's entry changes between cases,
    // while the `sub/p.html` page stays in place.
    for (const auto& c : cases) {
        json manifest = {{"id", "p"}, {"name", "P"}, {"version", "1"}, {"entry", c.entry}};
        place_plugin(folder, "p", manifest);
        fs::create_directories(folder / "p" / "sub");
        write_file(folder / "p" / "sub" / "p.html", "<p>sub</p>");
        auto page = read_plugin_page(folder, "p");
        EXPECT_EQ(page.has_value(), c.ok) << c.entry;
        EXPECT_EQ(page ? *page : page.error(), c.expected) << c.entry;
    }
    // Ids containing a path step, and the empty id, are refused with `kPluginIdInvalid` before any
    // file is looked up.
    EXPECT_EQ(read_plugin_page(folder, "../p").error(), kPluginIdInvalid);
    EXPECT_EQ(read_plugin_page(folder, "").error(), kPluginIdInvalid);
}

// The page is found through a folder named after the id, so a plugin whose folder name differs
// from its id is listed but its page is missing. A 6 MiB page fails reading with `kFileTooLarge`,
// and a lone 0xE9 byte is not valid UTF-8, so reading fails.
TEST(PluginRead, AFolderNamedApartIsListedButNotReadAndBigPagesAreRefused) {
    ScratchDir scratch;
    const fs::path folder = scratch / "plugins";
    place_plugin(folder, "other-name", json{{"id", "real-id"}, {"name", "R"}, {"version", "1"}});
    EXPECT_EQ(listed_ids(folder), std::vector<std::string>{"real-id"});
    EXPECT_EQ(read_plugin_page(folder, "real-id").error(), os_error_text(ENOENT));

    place_plugin(folder, "big", json{{"id", "big"}, {"name", "B"}, {"version", "1"}},
                 std::string(6u * 1024 * 1024, 'x'));
    EXPECT_EQ(read_plugin_page(folder, "big").error(), kFileTooLarge);

    place_plugin(folder, "latin1", json{{"id", "latin1"}, {"name", "L"}, {"version", "1"}}, "caf\xe9");
    EXPECT_FALSE(read_plugin_page(folder, "latin1"));
}

// Only "ok" survives the listing. Unknown keys such as "extra" are allowed, but these are skipped:
// a bad id, a missing version, an empty folder, a plain file, text after the JSON value, and a
// manifest longer than `kPluginManifestReadCap`.
TEST(PluginList, PassesOverEveryPluginThatCannotBeRead) {
    ScratchDir scratch;
    const fs::path folder = scratch / "plugins";
    EXPECT_TRUE(list_plugins(folder).empty()) << "a missing folder lists nothing";
    place_plugin(folder, "ok", json{{"id", "ok"}, {"name", "Ok"}, {"version", "1"}, {"extra", true}});
    place_plugin(folder, "bad-id", json{{"id", "bad id"}, {"name", "x"}, {"version", "1"}});
    place_plugin(folder, "no-version", json{{"id", "nv"}, {"name", "x"}});
    fs::create_directories(folder / "empty");
    write_file(folder / "plain-file", "{}");
    fs::create_directories(folder / "trailing");
    write_file(folder / "trailing" / "plugin.json", R"({"id":"t","name":"t","version":"1"} x)");
    fs::create_directories(folder / "huge");
    write_file(folder / "huge" / "plugin.json",
               R"({"id":"huge","name":"h","version":"1","pad":")" + std::string(kPluginManifestReadCap, ' ') + "\"}");
    EXPECT_EQ(listed_ids(folder), std::vector<std::string>{"ok"});
}

// `size` must be null or exactly two whole numbers from 0 to 4294967295. So 420.0, 4294967296, -1
// and a three-element list are all refused. `permissions` and `icon` may not be null, `version`
// must be a string and is required, and the text must hold a single JSON object.
TEST(PluginManifestReader, RefusesWrongTypesAndKeepsFieldOrder) {
    struct Case {
        std::string text;
        bool ok;
    };
    const std::string base = R"("id":"a","name":"b","version":"1")";
    const std::vector<Case> cases = {
        {"{" + base + "}", true},
        {"{" + base + R"(,"size":null,"unknown":[1,{}]})", true},
        {"{" + base + R"(,"size":[0,4294967295]})", true},
        {"{" + base + R"(,"size":[420.0,260]})", false},
        {"{" + base + R"(,"size":[4294967296,1]})", false},
        {"{" + base + R"(,"size":[-1,1]})", false},
        {"{" + base + R"(,"size":[1,2,3]})", false},
        {"{" + base + R"(,"permissions":null})", false},
        {"{" + base + R"(,"permissions":["notify",5]})", false},
        {"{" + base + R"(,"icon":null})", false},
        {R"({"id":"a","name":"b","version":1})", false},
        {R"({"id":"a","name":"b"})", false},
        {"{" + base + "} {}", false},
        {"[" + base + "]", false},
    };
    for (const auto& c : cases) EXPECT_EQ(read_plugin_manifest(c.text).has_value(), c.ok) << c.text;

    // Output keeps a fixed field order, not alphabetical order, and fills defaults: empty author,
    // description and icon, an empty permission list, and "index.html" as the entry.
    auto m = read_plugin_manifest("{" + base + R"(,"size":[420,260]})");
    ASSERT_TRUE(m);
    EXPECT_EQ(plugin_manifest_json(*m).dump(),
              R"({"id":"a","name":"b","version":"1","author":"","description":"","permissions":[],)"
              R"("entry":"index.html","icon":"","size":[420,260]})");
    // An unset size is written as null rather than left out.
    m->size.reset();
    EXPECT_TRUE(plugin_manifest_json(*m).dump().ends_with(R"("size":null})"));
}

TEST(PluginManifestReader, ReadsTheSamplePlugin) {
    auto m = read_plugin_manifest(sample_plugin_manifest());
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->id, "hello-venno");
    EXPECT_EQ(m->name, "Hola Venno");
    EXPECT_EQ(m->permissions, (std::vector<std::string>{"media.read", "notify", "storage"}));
    EXPECT_EQ(m->size, (std::array<std::uint32_t, 2>{420, 260}));
}

// The commands as the page calls them, against the data folder.
TEST(PluginCommands, InstallListAndReadThroughTheBridge) {
    // Commands find the plugins folder under the app data folder, so pointing that at scratch
    // keeps the real data untouched.
    ScratchDir scratch;
    const fs::path before = app_data_dir();
    set_app_data_dir(scratch.path());
    using testing::call_command;
    auto installed = call_command("plugin_install", {{"manifest", good_manifest("bridge")}, {"html", "<b>x</b>"}});
    ASSERT_TRUE(installed.ok) << installed.error;
    EXPECT_EQ(installed.value, "bridge");
    auto listed = call_command("plugins_list");
    ASSERT_TRUE(listed.ok) << listed.error;
    ASSERT_EQ(listed.value.size(), 1u);
    EXPECT_EQ(listed.value[0]["permissions"], json::array({"notify"}));
    // A manifest without `size` still lists the key, with the value null.
    EXPECT_EQ(listed.value[0]["size"], nullptr);
    auto page = call_command("plugin_html", {{"id", "bridge"}});
    EXPECT_EQ(page.value, "<b>x</b>");
    // A path-like id is refused through the bridge with the same text `read_plugin_page` gives.
    EXPECT_EQ(call_command("plugin_html", {{"id", "a/b"}}).error, kPluginIdInvalid);
    // A missing argument fails in argument parsing, with the bridge's own message naming the
    // command and key.
    EXPECT_EQ(call_command("plugin_install", {{"manifest", good_manifest()}}).error,
              "invalid args `html` for command `plugin_install`: command plugin_install missing required key html");
    set_app_data_dir(before);
}

// plugin_page against the real preview server: the page read, the head put
// before it and served; an unreadable page answers why, as plugin_html
// fails; a page the server refuses fails the call.
TEST(PluginCommands, PageIsReadAndHandedToThePreviewServerInOneCall) {
    // `plugin_page_commands` takes the function that hands finished HTML to the preview server,
    // here a real `SandboxService`, and returns a command table.
    ScratchDir scratch;
    const fs::path before = app_data_dir();
    set_app_data_dir(scratch.path());
    using testing::call_command;
    ASSERT_TRUE(call_command("plugin_install", {{"manifest", good_manifest("page")}, {"html", "<b>x</b>"}}).ok);
    SandboxService sandbox{"venno://island"};
    const auto table = plugin_page_commands([&](std::string_view html) { return sandbox.put(html, "plugin"); });
    const std::string head = "<!doctype html><style>b{color:red}</style>";

    auto answer = call_command(table, "plugin_page", {{"id", "page"}, {"head", head}});
    ASSERT_TRUE(answer.ok) << answer.error;
    // A served page answers with an object holding exactly one key, `address`.
    ASSERT_EQ(answer.value.size(), 1u) << answer.value.dump();
    // The served body is the head followed by the stored page, sent with the plugin
    // content-security policy header.
    auto served = http_client().send(HttpRequest::get(answer.value["address"].get<std::string>()));
    ASSERT_TRUE(served) << served.error().message;
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body, head + "<b>x</b>");
    EXPECT_EQ(served->header("content-security-policy"), kPluginPolicy);

    place_plugin(scratch.path() / "plugins", "sinpagina", good_manifest("sinpagina"));
    fs::remove(scratch.path() / "plugins" / "sinpagina" / "index.html");
    // Each unreadable case returns success with `{"error": ...}`, holding the same text with which
    // `plugin_html` fails. This covers an unknown id, an invalid id and a plugin with its page
    // removed.
    for (std::string id : {"nada", "a/b", "sinpagina"}) {
        auto unreadable = call_command(table, "plugin_page", {{"id", id}, {"head", head}});
        ASSERT_TRUE(unreadable.ok) << id << ": " << unreadable.error;
        const auto read = call_command("plugin_html", {{"id", id}});
        ASSERT_FALSE(read.ok) << id;
        EXPECT_EQ(unreadable.value, json({{"error", read.error}})) << id;
    }

    // The head alone is `kSandboxMaxPageBytes` bytes, so head plus the 8-byte page goes over the
    // server's limit. That refusal fails the whole call instead of producing an `error` object.
    auto refused =
        call_command(table, "plugin_page", {{"id", "page"}, {"head", std::string(kSandboxMaxPageBytes, ' ')}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, kSandboxTooLarge);
    EXPECT_EQ(call_command(table, "plugin_page", {{"id", "page"}}).error,
              "invalid args `head` for command `plugin_page`: command plugin_page missing required key head");
    set_app_data_dir(before);
}

}  // namespace
}  // namespace venno
