// Running applications: the rules on plain facts, then real windows of each
// kind under a window manager, each played by a process of its own program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>

#include <filesystem>
#include <thread>

#include "kernel/unicode.h"
#include "support/call.h"
#include "support/scratch.h"
#include "window/running_apps.h"
// Last: Xlib's macros.
#include "window/xtest.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Builds the facts of a window a user could see, with a program path and a title. Every other flag
// keeps its default, so each case below sets only the flag it tests.
WindowFacts shown(std::string path, std::string title) {
    WindowFacts f;
    f.visible = true;
    f.path = std::move(path);
    f.title = std::move(title);
    return f;
}

// A naming function that ignores its first two arguments and names each app after its window
// title. That is why the editor's expected name and title are both "Doc".
std::string by_title(std::string_view, std::string_view, std::string_view title) { return std::string(title); }

TEST(RunningAppsRules, KeepsWhatAUserSeesOncePerProgramAndName) {
    std::vector<WindowFacts> windows = {
        shown("/opt/Ed/Editor", "Doc"),
        shown("/opt/ed/other", "Doc"),   // same name, other program: kept
        shown("/opt/Ed/Editor", "Doc"),  // same program and name: dropped
        shown("/usr/bin/explorer.exe", "Carpeta"),
        shown("/usr/bin/explorer.exe", "Explorador de archivos"),
        shown("", "No program"),
        shown("/usr/bin/app", ""),
    };
    // Each of the four flags is set alone on an otherwise visible window. This shows that any one
    // of them is enough to leave a window out.
    for (auto flag : {&WindowFacts::own, &WindowFacts::tool, &WindowFacts::owned, &WindowFacts::cloaked}) {
        windows.push_back(shown("/usr/bin/hidden", "Hidden"));
        windows.back().*flag = true;
    }
    // Visibility alone decides this one: it has a program and a title but is not visible.
    windows.push_back(shown("/usr/bin/gone", "Invisible"));
    windows.back().visible = false;
    auto apps = pick_running_apps(windows, by_title);
    // Of the twelve windows, three are kept. Left out are the repeated editor window, the second
    // explorer.exe window (despite its other title), the window with no path, the one with no
    // title, the four flagged windows and the invisible one.
    ASSERT_EQ(apps.size(), 3u);
    // The exe is the file name in lower case ("editor" from "Editor"), while the path keeps its
    // case.
    EXPECT_EQ(apps[0], (RunningApp{"editor", "Doc", "Doc", "/opt/Ed/Editor"}));
    EXPECT_EQ(apps[1].exe, "other");
    EXPECT_EQ(apps[2].exe, "explorer.exe");

    std::vector<WindowFacts> many;
    // Seventy distinct programs, app0 to app69, each with one visible window.
    for (int i = 0; i < 70; ++i) many.push_back(shown("/usr/bin/app" + std::to_string(i), "w"));
    auto capped = pick_running_apps(many, by_title);
    // Only sixty are kept, in input order, so the last one is app59 and app60 to app69 are
    // dropped.
    ASSERT_EQ(capped.size(), 60u);
    EXPECT_EQ(capped.back().exe, "app59");
}

// A process of a program with its own name: a copy of sleep.
struct Program {
    pid_t pid = 0;
    Program(const fs::path& dir, const std::string& name) {
        // A copy of sleep under the wanted name makes the process run a file of that name.
        // Overwriting lets the copy be made again.
        fs::copy_file("/bin/sleep", dir / name, fs::copy_options::overwrite_existing);
        // Six hundred seconds outlasts the test; the destructor ends the process well before that.
        std::string path = (dir / name).string(), seconds = "600";
        char* argv[] = {path.data(), seconds.data(), nullptr};
        EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    }
    ~Program() {
        kill(pid, SIGKILL);
        // Reaping after SIGKILL keeps an ended child from lingering as a zombie.
        waitpid(pid, nullptr, 0);
    }
};

