#include "modules/memory/vault.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <thread>
#include <map>
#include <set>
#include <string>

#include "kernel/paths.h"
#include "support/call.h"
#include "support/scratch.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    write_file(path, bytes);
}

json args(const ScratchDir& vault, std::string id) {
    return json{{"root", vault.path().string()}, {"id", std::move(id)}};
}

// ---- path rules -----------------------------------------------------------------

TEST(VaultRules, RootIsTrimmedAndMustBeComplete) {
    EXPECT_EQ(vault_root_check(" /v \u3000").value(), fs::path("/v"));
    const std::string_view bads[] = {
        "Vault", "C:\\Vault", "C:Vault", "\\Notas", "", "  ", std::string_view("/v\0x", 4)};
    for (auto bad : bads) {
        auto r = vault_root_check(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), kRootNotComplete) << bad;
    }
}

TEST(VaultRules, NoteIdsBreakTheirFirstRule) {
    struct Case {
        std::string_view id;
        std::string_view error;  // empty: accepted
        std::string_view full = "";
    };
    const Case cases[] = {
        {"../x.md", kBadNotePath},       {"/x.md", kBadNotePath},
        {"\\x.md", kBadNotePath},        {"C:\\x.md", kBadNotePath},
        {"C:x.md", kBadNotePath},        {"./x.md", kBadNotePath},
        {"a/../../x.md", kBadNotePath},  {std::string_view("a\0/x.md", 7), kBadNotePath},
        {"nota.txt", kOnlyMarkdown},     {"", kOnlyMarkdown},
        {"a.md/", kOnlyMarkdown},        {".obsidian/app.md", kHiddenFolder},
        {".trash/x.md", kHiddenFolder},  {"a/.b/c.md", kHiddenFolder},
        {"a/./b.md", kHiddenFolder},     {".oculta.md", kHiddenFolder},
        {"NOTA.MD", "", "/v/NOTA.MD"},   {"a//b.md", "", "/v/a/b.md"},
        {"a\\b.md", "", "/v/a/b.md"},    {"Proyectos/2024/Plan.md", "", "/v/Proyectos/2024/Plan.md"},
        {"b/C:x.md", "", "/v/b/C:x.md"},
    };
    for (const auto& c : cases) {
        auto r = vault_note_path("/v", c.id);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.id << ": " << r.error();
            EXPECT_EQ(r->full, fs::path(c.full)) << c.id;
        } else {
            ASSERT_FALSE(r) << c.id;
            EXPECT_EQ(r.error(), c.error) << c.id;
        }
    }
}

// ---- what a note's text yields ------------------------------------------------------

