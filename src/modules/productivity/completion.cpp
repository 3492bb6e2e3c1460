/*
 * Builds completion proposals for a partly typed terminal line. complete splits off the token
 * being typed. For a PowerShell "-" token it offers only that command's parameters. Otherwise it
 * gathers history, command names and PATH programs when a first word is typed, and it always adds
 * matching folder entries. load_command_lists fills the cached command-name and PATH lists once;
 * complete only reads them, so until they are loaded those sources are empty. parameters_of caches
 * each command's parameters under its lower-cased name. Helper programs run through run_process
 * with a ten-second limit.
 */
#include "modules/productivity/completion.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "kernel/guarded.h"
#include "kernel/process.h"
#include "kernel/unicode.h"

namespace venno {

const std::vector<std::string> kShellBuiltins = {
    "alias", "bg",     "break", "cd",   "command",  "continue", "echo",    "eval",  "exec",
    "exit",  "export", "false", "fc",   "fg",       "getopts",  "hash",    "jobs",  "kill",
    "local", "printf", "pwd",   "read", "readonly", "return",   "set",     "shift", "test",
    "times", "trap",   "true",  "type", "ulimit",   "umask",    "unalias", "unset", "wait",
};

namespace {

// Caps on proposals. History, command and PATH matches count every matching name, duplicates
// included, toward their cap. Folder entries stop at 15 while a first word is typed and at 60
// otherwise, and 60 also caps the whole list. kParamCommandBytes is the longest command name whose
// parameters are asked for.
constexpr std::size_t kHistoryMatches = 4;
constexpr std::size_t kCommandMatches = 25;
constexpr std::size_t kPathMatches = 20;
constexpr std::size_t kFirstWordEntries = 15;
constexpr std::size_t kEntries = 60;
constexpr std::size_t kParamItems = 40;
constexpr std::size_t kParamCommandBytes = 60;
constexpr std::chrono::milliseconds kHelperLimit{10'000};

// By lower-cased name, a prefix before its extensions, ties kept in order.
void sort_names(std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    // Each name is moved into a pair beside its lower-cased key and moved back after sorting, so
    // the vector keeps its size and its order of equal keys.
    for (auto& name : names) keyed.emplace_back(unicode_lower(name), std::move(name));
    // Plain comparison of the keys puts a prefix first: "Git" and "git-lfs" give "git" <
    // "git-lfs".
    std::ranges::stable_sort(keyed, {}, &std::pair<std::string, std::string>::first);
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

// Splits on "\n" only. Each piece is trimmed and blanks are dropped, so "a\n\n b \nc" gives "a",
// "b", "c"; a last line without "\n" is kept.
std::vector<std::string> output_lines(std::string_view out) {
    std::vector<std::string> lines;
    while (!out.empty()) {
        const auto end = out.find('\n');
        const auto line = trim_unicode(out.substr(0, end));
        if (!line.empty()) lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        out.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string> helper_lines(std::vector<std::string> argv) {
    ProcessOptions options;
    options.argv = std::move(argv);
    options.limit = kHelperLimit;
    auto outcome = run_process(std::move(options));
    // When run_process gives no outcome, the caller gets no lines rather than an error.
    if (!outcome) return {};
    return output_lines(outcome->out);
}

void push_completion(std::vector<CompletionItem>& items, std::string_view prefix, std::string insertion,
                     std::string label, std::string_view kind) {
    // A name with a space is quoted in the inserted text but not in the label: prefix "cd " with
    // "My Folder/" gives the line cd "My Folder/".
    if (insertion.find(' ') != std::string::npos) insertion = "\"" + insertion + "\"";
    items.push_back({std::string(prefix) + insertion, std::move(label), std::string(kind)});
}

// ASCII letters, digits and "-" only; the command name must pass this before it is put inside the
// quotes of a PowerShell script.
bool only_name_characters(std::string_view word) {
    return std::ranges::all_of(word, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Skips leading ASCII whitespace and stops at the next; all-blank text gives an empty view.
std::string_view first_word(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start);
    return text.substr(0, text.find_first_of(" \t\r\n\v\f"));
}

// A name counts toward limit even when it is skipped as already seen. seen holds lower-cased text,
// so "Get-Item" and "get-item" are proposed once.
void add_names(std::vector<CompletionItem>& items, std::vector<std::string>& seen, std::string_view prefix,
               const std::vector<std::string>& names, std::string_view token, std::size_t limit,
               std::string_view kind) {
    std::size_t matched = 0;
    for (const auto& name : names) {
        if (matched == limit) break;
        const std::string lower = unicode_lower(name);
        if (!lower.starts_with(token)) continue;
        ++matched;
        if (std::ranges::find(seen, lower) != seen.end()) continue;
        seen.push_back(lower);
        push_completion(items, prefix, name, name, kind);
    }
}

// order records the listing position, because partial_sort is not stable and ties need a fixed
// order.
struct Entry {
    std::string name;
    std::string key;  // lower-cased name
    bool folder = false;
    std::size_t order = 0;
};

void add_folder_entries(std::vector<CompletionItem>& items, std::string_view prefix, std::string_view token,
                        bool first_word_typed, const std::string& working) {
    namespace fs = std::filesystem;
    // Example: token "src/ma" gives folder_part "src/" and name_part "ma", and lists working/src/.
    // Token "/et" lists "/" itself, and a token without "/" lists working.
    const auto slash = token.rfind('/');
    const std::string folder_part = slash == std::string_view::npos ? "" : std::string(token.substr(0, slash + 1));
    const std::string name_part = unicode_lower(slash == std::string_view::npos ? token : token.substr(slash + 1));
    fs::path listed = working;
    if (!folder_part.empty()) listed = folder_part.starts_with('/') ? fs::path(folder_part) : listed / folder_part;

    std::vector<Entry> entries;
    for (auto& listed_entry : list_folder(listed)) {
        std::string lower = unicode_lower(listed_entry.name);
        if (!lower.starts_with(name_part)) continue;
        // Dot-entries are hidden unless the typed name part itself starts with ".".
        if (listed_entry.name.starts_with('.') && !name_part.starts_with('.')) continue;
        const std::size_t order = entries.size();
        entries.push_back({std::move(listed_entry.name), std::move(lower), listed_entry.folder, order});
    }
    // Only the first few are shown: order just those, ties in listing order.
    const std::size_t take = std::min(entries.size(), first_word_typed ? kFirstWordEntries : kEntries);
    // Only the first take entries are put in order: folders first, then by lower-cased name, then
    // listing order.
    std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(take), entries.end(),
                      [](const Entry& a, const Entry& b) {
                          if (a.folder != b.folder) return a.folder;
                          if (a.key != b.key) return a.key < b.key;
                          return a.order < b.order;
                      });
    for (std::size_t i = 0; i < take; ++i) {
        const auto& e = entries[i];
        const std::string suffix = e.folder ? "/" : "";
        // The insertion keeps folder_part, so "src/ma" becomes "src/main.cpp". The label shows
        // only the entry's name, and folders end in "/".
        push_completion(items, prefix, folder_part + e.name + suffix, e.name + suffix, e.folder ? "dir" : "file");
    }
}

}  // namespace

json to_json(const CompletionItem& item) {
    return json{{"line", item.line}, {"label", item.label}, {"kind", item.kind}};
}

std::vector<std::string> run_powershell_lines(const std::string& script) {
    // Without pwsh on PATH no process is started at all.
    if (!find_on_path("pwsh")) return {};
    return helper_lines({"pwsh", "-NoProfile", "-NonInteractive", "-Command", script});
}

// Splits PATH at ":"; empty pieces, as in "/usr/bin::/bin", are skipped.
std::vector<std::string> path_executables(std::string_view path) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    while (true) {
        const auto colon = path.find(':');
        const auto dir = path.substr(0, colon);
        if (!dir.empty()) {
            std::error_code ec;
            for (fs::directory_iterator it(fs::path(std::string(dir)), ec), end; !ec && it != end; it.increment(ec)) {
                std::error_code type_ec;
                // Entries whose type cannot be read, and files that access() says cannot be
                // executed, are left out.
                if (!it->is_regular_file(type_ec)) continue;  // follows links, as exec does
                if (::access(it->path().c_str(), X_OK) != 0) continue;
                names.push_back(utf8_lossy(it->path().filename().string()));
            }
        }
        if (colon == std::string_view::npos) break;
        path.remove_prefix(colon + 1);
    }
    // After sorting, names equal but for ASCII case sit together. unique keeps the first of each
    // run, which is the one from the earliest PATH folder.
    sort_names(names);
    const auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
                   const auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
                   return low(x) == low(y);
               });
    };
    names.erase(std::unique(names.begin(), names.end(), same), names.end());
    return names;
}

std::vector<std::string> TerminalCompletion::parameters_of(std::string_view command) {
    const std::string key = unicode_lower(command);
    // The map is locked only for the lookup and for the store below, not while pwsh runs.
    if (auto cached = parameters_.with_locked([&](auto& m) -> std::optional<std::vector<std::string>> {
            if (auto it = m.find(key); it != m.end()) return it->second;
            return std::nullopt;
        }))
        return *cached;
    // The command holds only letters, digits and "-": safe inside the quotes.
    auto lines = run_powershell_lines("(Get-Command '" + std::string(command) +
                                      "' -ErrorAction SilentlyContinue).Parameters.Keys");
    // An empty answer is stored too, so a command with no parameters, or a system without pwsh, is
    // not asked again.
    parameters_.with_locked([&](auto& m) { m[key] = lines; });
    return lines;
}

void TerminalCompletion::load_command_lists() {
    // Each list is filled only while unset; an empty list counts as set and is not retried.
    if (!commands_.snapshot()) {
        // pwsh lists its cmdlets, functions and aliases; without it bash's
        // built-ins and keywords stand in.
        auto names = find_on_path("pwsh")
                         ? run_powershell_lines(
                               "Get-Command -CommandType Cmdlet,Function,Alias -ErrorAction SilentlyContinue | "
                               "ForEach-Object Name")
                         : helper_lines({"bash", "-c", "compgen -b -k"});
        // Sorting puts equal names next to each other, so unique can drop exact repeats.
        sort_names(names);
        names.erase(std::unique(names.begin(), names.end()), names.end());
        commands_.set(std::move(names));
    }
    if (!path_.snapshot()) {
        // An unset PATH, or one that is not valid UTF-8, becomes "", which yields an empty list.
        const char* path = std::getenv("PATH");
        path_.set(path_executables(path != nullptr && is_valid_utf8(path) ? path : ""));
    }
}

std::vector<CompletionItem> TerminalCompletion::complete(std::string_view line, std::string_view shell,
                                                         const std::vector<std::string>& history,
                                                         const std::string& folder) {
    // The token starts after the last blank outside quotes, or at an opening
    // quote.
    std::size_t start = 0;
    bool quoted = false;
    // Trace of cd "My Fo: the blank at index 2 sets start to 3, and the quote at 3 keeps start at
    // 3 and opens quoting, so the blank inside is ignored. That leaves prefix "cd " and token "My
    // Fo".
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ' && !quoted) {
            start = i + 1;
        } else if (line[i] == '"') {
            if (!quoted) start = i;
            quoted = !quoted;
        }
    }
    const std::string_view prefix = line.substr(0, start);
    std::string_view raw_token = line.substr(start);
    while (!raw_token.empty() && raw_token.front() == '"') raw_token.remove_prefix(1);
    while (!raw_token.empty() && raw_token.back() == '"') raw_token.remove_suffix(1);
    const std::string token = unicode_lower(raw_token);
    // A prefix that is blank once trimmed means the token is the line's first word.
    const bool prefix_blank = trim_unicode(prefix).empty();

    std::vector<CompletionItem> items;
    if (shell == "powershell" && token.starts_with('-') && !prefix_blank) {
        const auto command = first_word(prefix);
        // A command name that fails these checks returns nothing at all, not even folder entries.
        if (!only_name_characters(command) || command.size() > kParamCommandBytes) return {};
        const std::string wanted = token.substr(1);
        for (const auto& p : parameters_of(command)) {
            if (!unicode_lower(p).starts_with(wanted)) continue;
            push_completion(items, prefix, "-" + p, "-" + p, "param");
        }
        // Matches are kept in the order parameters_of returned them and cut to kParamItems.
        if (items.size() > kParamItems) items.resize(kParamItems);
        return items;
    }

    // Command names are offered only for a first word that has no "/" or "\" and does not start
    // with ".", so paths go straight to folder entries.
    const bool command_names = prefix_blank && !token.empty() && token.find('/') == std::string::npos &&
                               token.find('\\') == std::string::npos && !token.starts_with('.');
    if (command_names) {
        std::vector<std::string> seen;
        std::size_t considered = 0;
        for (const auto& entry : history) {
            if (considered == kHistoryMatches) break;
            const std::string lower = unicode_lower(entry);
            // An entry must start with the token and be longer than what was typed, so a line
            // typed out in full is not offered again. Its line is the whole entry, with no prefix.
            if (!lower.starts_with(token) || entry.size() <= raw_token.size()) continue;
            ++considered;
            if (std::ranges::find(seen, lower) != seen.end()) continue;
            seen.push_back(lower);
            items.push_back({entry, entry, "history"});
        }
        // Any shell other than "powershell" gets the sh built-ins, still marked "cmdlet".
        const auto commands =
            shell == "powershell" ? commands_.snapshot().value_or(std::vector<std::string>{}) : kShellBuiltins;
        add_names(items, seen, prefix, commands, token, kCommandMatches, "cmdlet");
        add_names(items, seen, prefix, path_.snapshot().value_or(std::vector<std::string>{}), token, kPathMatches,
                  "cmd");
    }
    // Folder entries come last; here a typed first word lowers their count to kFirstWordEntries.
    add_folder_entries(items, prefix, raw_token, prefix_blank && !token.empty(), folder);
    if (items.size() > kEntries) items.resize(kEntries);
    return items;
}

}  // namespace venno
