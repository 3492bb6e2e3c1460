/*
 * Turns a vault root and a note id into checked paths, and turns a note's text into the links,
 * tags and excerpt of its NoteInfo record, which notes_json_text and to_json render as JSON.
 * note_info runs the three text passes; each works on raw UTF-8 bytes and keeps the order of first
 * appearance. note_tags and note_excerpt walk lines through for_each_line, whose callback stops
 * the walk by returning false. vault_note_path's pieces are the names the OS layer later opens or
 * checks one at a time. The tables at the end are constant data handed out as spans.
 */
#include "modules/memory/vault.h"

// The portable part of the vault: the two path rules, what a note's text
// yields (links, tags, excerpt) and the files of a new vault.
#include <algorithm>
#include <array>

#include "kernel/ascii.h"
#include "kernel/unicode.h"

namespace venno {
namespace {

// Both slash kinds split an id, so "a\b.md" and "a/b.md" name the same note.
bool is_separator(char c) { return c == '/' || c == '\\'; }

// Calls fn with each piece between line feeds.
template <class F>
void for_each_line(std::string_view text, F&& fn) {
    std::size_t start = 0;
    for (;;) {
        auto end = text.find('\n', start);
        // The last piece is passed even when empty, so "a\n" yields "a" and then ""; its return
        // value is ignored, so only an earlier piece can stop the walk.
        if (end == std::string_view::npos) {
            fn(text.substr(start));
            return;
        }
        if (!fn(text.substr(start, end - start))) return;
        start = end + 1;
    }
}

// length reports the bytes of the character at i so the caller can step over a multibyte letter;
// non-ASCII characters count when is_alphanumeric accepts the decoded character.
bool is_tag_char(std::string_view text, std::size_t i, std::size_t& length) {
    auto c = static_cast<unsigned char>(text[i]);
    length = 1;
    if (c < 0x80) return is_ascii_alnum(c) || c == '-' || c == '_' || c == '/';
    return is_alphanumeric(utf8_char_at(text, i, length));
}

void add_tags_of_line(std::string_view line, std::vector<std::string>& tags) {
    std::size_t i = 0;
    while ((i = line.find('#', i)) != std::string_view::npos) {
        // A '#' opens a tag only at the line start or after white space, so "a#b" gives nothing,
        // and "##x" gives nothing either, since the second '#' follows a '#'.
        bool starts = i == 0 || std::string_view(" \t\n\f\r").find(line[i - 1]) != std::string_view::npos;
        std::size_t end = i + 1;
        if (starts) {
            std::size_t length = 0;
            while (end < line.size() && is_tag_char(line, end, length)) end += length;
            auto tag = line.substr(i + 1, end - i - 1);
            // A bare '#' or a tag of digits only, like "#123", is skipped; duplicates are compared
            // byte for byte.
            bool only_digits =
                std::ranges::all_of(tag, [](char c) { return is_ascii_digit(static_cast<unsigned char>(c)); });
            if (!tag.empty() && !only_digits && std::ranges::find(tags, tag) == tags.end()) tags.emplace_back(tag);
        }
        // A run holds no '#', so the next one can only come after it.
        i = starts ? end : i + 1;
    }
}

// Adjacent raw literals join into one constant text, which the graph.json entry below reuses.
constexpr std::string_view kGraphJson =
    R"({"showTags":true,"showAttachments":false,"showOrphans":true,"colorGroups":[)"
    R"({"query":"path:\"Memoria IA\"","color":{"a":1,"rgb":10980346}},)"
    R"({"query":"path:\"Venno Island\"","color":{"a":1,"rgb":8176895}},)"
    R"({"query":"path:Diario","color":{"a":1,"rgb":3462041}}],)"
    R"("nodeSizeMultiplier":1.1,"lineSizeMultiplier":1,"centerStrength":0.5,"repelStrength":10,)"
    R"("linkStrength":1,"linkDistance":250})";

