#include "kernel/threads.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "kernel/guarded.h"
#include "kernel/work_pool.h"
#include "kernel/unicode.h"

namespace venno {
namespace {

thread_local std::string t_thread_name;

using MainRunner = std::function<void(std::function<void()>)>;

// The threads every area hands work to, and the hop onto the main loop.
struct Runtime {
    WorkPool tasks{64, std::chrono::seconds(30)};
    WorkPool blocking{256, std::chrono::seconds(10)};
    Guarded<MainRunner> main_runner;
};

// One of the program's few process-wide objects, and never destroyed: work
// is handed to it from every area and from library callbacks, and a worker
// still finishing a task must find its pool when the process exits.
Runtime& runtime() {
    static auto* r = new Runtime;
    return *r;
}

}  // namespace

void fatal(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

std::string os_thread_name(std::string_view name) { return std::string(utf8_prefix_bytes(name, 15)); }

Result<void> spawn_named_thread(std::string name, std::function<void()> body) {
    try {
        std::thread t([name, body = std::move(body)]() mutable {
            name_current_thread(std::move(name));
            body();
        });
        t.detach();
        return {};
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
}

void name_current_thread(std::string name) {
    set_os_thread_name(os_thread_name(name));
    t_thread_name = std::move(name);
}

std::string_view current_thread_name() { return t_thread_name; }

bool spawn_task(std::function<void()> fn) { return runtime().tasks.submit(std::move(fn)); }

bool spawn_blocking(std::function<void()> fn) { return runtime().blocking.submit(std::move(fn)); }

bool close_and_drain_work(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Tasks first: a task may still hand a job to the blocking pool.
    bool tasks = runtime().tasks.close_and_drain(deadline);
    bool blocking = runtime().blocking.close_and_drain(deadline);
    return tasks && blocking;
}

void run_on_main(std::function<void()> fn) {
    MainRunner runner = runtime().main_runner.snapshot();
    if (runner)
        runner(std::move(fn));
    else
        fn();
}

void install_main_runner(std::function<void(std::function<void()>)> runner) {
    runtime().main_runner.set(std::move(runner));
}

}  // namespace venno
