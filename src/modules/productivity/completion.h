#pragma once
// Completion of the line being typed in the terminal panel: history, command
// names, programs on PATH, folder entries and, for PowerShell, parameters.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/guarded.h"
#include "kernel/json.h"

namespace venno {

struct CompletionItem {
    std::string line;
    std::string label;
    std::string kind;  // "history", "cmdlet", "cmd", "param", "dir" or "file"
    bool operator==(const CompletionItem&) const = default;
};
json to_json(const CompletionItem& item);

// Built-in commands of sh, offered for the "cmd" shell.
extern const std::vector<std::string> kShellBuiltins;

// The lists completion draws on, filled once per owner: the command names,
// the programs on PATH and each PowerShell command's parameters.
class TerminalCompletion {
public:
    // The proposals for `line`; blocking (it may start a shell and lists a
    // folder).
    std::vector<CompletionItem> complete(std::string_view line, std::string_view shell,
                                         const std::vector<std::string>& history, const std::string& folder);

    // Fills the command-name and PATH caches when they are unset.
    void load_command_lists();

private:
    std::vector<std::string> parameters_of(std::string_view command);

    Guarded<std::optional<std::vector<std::string>>> commands_;
    Guarded<std::optional<std::vector<std::string>>> path_;
    Guarded<std::map<std::string, std::vector<std::string>>> parameters_;
};

// The executables on a PATH value (":"-separated), by name, sorted, without
// names that differ only in ASCII case.
std::vector<std::string> path_executables(std::string_view path);

struct FolderEntry {
    std::string name;     // valid UTF-8, invalid bytes replaced
    bool folder = false;  // a link to a folder is not one
};
// The entries of a folder, none when it cannot be listed.
std::vector<FolderEntry> list_folder(const std::filesystem::path& folder);

// The non-empty trimmed output lines of a helper shell script: pwsh when
// installed, else none.
std::vector<std::string> run_powershell_lines(const std::string& script);

}  // namespace venno
