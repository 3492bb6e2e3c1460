#include "lib/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "kernel/curl_library.h"
#include "kernel/process.h"
#include "kernel/threads.h"
#include "kernel/writer.h"
#include "lib/app.h"
#include "lib/app_commands.h"
#include "lib/command_table.h"
#include "lib/setup.h"
#include "shell/assets.h"
#include "shell/config.h"
#include "shell/shell.h"

namespace venno {
namespace {

constexpr std::size_t kContextStack = 8u << 20;
// How long work already running may take to end once the event loop has.
constexpr std::chrono::milliseconds kWorkDrainLimit{3000};
// How often the way out ends owned work again while it waits.
constexpr std::chrono::milliseconds kEndWorkAgain{250};

// What the executable carries, checked once before the application is built.
struct Context {
    bool ok = false;
    std::string error;
};

void build_context(void* out) {
    auto* context = static_cast<Context*>(out);
    const AssetTable& assets = embedded_assets();
    if (find_asset(assets, app_config().window.page) == nullptr) {
        context->error = "el front end no contiene " + std::string(app_config().window.page);
        return;
    }
    if (assets.window_icon_png.empty()) {
        context->error = "el ejecutable no lleva el icono de la ventana";
        return;
    }
    context->ok = true;
}

// The context is built on a thread of its own with a generous stack, joined at once.
Context build_context_on_big_stack() {
    Context context;
    if (!run_on_big_stack(kContextStack, build_context, &context)) fatal("unable to create thread with 8MiB stack");
    return context;
}

// The way out. Nothing new starts from here. First the work the program
// started and owns is ended (a recording finished as its stop would, terminal
// commands, compressions and downloads cut); then what still runs gets a
// bounded time to end, the work being ended again in rounds in case a task
// queued before the pools closed started some. Then the services go in
// reverse order of their building (their threads stopped and joined) and
// the stores written off the main loop reach the disk last. Only then does
// an update's restart run.
int take_down(std::unique_ptr<App>& app, int code) {
    app->end_owned_work();
    const auto deadline = std::chrono::steady_clock::now() + kWorkDrainLimit;
    bool drained = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        drained = close_and_drain_work(std::clamp(left, std::chrono::milliseconds(0), kEndWorkAgain));
        if (drained || left <= kEndWorkAgain) break;
        app->end_running_work();
    }
    // Taken once the tasks are over: an install finishing meanwhile asks here.
    std::function<void()> then = app->take_after_way_out();
    if (!drained) {
        // A task is stuck (a request that will not end): the services it
        // uses must stay standing, so leave without taking them down.
        std::fprintf(stderr, "venno-island: una tarea no terminó; se sale sin esperarla\n");
        flush_writes();
        std::fflush(nullptr);
        if (then) then();
        std::_Exit(code);
    }
    app.reset();
    flush_writes();
    mark_way_out_done();
    if (then) then();
    return code;
}

bool has_flag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0) return true;
    return false;
}

}  // namespace

int run(int argc, char** argv) {
    // Before any library can change how signals are handled.
    const std::vector<int> heeded_signals = quit_signals_to_heed();

    // The contract the page is checked against: printed before anything
    // starts, so it needs no display and leaves a running island alone.
    if (has_flag(argc, argv, "--list-commands")) {
        App app;
        std::fputs(command_listing(app.commands()).c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    choose_display_backend();

    ShellOptions options;
    options.automation = has_flag(argc, argv, "--automation");
    options.events = event_table();
    auto app = std::make_unique<App>();
    options.commands = app->commands();
    // Main-loop callbacks reach the App through `app`, which is empty once the
    // way out has taken it down.
    options.preview_port = [&app] { return app ? app->preview_port() : 0; };

    if (!claim_single_instance(argc, argv, [&app] { return app ? &app->island() : nullptr; }))
        return 0;  // handed over to the running one

    // Forked while the process is still small; children started from here on
    // end with the island however it ends.
    if (auto kept = start_child_keeper(); !kept)
        std::fprintf(stderr, "venno-island: los procesos hijos no quedan vigilados: %s\n", kept.error().c_str());

    Context context = build_context_on_big_stack();
    if (!context.ok) {
        std::fprintf(stderr, "venno-island: %s\n", context.error.c_str());
        return 101;
    }

    // Off the main thread while the toolkit and the web engine start.
    open_curl_early();
    if (auto built = build_application(options); !built) fatal("error al iniciar Venno Island");

    // The main context only dispatches these while the loop runs, but a
    // context iterated during the way out must not reach a destroyed App.
    quit_on_signals(heeded_signals, [&app] {
        if (app) app->quit();
    });
    int code = run_event_loop([&app] { return app->start(); });
    return take_down(app, code);
}

}  // namespace venno
