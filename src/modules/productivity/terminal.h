#pragma once
// The terminal panel's core: one command line at a time in a shell, a working
// folder kept between lines, folder changes done here, and a confirmation
// step before destructive lines.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/command.h"
#include "kernel/guarded.h"
#include "kernel/json.h"
#include "kernel/process.h"
#include "kernel/result.h"
#include "modules/productivity/completion.h"

namespace venno {

struct TerminalResult {
    std::string out;
    std::string err;
    std::optional<std::int64_t> code;
    std::string cwd;
    bool needs_confirm = false;
};
json to_json(const TerminalResult& result);

inline constexpr std::string_view kEmptyCommand = "Comando vacío";
inline constexpr std::string_view kNoSuchFolder = "No existe la carpeta: ";
inline constexpr std::string_view kStoppedNotice = "[Detenido: más de 120 s o cancelado]";
inline constexpr std::chrono::milliseconds kTerminalLimit{120'000};

// Whether a trimmed command line is held back until the user confirms it.
bool needs_confirmation(std::string_view line);

// The target of a folder change typed as `line` (trimmed), or none when the
// line is for the shell.
std::optional<std::string> folder_change_target(std::string_view line);

// The folder a change to `target` leads to from `folder`: "" and "~" go home
// (the folder itself without one), anything else is joined and resolved. A
// target that does not exist or is not a folder is refused.
Result<std::string> resolve_folder_change(std::string_view folder, std::string_view target,
                                          const std::optional<std::string>& home);

// The program and arguments for one line: "cmd" runs sh; any other shell runs
// pwsh when it is installed, else bash.
std::vector<std::string> shell_command(std::string_view shell, std::string_view line, bool pwsh_installed);

// The user's home as text, when it is set and valid UTF-8.
std::optional<std::string> home_folder();
bool pwsh_installed();

// The terminal panel: its commands, the working folder kept between lines,
// the shell running now and the completion lists.
class TerminalService {
public:
    std::vector<CommandEntry> commands();

    // The working folder, set from the home folder on first use.
    std::string folder();

    // The whole command: trim, confirmation, folder change, else the shell
    // job on the blocking pool (awaited).
    Result<TerminalResult> run(std::string_view shell, std::string_view command, bool confirmed,
                               std::chrono::milliseconds limit = kTerminalLimit);

    // Ends the most recently started shell and everything in its group.
    void kill();
    // Ends every shell running now, each with its group (the way out).
    void kill_all();

private:
    // Runs one line in `folder` and waits for it; blocking-job pool only.
    Result<TerminalResult> run_shell_job(std::string_view shell, std::string_view line, const std::string& folder,
                                         std::chrono::milliseconds limit);

    struct Folder {
        bool set = false;
        std::string path;
    };
    Guarded<Folder> folder_;
    // The shells running now, oldest first. The mutex is held while one is
    // signalled and while a job forgets its own, so a kill never reaches an
    // id already released.
    std::mutex shell_lock_;
    std::vector<ProcessId> shells_;
    TerminalCompletion completion_;
};

}  // namespace venno