TEST(RunningApps, RealWindowsOfEachKind) {
    xtest::X x;
    ASSERT_NE(x.d, nullptr);
    ASSERT_TRUE(x.wait_for_window_manager());
    testing::ScratchDir dir;
    // The editor has a desktop entry: both its windows share its name.
    const fs::path apps = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
    fs::create_directories(apps);
    testing::write_file(apps / "venno-editor.desktop",
                        "[Desktop Entry]\nType=Application\nName=Venno Editor\nExec=editor-app %F\n");

    Program editor(dir.path(), "editor-app"), tool(dir.path(), "tool-app"), skip(dir.path(), "skip-app"),
        owned(dir.path(), "owned-app"), untitled(dir.path(), "untitled-app"), iconic(dir.path(), "iconic-app"),
        away(dir.path(), "away-app");
    // Makes a window and writes the program's pid in _NET_WM_PID. With format 32, Xlib reads each
    // item as a long, hence the long.
    auto make = [&](const Program& p, const char* title) {
        Window w = x.window(40, 40, 200, 120, false, false, title);
        long pid = p.pid;
        XChangeProperty(x.d, w, x.atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
        return w;
    };
    auto set_atom = [&](Window w, const char* property, const char* value) {
        Atom a = x.atom(value);
        XChangeProperty(x.d, w, x.atom(property), XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&a),
                        1);
    };
    Window first = make(editor, "Primero");
    Window second = make(editor, "Segundo");
    Window utility = make(tool, "Herramienta");
    set_atom(utility, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY");
    Window skipper = make(skip, "Sin barra");
    set_atom(skipper, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR");
    Window dialog = make(owned, "Diálogo");
    XSetTransientForHint(x.d, dialog, first);
    Window nameless = make(untitled, "");
    // Deleting WM_NAME leaves this window with no title at all, not just an empty one.
    XDeleteProperty(x.d, nameless, XA_WM_NAME);
    Window minimised = make(iconic, "Minimizada");
    Window elsewhere = make(away, "En otro escritorio");
    // Not made through make, so no spawned program's pid is written on it. The answer is later
    // checked never to list it.
    Window own = x.window(40, 40, 200, 120, false, true, "Propia");
    const std::vector<Window> all = {first, second, utility, skipper, dialog, nameless, minimised, elsewhere, own};
    // The mapping order sets the stacking order: the editor's second window goes last, so it ends
    // up on top.
    for (Window w : {first, utility, skipper, dialog, nameless, minimised, elsewhere, own, second}) XMapWindow(x.d, w);
    XFlush(x.d);

    // True once all nine windows appear in the window manager's stacking list, which is read up to
    // 1024 entries.
    auto managed = [&] {
        auto list = std::vector<unsigned long>();
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x.d, x.root, x.atom("_NET_CLIENT_LIST_STACKING"), 0, 1024, False, XA_WINDOW, &type,
                               &format, &n, &after, &data) == Success &&
            data != nullptr)
            list.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + n);
        if (data != nullptr) XFree(data);
        return std::all_of(all.begin(), all.end(),
                           [&](Window w) { return std::find(list.begin(), list.end(), w) != list.end(); });
    };
    ASSERT_TRUE(x.wait(managed, 20s));
    // Minimising and moving happen only after the window manager has taken every window on.
    XIconifyWindow(x.d, minimised, DefaultScreen(x.d));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = elsewhere;
    e.xclient.message_type = x.atom("_NET_WM_DESKTOP");
    e.xclient.format = 32;
    // By the EWMH message format, l[0] is the target desktop (1) and l[1] names the source of the
    // request (2).
    e.xclient.data.l[0] = 1;
    e.xclient.data.l[1] = 2;
    XSendEvent(x.d, x.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(x.d);
    ASSERT_TRUE(x.wait([&] { return !x.viewable(minimised) && !x.viewable(elsewhere); }, 20s));

    // Asked from a thread of its own, as the bridge's main thread would be:
    // its X connection closes with the thread, not at process exit.
    testing::Answer answer;
    // The thread is joined at once, so its connection closes before the answer is read.
    std::thread([&] { answer = testing::call_command("running_apps", json::object()); }).join();
    ASSERT_TRUE(answer.ok);
    std::vector<std::string> seen;
    // Only windows of the programs copied into the scratch directory count, so other windows on
    // the display do not matter.
    for (const auto& a : answer.value)
        if (a["path"].get<std::string>().starts_with(dir.path().string()))
            seen.push_back(a["exe"].get<std::string>() + "|" + a["name"].get<std::string>() + "|" +
                           a["title"].get<std::string>());
    // Topmost first: the editor's second window was mapped last.
    EXPECT_EQ(seen, (std::vector<std::string>{"editor-app|Venno Editor|Segundo", "iconic-app|Minimizada|Minimizada"}));
    for (const auto& a : answer.value) EXPECT_NE(a["title"], "Propia");
    // Destroys the test's windows and closes its connection; each Program's destructor then ends
    // its process.
    for (Window w : all) XDestroyWindow(x.d, w);
    XCloseDisplay(x.d);
}

}  // namespace
}  // namespace venno
