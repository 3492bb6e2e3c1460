/*
 * Tests `TerminalCompletion::complete(line, shell, history, folder)`, which turns a partial
 * command line into items of full line, label and kind. The sources are folder entries, history,
 * built-in names, PATH executables, and PowerShell cmdlets and parameters. Cmdlet and PATH lists
 * come only from `load_command_lists`, run by each owner at its own time. `TerminalService`
 * exposes the same work as the `terminal_warm` and `terminal_complete` commands.
 */
#include "modules/productivity/completion.h"
#include "modules/productivity/terminal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/call.h"
#include "support/scratch.h"

namespace venno {
namespace {

using testing::call_command;
using testing::ScratchDir;
using testing::write_file;

using Items = std::vector<CompletionItem>;

// Mode 0755 makes the file count as an executable for `path_executables`.
void make_executable(const std::filesystem::path& path, const std::string& body) {
    write_file(path, body);
    ::chmod(path.c_str(), 0755);
}

// A working folder with a few of everything.
class Completion : public ::testing::Test {
protected:
    // Mixes letter case, hidden dot entries, a name with a space, and a symbolic link to a folder,
    // so that ordering, quoting and kind can all be checked.
    void SetUp() override {
        for (auto d : {"Documents", "Downloads", "Program Files", "client", "clubs", ".git"})
            std::filesystem::create_directory(dir / d);
        for (auto f : {"clip.txt", ".gitignore", "notes.md", "Doc.txt"}) write_file(dir / f, "");
        std::filesystem::create_directory_symlink(dir / "Documents", dir / "DocLink");
    }
    // Defaults to the "cmd" shell with no history, so only folder entries and built-in names take
    // part.
    Items complete(std::string_view line, std::vector<std::string> history = {}, std::string shell = "cmd") {
        return completion.complete(line, shell, history, dir.path().string());
    }
    ScratchDir dir;
    TerminalCompletion completion;
};

std::vector<std::string> lines(const Items& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.line);
    return out;
}

// Folders come first with a trailing slash and kind "dir", then files, each group ordered without
// regard to case. The link to a folder counts as a file. A name with a space is quoted, and dot
// entries appear only when the token starts with a dot.
TEST_F(Completion, FolderEntriesFoldersFirstWithTheirSlash) {
    EXPECT_EQ(complete("cd Doc"), (Items{{"cd Documents/", "Documents/", "dir"},
                                         {"cd Doc.txt", "Doc.txt", "file"},
                                         {"cd DocLink", "DocLink", "file"}}));  // a link to a folder is a file
    EXPECT_EQ(complete("cd \"Program"), (Items{{"cd \"Program Files/\"", "Program Files/", "dir"}}));
    EXPECT_EQ(lines(complete("type .g")), (std::vector<std::string>{"type .git/", "type .gitignore"}));
    const auto all = lines(complete("type "));
    EXPECT_EQ(all.front(), "type client/");
    for (const auto& l : all) EXPECT_EQ(l.find("type ."), std::string::npos) << l;
    EXPECT_EQ(lines(complete("")),
              (std::vector<std::string>{"client/", "clubs/", "Documents/", "Downloads/", "\"Program Files/\"",
                                        "clip.txt", "Doc.txt", "DocLink", "notes.md"}));
    // An absolute token completes from the root, not the working folder, so this relies on the
    // system having /usr.
    const auto absolute = complete("/us");
    ASSERT_FALSE(absolute.empty());
    EXPECT_EQ(absolute.front(), (CompletionItem{"/usr/", "usr/", "dir"}));
}

// Twenty matching folders exist, so the cap of 15 folder entries for a first word can be seen.
TEST_F(Completion, ShBuiltinsHistoryAndFirstWordLimit) {
    for (int i = 0; i < 20; ++i) std::filesystem::create_directory(dir / ("ex" + std::to_string(100 + i)));
    const auto items = complete("ex", {"ex", "exit 3", "EXIT 3", "export A=1", "exec x", "exit 9"});
    std::vector<std::string> kinds;
    for (const auto& i : items) kinds.push_back(i.kind);
    // History: "ex" itself is not longer than the token; the second "exit 3"
    // is offered once but uses one of the four.
    EXPECT_EQ(items[0], (CompletionItem{"exit 3", "exit 3", "history"}));
    EXPECT_EQ(items[1], (CompletionItem{"export A=1", "export A=1", "history"}));
    EXPECT_EQ(items[2], (CompletionItem{"exec x", "exec x", "history"}));
    EXPECT_EQ(items[3], (CompletionItem{"exec", "exec", "cmdlet"}));
    EXPECT_EQ(items[4], (CompletionItem{"exit", "exit", "cmdlet"}));
    EXPECT_EQ(items[5], (CompletionItem{"export", "export", "cmdlet"}));
    // The first word is being typed: 15 folder entries at most.
    EXPECT_EQ(std::ranges::count(kinds, std::string("dir")), 15);
}

// Parameters are offered only after a command made of name characters of at most 60 characters. So
// "./tool.ps1" and a 61-character name give nothing.
TEST_F(Completion, ParametersNeedACommandOfNameCharacters) {
    EXPECT_TRUE(complete("./tool.ps1 -p", {}, "powershell").empty());
    EXPECT_TRUE(complete(std::string(61, 'a') + " -p", {}, "powershell").empty());
}

// PATH is split on ':', and empty segments and missing folders are skipped. Plain files and
// folders are not executables. Of names equal except for case, the earlier folder's wins, so
// "Tool" hides "tool".
TEST(CompletionPath, ExecutablesByNameWithoutCaseTwins) {
    ScratchDir a, b;
    make_executable(a / "Tool", "");
    make_executable(b / "tool", "");
    make_executable(b / "zed", "");
    write_file(b / "plain", "");  // not executable
    std::filesystem::create_directory(b / "folder");
    EXPECT_EQ(path_executables(a.path().string() + "::" + b.path().string() + ":/nonexistent"),
              (std::vector<std::string>{"Tool", "zed"}));
}

// Sets PATH for one test, restoring it after.
class PathOf {
public:
    // Saves the current PATH so the destructor can put it back after the test's PATH is set.
    explicit PathOf(const std::filesystem::path& folder) : old_(std::getenv("PATH")) {
        ::setenv("PATH", folder.c_str(), 1);
    }
    ~PathOf() { ::setenv("PATH", old_.c_str(), 1); }
    PathOf(const PathOf&) = delete;
    PathOf& operator=(const PathOf&) = delete;

private:
    std::string old_;
};

// The fake pwsh answers by its fourth argument. A `Parameters.Keys` query prints three parameters
// and logs itself to "asked". A `CommandType` query prints cmdlets that include a blank line, a
// duplicate "Get-Date" and a lowercase name.
TEST(CompletionCaches, PwshNamesParametersAndPathAfterWarming) {
    ScratchDir bin, work;
    make_executable(bin / "pwsh",
                    "#!/bin/sh\n"
                    "case \"$4\" in\n"
                    "  *Parameters.Keys*) echo Path; echo Recurse; echo ReadOnly; echo \"$4\" >> \"" +
                        (bin / "asked").string() +
                        "\";;\n"
                        "  *CommandType*) printf 'Get-Date\\nGet-ChildItem\\n  \\nGet-Date\\nclear-host\\n';;\n"
                        "esac\n");
    make_executable(bin / "clfake", "");
    const PathOf path(bin.path());
    TerminalCompletion completion;
    const auto complete_terminal_line = [&](std::string_view line, std::string_view shell,
                                            const std::vector<std::string>& history, const std::string& folder) {
        return completion.complete(line, shell, history, folder);
    };

    // Lists are filled here. Without this call, neither cmdlets nor "clfake" from PATH could be
    // offered.
    completion.load_command_lists();
    const auto get = complete_terminal_line("get-c", "powershell", {}, work.path().string());
    // Cmdlets match without regard to case.
    EXPECT_EQ(get, (Items{{"Get-ChildItem", "Get-ChildItem", "cmdlet"}}));
    const auto cl = complete_terminal_line("cl", "powershell", {}, work.path().string());
    // Cmdlets come before PATH executables.
    EXPECT_EQ(cl, (Items{{"clear-host", "clear-host", "cmdlet"}, {"clfake", "clfake", "cmd"}}));

    const auto params = complete_terminal_line("Get-ChildItem -Re", "powershell", {}, work.path().string());
    // Parameters keep the order pwsh printed them and are matched by prefix.
    EXPECT_EQ(params, (Items{{"Get-ChildItem -Recurse", "-Recurse", "param"},
                             {"Get-ChildItem -ReadOnly", "-ReadOnly", "param"}}));
    // Differently cased command text reuses the cached parameters, so "asked" holds a single
    // query.
    EXPECT_EQ(complete_terminal_line("get-childitem -", "powershell", {}, work.path().string()).size(), 3u);
    // Asked once per command, whatever its case.
    EXPECT_EQ(testing::read_file(bin / "asked"),
              "(Get-Command 'Get-ChildItem' -ErrorAction SilentlyContinue).Parameters.Keys\n");

    // The commands fill and read their service's own lists.
    TerminalService service;
    const auto commands = service.commands();
    ASSERT_TRUE(call_command(commands, "terminal_warm").ok);
    auto reply = call_command(commands, "terminal_complete",
                              {{"line", "Get-D"}, {"shell", "powershell"}, {"history", json::array()}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value, (json::array({{{"line", "Get-Date"}, {"label", "Get-Date"}, {"kind", "cmdlet"}}})));
}

// Each owner loads its own lists: a second one sees the PATH of its own time.
TEST(CompletionCaches, EachOwnerLoadsItsOwnLists) {
    ScratchDir first, second, work;
    make_executable(first / "zfirst", "");
    make_executable(second / "zsecond", "");
    // Each call sets PATH, builds a new completion, loads its lists, and returns the lines offered
    // for "z".
    const auto names = [&](const std::filesystem::path& bin) {
        const PathOf path(bin);
        TerminalCompletion completion;
        completion.load_command_lists();
        std::vector<std::string> found;
        for (const auto& item : completion.complete("z", "cmd", {}, work.path().string())) found.push_back(item.line);
        return found;
    };
    EXPECT_EQ(names(first.path()), (std::vector<std::string>{"zfirst"}));
    // The second owner sees only the second folder, which shows lists are not shared between
    // instances.
    EXPECT_EQ(names(second.path()), (std::vector<std::string>{"zsecond"}));
}

}  // namespace
}  // namespace venno
