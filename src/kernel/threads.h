#pragma once
// Task pool, blocking-job pool, named long-lived threads and the main-loop hop.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

#include "kernel/result.h"

namespace venno {

// Ends the process: the text on standard error, exit code 1.
[[noreturn]] void fatal(std::string_view text);

// Starts a detached long-lived thread with the program's name for it (the OS
// name is cut to 15 bytes; the full name stays readable via current_thread_name).
// Fails with the system's text when the thread cannot start.
Result<void> spawn_named_thread(std::string name, std::function<void()> body);

// Gives the calling thread the program's name for it, as spawn_named_thread
// does for the threads it starts.
void name_current_thread(std::string name);

// The full name given to spawn_named_thread, or "" on other threads.
std::string_view current_thread_name();

// The OS thread name for a program name: at most 15 bytes, never cutting a
// UTF-8 sequence in half.
std::string os_thread_name(std::string_view name);

// Runs fn on the shared task pool. False when no thread could take it (the
// caller refuses the request; the program goes on).
bool spawn_task(std::function<void()> fn);

// Runs fn on the blocking-job pool, apart from the task threads, so a task may
// wait for it without starving other tasks.
bool spawn_blocking(std::function<void()> fn);

// The way out: both pools refuse new work from now on (spawn_task and
// spawn_blocking answer false), and this waits until every task and job
// already queued or running has ended. False when some were still running
// after `limit`: what they use must then be left standing.
bool close_and_drain_work(std::chrono::milliseconds limit);

template <class F>
auto run_blocking(F&& fn) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto job = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
    auto future = job->get_future();
    if (!spawn_blocking([job] { (*job)(); })) {
        std::promise<R> refused;
        refused.set_exception(std::make_exception_ptr(std::runtime_error("sin hilos libres")));
        return refused.get_future();
    }
    return future;
}

// Runs fn (answering a Result) on the blocking-job pool and waits for it; a
// job that could not run answers the pool's text instead.
template <class F>
auto await_blocking(F&& fn) -> std::invoke_result_t<F> {
    auto future = run_blocking(std::forward<F>(fn));
    try {
        return future.get();
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

// The same for any result: `fallback` when the job could not run.
template <class F, class R = std::invoke_result_t<F>>
R await_blocking(F&& fn, R fallback) {
    auto future = run_blocking(std::forward<F>(fn));
    try {
        return future.get();
    } catch (const std::runtime_error&) {
        return fallback;
    }
}

// Runs fn on the GTK main loop. Until the shell installs its hook, fn runs
// inline on the calling thread (tests and early start-up).
void run_on_main(std::function<void()> fn);
void install_main_runner(std::function<void(std::function<void()>)> runner);

// OS layer: names the calling thread for the system (at most 15 bytes,
// as os_thread_name cuts it).
void set_os_thread_name(const std::string& name);

}  // namespace venno