// vault_init writes these first, then makes kFolders, then writes the starter notes; the
// daily-notes and templates settings name folders that kFolders creates.
constexpr VaultFile kConfigFiles[] = {
    {".obsidian/app.json",
     R"({"newFileLocation":"folder","newFileFolderPath":"Memoria IA","attachmentFolderPath":"Adjuntos",)"
     R"("alwaysUpdateLinks":true})"},
    {".obsidian/appearance.json", R"({"theme":"obsidian","accentColor":"#a78bfa","baseFontSize":16})"},
    {".obsidian/core-plugins.json",
     R"(["file-explorer","global-search","switcher","graph","backlink","outgoing-link","tag-pane",)"
     R"("page-preview","daily-notes","templates","note-composer","command-palette","editor-status",)"
     R"("bookmarks","outline","word-count","file-recovery"])"},
    {".obsidian/graph.json", kGraphJson},
    {".obsidian/daily-notes.json", R"({"folder":"Diario","format":"YYYY-MM-DD","template":"Plantillas/Diario"})"},
    {".obsidian/templates.json", R"({"folder":"Plantillas"})"},
};

// The daily template sits where daily-notes.json points, at "Plantillas/Diario" plus ".md".
constexpr VaultFile kStarterNotes[] = {
    {"Plantillas/Diario.md", "# {{date}}\n\n## Hoy\n- \n\n## Notas\n"},
    {"Memoria IA/Memoria IA.md",
     "# Memoria IA\n\nÍndice de lo que Venno AI recuerda. Cada recuerdo es una nota de esta carpeta enlazada con "
     "[[enlaces]].\n\n#memoria\n"},
};

constexpr std::string_view kFolders[] = {"Memoria IA", "Diario", "Adjuntos", "Plantillas"};

// One text of the answer; one that is not valid UTF-8 is written as dump's
// replace handler writes it.
void append_text(std::string& out, std::string_view text) {
    // Valid text goes through the direct escaper; only invalid bytes pay for building a json
    // value, and the result matches what dump with replace gives.
    if (is_valid_utf8(text)) return append_json_string(out, text);
    out += ordered_json(std::string(text)).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void append_texts(std::string& out, const std::vector<std::string>& texts) {
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ',';
        append_text(out, texts[i]);
    }
    out += ']';
}

}  // namespace

std::string notes_json_text(std::span<const NoteInfo> notes) {
    std::string out;
    std::size_t size = 2;
    for (const auto& note : notes) {
        // The keys, numbers and quotes take under 120 bytes; escapes are rare.
        size += 120 + note.id.size() + note.title.size() + note.folder.size() + note.excerpt.size();
        for (const auto& link : note.links) size += link.size() + 3;
        for (const auto& tag : note.tags) size += tag.size() + 3;
    }
    // The size is only an estimate: too small, it costs a regrowth, and the text comes out the
    // same.
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const NoteInfo& note = notes[i];
        // Keys follow to_json's order, so this text stays equal to what dump of those objects
        // would give.
        out += i > 0 ? R"(,{"id":)" : R"({"id":)";
        append_text(out, note.id);
        out += R"(,"title":)";
        append_text(out, note.title);
        out += R"(,"folder":)";
        append_text(out, note.folder);
        out += R"(,"links":)";
        append_texts(out, note.links);
        out += R"(,"tags":)";
        append_texts(out, note.tags);
        out += R"(,"size":)";
        out += std::to_string(note.size);
        out += R"(,"mtime":)";
        out += std::to_string(note.mtime);
        out += R"(,"excerpt":)";
        append_text(out, note.excerpt);
        out += '}';
    }
    out += ']';
    return out;
}

ordered_json to_json(const NoteInfo& note) {
    ordered_json out;
    out["id"] = note.id;
    out["title"] = note.title;
    out["folder"] = note.folder;
    out["links"] = note.links;
    out["tags"] = note.tags;
    out["size"] = note.size;
    out["mtime"] = note.mtime;
    out["excerpt"] = note.excerpt;
    return out;
}

Result<std::filesystem::path> vault_root_check(std::string_view root) {
    auto trimmed = trim_unicode(root);
    // A NUL would cut the path short at the system call.
    if (!trimmed.starts_with('/') || trimmed.find('\0') != std::string_view::npos)
        return fail(std::string(kRootNotComplete));
    return std::filesystem::path(std::string(trimmed));
}

Result<NotePath> vault_note_path(const std::filesystem::path& root, std::string_view id) {
    if (id.find('\0') != std::string_view::npos) return fail(std::string(kBadNotePath));
    if (!id.empty() && is_separator(id.front())) return fail(std::string(kBadNotePath));
    std::vector<std::string_view> all;
    std::size_t start = 0;
    // Splitting at every separator keeps empty pieces: "a//b.md" gives "a", "", "b.md", and ""
    // gives one empty piece, so all is never empty.
    for (std::size_t i = 0; i <= id.size(); ++i) {
        if (i == id.size() || is_separator(id[i])) {
            all.push_back(id.substr(start, i - start));
            start = i + 1;
        }
    }
    // "C:x.md" and "C:\x.md" name a drive: never a place inside the vault.
    const auto first = all.front();
    if (first.size() >= 2 && is_ascii_alpha(static_cast<unsigned char>(first[0])) && first[1] == ':')
        return fail(std::string(kBadNotePath));
    // A leading "." is refused here as a bad path; a "." piece further in fails later as a hidden
    // name.
    if (first == ".") return fail(std::string(kBadNotePath));
    if (std::ranges::find(all, std::string_view("..")) != all.end()) return fail(std::string(kBadNotePath));

    // Checked on the whole id, so "a/.md" passes here and then fails as a hidden name.
    if (!has_md_ending(id)) return fail(std::string(kOnlyMarkdown));

    NotePath note;
    std::string relative;
    for (auto piece : all) {
        // Empty pieces from doubled separators drop out, so "a//b.md" becomes "a/b.md".
        if (piece.empty()) continue;
        if (piece.front() == '.') return fail(std::string(kHiddenFolder));
        if (!relative.empty()) relative += '/';
        relative += piece;
        note.pieces.emplace_back(piece);
    }
    note.full = root / relative;
    return note;
}

