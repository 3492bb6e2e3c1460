/*
 * Runs the terminal panel's command lines. It decides whether a line needs confirmation, handles
 * folder changes itself, and otherwise starts a shell in the kept working folder. run trims the
 * line and checks confirmation. It then either resolves a folder change and stores it in folder_,
 * or hands run_shell_job to the blocking pool and awaits it. Running shells are listed in shells_
 * under shell_lock_, so kill and kill_all can signal their process groups.
 */
#include "modules/productivity/terminal.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "kernel/guarded.h"
#include "kernel/process.h"
#include "kernel/threads.h"
#include "kernel/unicode.h"

namespace venno {
namespace {

// Lower-case texts whose presence anywhere in a line asks for confirmation.
constexpr std::array<std::string_view, 22> kConfirmPatterns = {
    "remove-item",
    "rm -r",
    "rm -f",
    "rmdir",
    "rd /s",
    "del /s",
    "del /q",
    "erase ",
    "format ",
    "diskpart",
    "shutdown",
    "restart-computer",
    "stop-computer",
    "reg delete",
    "remove-itemproperty",
    "set-executionpolicy",
    "bcdedit",
    "cipher /w",
    "takeown",
    "icacls",
    "stop-process",
    "taskkill",
};

// POSIX commands that destroy data or end processes, matched as whole words.
constexpr std::array<std::string_view, 12> kDestructiveWords = {
    "rm", "rmdir", "dd", "mkfs", "shred", "truncate", "kill", "pkill", "killall", "shutdown", "reboot", "poweroff",
};

// White space and the shell separators ; & | ( ) all end a word, so "ls;rm x" splits into ls, rm
// and x.
bool is_word_break(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == ';' || c == '&' ||
           c == '|' || c == '(' || c == ')';
}

// Quoting is not interpreted, and empty runs between breaks produce no word.
std::vector<std::string_view> shell_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_word_break(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_word_break(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Any single-dash cluster containing a capital R counts, such as -R or -fR, while -r does not.
// --recursive is the only long form accepted.
bool recursive_flag(std::string_view word) {
    if (word == "--recursive") return true;
    return word.size() > 1 && word[0] == '-' && word[1] != '-' && word.find('R') != std::string_view::npos;
}

// A destructive word anywhere in the line counts, not just the first word, so "echo kill" is
// flagged. chmod or chown count only together with a recursive flag somewhere in the line, as in
// "chmod -R 777 x".
bool destructive_posix_line(std::string_view line) {
    const auto words = shell_words(line);
    bool changes_owner_or_mode = false, recursive = false;
    for (auto word : words) {
        if (std::ranges::find(kDestructiveWords, word) != kDestructiveWords.end()) return true;
        // Catches variants named like mkfs.ext4.
        if (word.starts_with("mkfs.")) return true;
        if (word == "chmod" || word == "chown") changes_owner_or_mode = true;
        if (recursive_flag(word)) recursive = true;
    }
    return changes_owner_or_mode && recursive;
}

bool starts_with_ascii_blank_word(std::string_view lower, std::string_view word) {
    // Matches "cd" alone or "cd " followed by anything, but not "cdrom".
    return lower == word || lower.starts_with(std::string(word) + " ");
}

// Words separated by runs of Unicode white space.
std::vector<std::string_view> blank_separated(std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const auto trimmed = trim_unicode(text);
        if (trimmed.empty()) break;
        // Skips leading white space by moving text to where its trimmed view begins.
        text = text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
        // The word runs to the first white space: the shortest prefix whose
        // trimmed form is shorter than itself.
        std::size_t end = 0;
        while (end < text.size()) {
            const auto rest = text.substr(end);
            const auto lead = trim_unicode(rest);
            if (lead.empty() || lead.data() != rest.data()) break;  // white space starts here
            // Step one UTF-8 character.
            const auto c = static_cast<unsigned char>(text[end]);
            // The lead byte decides the step: below 0x80 is one byte, below 0xE0 two, below 0xF0
            // three, otherwise four.
            end += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        }
        // A step over a cut-off final character could pass the end, so end is clamped to the text.
        end = std::min(end, text.size());
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return words;
}

// Trimming and quote removal repeat until a pass changes nothing, so ` " a b " ` becomes `a b`.
std::string_view strip_blanks_and_quotes(std::string_view text) {
    for (;;) {
        const auto before = text.size();
        text = trim_unicode(text);
        while (!text.empty() && text.front() == '"') text.remove_prefix(1);
        while (!text.empty() && text.back() == '"') text.remove_suffix(1);
        if (text.size() == before) return text;
    }
}

TerminalResult folder_reply(std::string cwd, std::optional<std::int64_t> code, bool needs_confirm) {
    // Builds the reply for lines that run no shell: empty output, the folder, and either an exit
    // code or the confirm flag.
    return TerminalResult{.out = {}, .err = {}, .code = code, .cwd = std::move(cwd), .needs_confirm = needs_confirm};
}

}  // namespace

json to_json(const TerminalResult& r) {
    // The keys are the ones the front end reads. code is null when the job gave no exit code.
    return json{{"stdout", r.out},
                {"stderr", r.err},
                {"code", r.code ? json(*r.code) : json(nullptr)},
                {"cwd", r.cwd},
                {"needsConfirm", r.needs_confirm}};
}

bool needs_confirmation(std::string_view line) {
    // Patterns are matched against the lower-cased line, so "Remove-Item" hits "remove-item".
    const std::string lower = unicode_lower(line);
    for (auto pattern : kConfirmPatterns)
        if (lower.find(pattern) != std::string::npos) return true;
    // A -force switch counts only alongside remove or clear, as in "Clear-RecycleBin -Force".
    if (lower.find(" -force") != std::string::npos &&
        (lower.find("remove") != std::string::npos || lower.find("clear") != std::string::npos))
        return true;
    // The POSIX check runs on both the lowered and the original line, so a word in either form is
    // caught.
    return destructive_posix_line(lower) || destructive_posix_line(line);
}

std::optional<std::string> folder_change_target(std::string_view line) {
    const std::string lower = unicode_lower(line);
    // "cd.." needs no space to count as a folder change.
    const bool change =
        starts_with_ascii_blank_word(lower, "cd") || lower.starts_with("cd..") || lower.starts_with("set-location");
    if (!change) return std::nullopt;
    // Anything starting with "cd..", such as "cd../x", goes only to "..".
    if (lower.starts_with("cd..")) return std::string("..");
    const auto words = blank_separated(line);
    // A bare "cd" gives an empty target, which resolve_folder_change takes as home.
    if (words.size() < 2) return std::string();
    // Only the second word is used, with surrounding white space and quotes removed.
    return std::string(strip_blanks_and_quotes(words[1]));
}

std::vector<std::string> shell_command(std::string_view shell, std::string_view line, bool pwsh) {
    // The "cmd" shell name is served by /bin/sh on this platform.
    if (shell == "cmd") return {"/bin/sh", "-c", std::string(line)};
    if (pwsh) return {"pwsh", "-NoProfile", "-NonInteractive", "-Command", std::string(line)};
    return {"bash", "-c", std::string(line)};
}

std::string TerminalService::folder() {
    return folder_.with_locked([](Folder& d) {
        // The first call seeds the folder from home. Without a usable HOME the folder stays "",
        // and set stays true, so home is not looked up again.
        if (!d.set) {
            d.path = home_folder().value_or("");
            d.set = true;
        }
        return d.path;
    });
}

Result<TerminalResult> TerminalService::run_shell_job(std::string_view shell, std::string_view line,
                                                      const std::string& folder, std::chrono::milliseconds limit) {
    ProcessOptions options;
    options.argv = shell_command(shell, line, pwsh_installed());
    options.cwd = folder;
    options.limit = limit;
    // Held from the start until the id is recorded, so a kill in between
    // waits for it rather than missing it.
    std::unique_lock lock(shell_lock_);
    // If the start fails, VENNO_TRY returns and the unique_lock releases shell_lock_ on the way
    // out.
    auto child = VENNO_TRY(ChildProcess::start(std::move(options)));
    const ProcessId pid = child->pid();
    shells_.push_back(pid);
    lock.unlock();

    // The pid is erased from shells_ under shell_lock_ by the callback passed to wait.
    auto outcome = child->wait([this, pid] {
        std::lock_guard forget(shell_lock_);
        std::erase(shells_, pid);
    });
    TerminalResult result;
    result.out = std::move(outcome.out);
    result.err = std::move(outcome.err);
    // A job that timed out or was stopped keeps its partial output, and the stop notice is added
    // to stderr on a new line.
    if (outcome.timed_out) {
        result.err += "\n";
        result.err += kStoppedNotice;
    }
    if (outcome.exit_code) result.code = *outcome.exit_code;
    // cwd reports the folder the job ran in. A cd inside a shell line does not change the kept
    // folder.
    result.cwd = folder;
    return result;
}

Result<TerminalResult> TerminalService::run(std::string_view shell, std::string_view command, bool confirmed,
                                            std::chrono::milliseconds limit) {
    const auto line = trim_unicode(command);
    const std::string current = folder();
    if (line.empty()) return fail(std::string(kEmptyCommand));
    // An unconfirmed risky line is not run. The reply carries the current folder, no code, and
    // needsConfirm set to true.
    if (!confirmed && needs_confirmation(line)) return folder_reply(current, std::nullopt, true);
    // Folder changes never reach a shell. Success replies with the new folder and code 0; a
    // refused target returns resolve_folder_change's error.
    if (auto target = folder_change_target(line)) {
        auto changed = VENNO_TRY(resolve_folder_change(current, *target, home_folder()));
        folder_.with_locked([&](Folder& d) {
            d.path = changed;
            d.set = true;
        });
        return folder_reply(std::move(changed), 0, false);
    }
    // shell, line and folder are captured by value as strings, so the job holds no views into the
    // caller's text.
    return await_blocking([this, shell = std::string(shell), line = std::string(line), current,
                           limit]() -> Result<TerminalResult> { return run_shell_job(shell, line, current, limit); });
}

void TerminalService::kill() {
    std::lock_guard lock(shell_lock_);
    // Only the newest shell, the last in shells_, is signalled.
    if (!shells_.empty()) kill_process_group(shells_.back());
}

void TerminalService::kill_all() {
    std::lock_guard lock(shell_lock_);
    for (ProcessId pid : shells_) kill_process_group(pid);
}

}  // namespace venno