TEST(NoteText, Links) {
    EXPECT_EQ(note_links("[[Plan|el plan]] y [[plan#Fechas]]"), (std::vector<std::string>{"Plan"}));
    EXPECT_EQ(note_links("[[ ]] [[]]"), std::vector<std::string>{});
    EXPECT_EQ(note_links("[[a\nb]] [[c]] [[ d | x ]]"), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(note_links("[[abierto sin cierre [[x"), std::vector<std::string>{});
    EXPECT_EQ(note_links("---\nrel: [[Árbol]]\n---\n[[árbol]]"), (std::vector<std::string>{"Árbol", "árbol"}));
}

TEST(NoteText, Tags) {
    EXPECT_EQ(note_tags("#idea #Idea #2024 #año-nuevo/ideas x#no"),
              (std::vector<std::string>{"idea", "Idea", "año-nuevo/ideas"}));
    EXPECT_EQ(note_tags("# Título #x\n## Otro #y\n  # sangrado #z"), std::vector<std::string>{});
    EXPECT_EQ(note_tags("```\n#x\n```\n#fuera"), (std::vector<std::string>{"fuera"}));
    EXPECT_EQ(note_tags("#a#b\n#\n#c,d\t#٣\r\n"), (std::vector<std::string>{"a", "c", "٣"}));
}

TEST(NoteText, Excerpt) {
    EXPECT_EQ(note_excerpt("---\ntags: [a]\n---\n\n# Título\nPrimera línea.\n#memoria\nSegunda."),
              "Primera línea. Segunda.");
    EXPECT_EQ(note_excerpt("--- sin cierre\nTexto"), "--- sin cierre Texto");
    std::string long_line(300, 'x');
    EXPECT_EQ(note_excerpt("ñ" + long_line), "ñ" + long_line.substr(0, 219));
}

// ---- scanning -----------------------------------------------------------------------

TEST(MemoryScan, ListsNotesWithTheirRecords) {
    ScratchDir vault;
    put(vault / "Ideas.MD", "#idea\nUna [[Plan]].");
    put(vault / "Proyectos/2024/Plan.md", "Plan");
    put(vault / ".obsidian/app.md", "oculta");
    put(vault / "Proyectos/.borrador.md", "oculta");
    put(vault / "nota.txt", "no");
    put(vault / "mala.md", "a\xff");
    fs::create_symlink(vault.path() / "Proyectos", vault / "enlace");
    struct timespec old[2] = {{0, UTIME_OMIT}, {-86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (vault / "Proyectos/2024/Plan.md").c_str(), old, 0), 0);

    auto answer = call_command("memory_scan", json{{"root", "  " + vault.path().string() + " "}});
    ASSERT_TRUE(answer.ok) << answer.error;
    ASSERT_EQ(answer.value.size(), 3u) << answer.value.dump();
    std::map<std::string, json> by_id;
    for (const auto& note : answer.value) by_id[note.at("id")] = note;

    const auto& ideas = by_id.at("Ideas.MD");
    EXPECT_EQ(ideas.at("title"), "Ideas");
    EXPECT_EQ(ideas.at("folder"), "");
    EXPECT_EQ(ideas.at("links"), json::array({"Plan"}));
    EXPECT_EQ(ideas.at("tags"), json::array({"idea"}));
    EXPECT_EQ(ideas.at("excerpt"), "Una [[Plan]].");
    EXPECT_EQ(ideas.at("size"), std::string("#idea\nUna [[Plan]].").size());
    EXPECT_GT(ideas.at("mtime").get<std::uint64_t>(), 1'600'000'000'000u);

    const auto& plan = by_id.at("Proyectos/2024/Plan.md");
    EXPECT_EQ(plan.at("folder"), "Proyectos/2024");
    EXPECT_EQ(plan.at("mtime"), 0);

    const auto& bad = by_id.at("mala.md");
    EXPECT_EQ(bad.at("size"), 2);
    EXPECT_EQ(bad.at("excerpt"), "");

    // The keys come in their documented order.
    EXPECT_EQ(ordered_json(to_json(note_info("a.md", 1, 2, "x"))).dump(),
              R"({"id":"a.md","title":"a","folder":"","links":[],"tags":[],"size":1,"mtime":2,"excerpt":"x"})");
}

// The scan's answer is written straight into one text: it is byte for byte
// what dump gives for the same notes, escapes and replaced bytes included.
TEST(MemoryScan, TheAnswerTextIsTheDumpOfTheNotes) {
    const std::vector<NoteInfo> cases[] = {
        {},
        {note_info("a.md", 1, 2, "x")},
        {note_info("Carpeta/Nota \"ñ\" \\ 🎵.md", 0, 0, "# T\n[[Otra]] [[B|alias]] #tag #año\nfin\t\x01\x1f\x7f"),
         NoteInfo{"raro\xff.md",
                  "raro\xff",
                  "",
                  {"mal\xc3", "bien"},
                  {"t\xe2\x82"},
                  std::numeric_limits<std::uint64_t>::max(),
                  1,
                  "a\xff\xfe"
                  "b"},
         NoteInfo{"c.md", "c", "", {}, {}, 7, 8, "\b\f\n\r\"\\/"}},
    };
    for (const auto& notes : cases) {
        ordered_json list = ordered_json::array();
        for (const auto& note : notes) list.push_back(to_json(note));
        EXPECT_EQ(notes_json_text(notes), list.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
    }
}

TEST(MemoryScan, LimitsOfDepthSizeAndCount) {
    ScratchDir vault;
    fs::path d12 = vault.path(), d13 = vault / "otra";
    for (int i = 0; i < 12; ++i) d12 /= "n" + std::to_string(i);
    for (int i = 0; i < 12; ++i) d13 /= "n" + std::to_string(i);
    put(d12 / "doce.md", "");
    put(d13 / "trece.md", "");
    put(vault / "grande.md", std::string(kMaxNoteBytes, 'a'));
    put(vault / "enorme.md", std::string(kMaxNoteBytes + 1, 'a'));
    ASSERT_EQ(mkfifo((vault / "T.md").c_str(), 0600), 0);

    auto answer = call_command("memory_scan", json{{"root", vault.path().string()}});
    ASSERT_TRUE(answer.ok) << answer.error;
    std::set<std::string> titles;
    for (const auto& note : answer.value) titles.insert(note.at("title"));
    EXPECT_EQ(titles, (std::set<std::string>{"doce", "grande", "T"}));
    for (const auto& note : answer.value) {
        if (note.at("title") == "T") {
            EXPECT_EQ(note.at("excerpt"), "");
        }
    }

    ScratchDir many;
    for (int f = 0; f < 25; ++f)
        for (int n = 0; n < 100; ++n) put(many / ("c" + std::to_string(f)) / ("n" + std::to_string(n) + ".md"), "x");
    auto full = call_command("memory_scan", json{{"root", many.path().string()}});
    ASSERT_TRUE(full.ok) << full.error;
    EXPECT_EQ(full.value.size(), kMaxScanNotes);
}

TEST(MemoryScan, RootMustBeAnExistingFolder) {
    ScratchDir dir;
    put(dir / "file", "x");
    for (auto root : {(dir / "falta").string(), (dir / "file").string()}) {
        auto answer = call_command("memory_scan", json{{"root", " " + root}});
        EXPECT_EQ(answer.error, "No existe la carpeta " + root);
    }
    EXPECT_EQ(call_command("memory_scan", json{{"root", "Vault"}}).error, kRootNotComplete);
    EXPECT_EQ(
        call_command("memory_scan", json::object()).error.rfind("invalid args `root` for command `memory_scan`", 0),
        0u);
}

// ---- reading, writing, deleting ------------------------------------------------------

TEST(MemoryNotes, ReadAnswersTextOrWhyNot) {
    ScratchDir vault;
    put(vault / "max.md", std::string(kMaxNoteBytes, 'a'));
    put(vault / "over.md", std::string(kMaxNoteBytes + 1, 'a'));
    put(vault / "bad.md", "\xC3(");
    ASSERT_EQ(mkfifo((vault / "T.md").c_str(), 0600), 0);

    auto max = call_command("memory_read", args(vault, "max.md"));
    ASSERT_TRUE(max.ok) << max.error;
    EXPECT_EQ(max.value.get<std::string>().size(), kMaxNoteBytes);
    EXPECT_EQ(call_command("memory_read", args(vault, "over.md")).error, kNoteTooLarge);
    EXPECT_EQ(call_command("memory_read", args(vault, "bad.md")).error, kInvalidUtf8);
    EXPECT_EQ(call_command("memory_read", args(vault, "T.md")).error, kNotRegularNote);
    EXPECT_EQ(call_command("memory_read", args(vault, "falta.md")).error, "No such file or directory (os error 2)");
    EXPECT_EQ(call_command("memory_read", args(vault, "../x.md")).error, kBadNotePath);
}

TEST(MemoryNotes, LinksNeverLeadOutOfTheVault) {
    ScratchDir vault, outside;
    put(outside / "x.md", "fuera");
    put(outside / "y.md", "fuera");
    fs::create_symlink(outside.path(), vault / "lnk");
    fs::create_symlink(outside / "y.md", vault / "y.md");

    for (const char* command : {"memory_read", "memory_write", "memory_delete", "obsidian_open"}) {
        json a = args(vault, "lnk/x.md");
        a["content"] = "nuevo";
        EXPECT_EQ(call_command(command, a).error, kBadNotePath) << command;
    }
    json a = args(vault, "y.md");
    a["content"] = "nuevo";
    EXPECT_EQ(call_command("memory_write", a).error, kBadNotePath);
    EXPECT_EQ(call_command("memory_delete", args(vault, "y.md")).error, kBadNotePath);
    EXPECT_EQ(read_file(outside / "x.md"), "fuera");
    EXPECT_EQ(read_file(outside / "y.md"), "fuera");
    EXPECT_TRUE(fs::is_symlink(vault / "y.md"));
}

// Scanning and reading never go through a link below the root, to a note or
// a folder: what lies outside the vault never reaches the notes panel or the
// chat's memory. The root itself may be a link the user chose.
TEST(MemoryNotes, ScanAndReadStayInsideTheVault) {
    ScratchDir dir, outside;
    put(outside / "secreto.md", "secreto de fuera");
    put(outside / "carpeta/x.md", "secreto de fuera");
    const fs::path vault = dir / "vault";
    put(vault / "nota.md", "nota de dentro");
    put(vault / "sub/otra.md", "otra de dentro");
    fs::create_symlink(outside / "secreto.md", vault / "enlace.md");
    fs::create_symlink(outside / "secreto.md", vault / "sub/enlace.md");
    fs::create_directory_symlink(outside / "carpeta", vault / "carpeta");
    fs::create_directory_symlink(outside / "carpeta", vault / "carpeta.md");
    fs::create_directory_symlink(vault, dir / "elegido");

    for (const fs::path& root : {vault, dir / "elegido"}) {
        auto scan = call_command("memory_scan", json{{"root", root.string()}});
        ASSERT_TRUE(scan.ok) << scan.error;
        std::set<std::string> ids;
        for (const auto& note : scan.value) ids.insert(note.at("id"));
        EXPECT_EQ(ids, (std::set<std::string>{"nota.md", "sub/otra.md"})) << root;
        EXPECT_EQ(scan.value.dump().find("secreto"), std::string::npos) << root;

        auto read = [&](const std::string& id) {
            return call_command("memory_read", {{"root", root.string()}, {"id", id}});
        };
        EXPECT_EQ(read("nota.md").value, "nota de dentro") << root;
        EXPECT_EQ(read("sub/otra.md").value, "otra de dentro") << root;
        for (const char* id : {"enlace.md", "sub/enlace.md", "carpeta/x.md", "carpeta.md"}) {
            auto refused = read(id);
            EXPECT_EQ(refused.error, kBadNotePath) << root << " " << id;
            EXPECT_EQ(refused.value, nullptr) << root << " " << id;
        }
    }
}

TEST(MemoryNotes, WriteCreatesFoldersAndReplacesWhole) {
    ScratchDir dir;
    const fs::path root = dir / "nuevo vault";
    json a{{"root", root.string()}, {"id", "Proyectos\\Nuevo/Plan.md"}, {"content", "uno"}};
    auto answer = call_command("memory_write", a);
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, "Proyectos/Nuevo/Plan.md");
    EXPECT_EQ(read_file(root / "Proyectos/Nuevo/Plan.md"), "uno");

    // A replaced note keeps its permission bits, whatever the umask allows.
    ASSERT_EQ(::chmod((root / "Proyectos/Nuevo/Plan.md").c_str(), 0664), 0);
    a["content"] = "dos";
    ASSERT_TRUE(call_command("memory_write", a).ok);
    EXPECT_EQ(read_file(root / "Proyectos/Nuevo/Plan.md"), "dos");
    struct stat st {};
    ASSERT_EQ(::stat((root / "Proyectos/Nuevo/Plan.md").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

TEST(MemoryNotes, FailedWritesLeaveTheNoteAlone) {
    ScratchDir vault;
    put(vault / "Idea.md", "antes");
    json over{{"root", "relativa"}, {"id", "x.txt"}, {"content", std::string(kMaxNoteBytes + 1, 'a')}};
    EXPECT_EQ(call_command("memory_write", over).error, kWriteTooLarge);

    // The temporary sibling cannot be made: the write fails, the note stays whole.
    fs::create_directory(vault / "Idea.md.tmp");
    json a = args(vault, "Idea.md");
    a["content"] = "después";
    auto answer = call_command("memory_write", a);
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.error.find("(os error"), std::string::npos) << answer.error;
    EXPECT_EQ(read_file(vault / "Idea.md"), "antes");

    ASSERT_EQ(mkfifo((vault / "T.md").c_str(), 0600), 0);
    a["id"] = "T.md";
    EXPECT_EQ(call_command("memory_write", a).error, kNotRegularNote);
}

// The assistant and the panel can save one note at the same moment: each
// save lands whole, and none fails.
TEST(MemoryNotes, WritesOfOneNoteAtOnceNeverMix) {
    NotesVault notes;
    ScratchDir vault;
    const std::string root = vault.path().string();
    const std::string long_text(100'000, 'L'), short_text = "corto";
    std::atomic<int> failed{0};
    auto writer = [&](const std::string& text) {
        for (int i = 0; i < 150; ++i)
            if (!notes.write(root, "Idea.md", text)) ++failed;
    };
    std::thread a(writer, long_text), b(writer, short_text);
    for (int i = 0; i < 150; ++i) {
        auto now = read_file(vault / "Idea.md");
        EXPECT_TRUE(now.empty() || now == long_text || now == short_text) << now.size() << " bytes";
    }
    a.join();
    b.join();
    EXPECT_EQ(failed.load(), 0);
    const auto last = read_file(vault / "Idea.md");
    EXPECT_TRUE(last == long_text || last == short_text) << last.size() << " bytes";
}

TEST(MemoryNotes, DeleteMovesIntoTheTrashUnderAFreeName) {
    ScratchDir vault;
    put(vault / "Notas/Idea.md", "nueva");
    put(vault / ".trash/Idea.md", "vieja");
    put(vault / ".trash/Idea (1).md", "vieja 1");
    auto answer = call_command("memory_delete", args(vault, "Notas/Idea.md"));
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, json(nullptr));
    EXPECT_EQ(read_file(vault / ".trash/Idea (2).md"), "nueva");
    EXPECT_EQ(read_file(vault / ".trash/Idea.md"), "vieja");
    EXPECT_FALSE(fs::exists(vault / "Notas/Idea.md"));

    put(vault / "Otra.MD", "x");
    put(vault / ".trash/Otra.MD", "y");
    ASSERT_TRUE(call_command("memory_delete", args(vault, "Otra.MD")).ok);
    EXPECT_EQ(read_file(vault / ".trash/Otra (1).md"), "x");

    ScratchDir empty;
    EXPECT_EQ(call_command("memory_delete", args(empty, "falta.md")).error, "No such file or directory (os error 2)");
    EXPECT_TRUE(fs::is_directory(empty / ".trash"));
}

// ---- a new vault ------------------------------------------------------------------

TEST(VaultInit, WritesWhatIsMissingAndNothingElse) {
    ScratchDir dir;
    const fs::path root = dir / "v";
    json a{{"root", root.string()}};
    auto first = call_command("vault_init", a);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.value, 8);
    for (auto folder : {"Memoria IA", "Diario", "Adjuntos", "Plantillas", ".obsidian"})
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    EXPECT_EQ(read_file(root / "Plantillas/Diario.md").size(), 32u);
    EXPECT_EQ(read_file(root / "Memoria IA/Memoria IA.md").size(), 129u);
    EXPECT_EQ(json::parse(read_file(root / ".obsidian/graph.json"))["colorGroups"][0]["query"], "path:\"Memoria IA\"");
    for (const auto& file : vault_config_files()) EXPECT_TRUE(json::accept(file.bytes)) << file.path;

    put(root / "Memoria IA/Memoria IA.md", "editada");
    EXPECT_EQ(call_command("vault_init", a).value, 0);
    EXPECT_EQ(read_file(root / "Memoria IA/Memoria IA.md"), "editada");

    ScratchDir other;
    put(other / ".obsidian/app.json", "{}");
    EXPECT_EQ(call_command("vault_init", json{{"root", other.path().string()}}).value, 7);
    EXPECT_EQ(read_file(other / ".obsidian/app.json"), "{}");

    put(dir / "archivo", "x");
    auto blocked = call_command("vault_init", json{{"root", (dir / "archivo").string()}});
    EXPECT_FALSE(blocked.ok);
    EXPECT_NE(blocked.error.find("(os error"), std::string::npos) << blocked.error;
}

TEST(VaultDefault, IsTheDataFolderVault) {
    auto answer = call_command("vault_default");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, (app_data_dir() / "Vault").string());
}

}  // namespace
}  // namespace venno