std::vector<std::string> note_links(std::string_view text) {
    std::vector<std::string> links;
    std::size_t pos = 0;
    for (;;) {
        auto open = text.find("[[", pos);
        if (open == std::string_view::npos) break;
        // Each "[[" pairs with the next "]]"; an unclosed "[[" ends the search.
        auto close = text.find("]]", open + 2);
        if (close == std::string_view::npos) break;
        auto inner = text.substr(open + 2, close - open - 2);
        pos = close + 2;
        // A pair spanning a line break is skipped, but the search resumes after its "]]".
        if (inner.empty() || inner.find('\n') != std::string_view::npos) continue;
        // The target is what comes before the first '|' or '#', trimmed: "[[ Idea#Part|x ]]" gives
        // "Idea".
        auto target = trim_unicode(inner.substr(0, inner.find_first_of("|#")));
        if (target.empty()) continue;
        // ASCII case is ignored, so "Idea" then "idea" keep only the first spelling.
        if (std::ranges::any_of(links, [&](const std::string& l) { return iequals_ascii(l, target); })) continue;
        links.emplace_back(target);
    }
    return links;
}

std::vector<std::string> note_tags(std::string_view text) {
    std::vector<std::string> tags;
    bool in_fence = false;
    for_each_line(text, [&](std::string_view line) {
        auto lead = trim_unicode_start(line);
        // Any line that starts with ``` after leading space toggles the fence, so an unclosed
        // fence hides tags to the end of the text.
        if (lead.starts_with("```")) {
            in_fence = !in_fence;
            return true;
        }
        if (in_fence) return true;
        // A heading is '#' followed by a space or another '#', so "# Title" is left out while
        // "#tag" at a line start counts.
        bool heading = lead.size() >= 2 && lead[0] == '#' && (lead[1] == ' ' || lead[1] == '#');
        if (!heading) add_tags_of_line(line, tags);
        return true;
    });
    return tags;
}

std::string note_excerpt(std::string_view text) {
    std::string_view body = text;
    // A leading "---" block is dropped up to the next "---", searched from byte 3; with no second
    // "---" the whole text is the body.
    if (text.starts_with("---")) {
        auto second = text.find("---", 3);
        if (second != std::string_view::npos) body = text.substr(second + 3);
    }
    std::string out;
    std::size_t chars = 0;
    for_each_line(body, [&](std::string_view line) {
        auto kept = trim_unicode(line);
        // Blank lines and lines starting with '#', headings and tag lines alike, are left out.
        if (kept.empty() || kept.front() == '#') return true;
        if (!out.empty()) {
            out += ' ';
            ++chars;
        }
        out += kept;
        chars += utf8_length(kept);
        // chars counts the joining blanks too; the last line may overshoot, and utf8_prefix cuts
        // the text back to kExcerptChars characters.
        return chars < kExcerptChars;
    });
    return std::string(utf8_prefix(out, kExcerptChars));
}

NoteInfo note_info(std::string id, std::uint64_t size, std::uint64_t mtime, std::string_view text) {
    NoteInfo note;
    auto slash = id.rfind('/');
    std::string_view name = slash == std::string::npos ? std::string_view(id) : std::string_view(id).substr(slash + 1);
    // Drops the last three bytes, the ".md" the scan requires of every note; a name under three
    // bytes gives an empty title.
    note.title = std::string(name.substr(0, name.size() >= 3 ? name.size() - 3 : 0));
    note.folder = slash == std::string::npos ? std::string() : id.substr(0, slash);
    note.links = note_links(text);
    note.tags = note_tags(text);
    note.excerpt = note_excerpt(text);
    note.size = size;
    note.mtime = mtime;
    // Moved only after title and folder are copied out, since name views id's bytes.
    note.id = std::move(id);
    return note;
}

bool has_md_ending(std::string_view name) {
    return name.size() >= 3 && iequals_ascii(name.substr(name.size() - 3), ".md");
}

// Counter 2 on "Idea.md" gives "Idea (2).md"; the last three bytes of the name are replaced
// whatever they are.
std::string trash_name(std::string_view name, int counter) {
    if (counter == 0) return std::string(name);
    return std::string(name.substr(0, name.size() - 3)) + " (" + std::to_string(counter) + ").md";
}

// Spans over the static tables: nothing is copied and they stay valid for the whole program.
std::span<const VaultFile> vault_config_files() { return kConfigFiles; }
std::span<const VaultFile> vault_starter_notes() { return kStarterNotes; }
std::span<const std::string_view> vault_folders() { return kFolders; }

}  // namespace venno
