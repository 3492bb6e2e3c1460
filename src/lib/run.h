#pragma once
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace venno {

// The whole program: start-up, the event loop, and the exit code.
int run(int argc, char** argv);

// OS layer.
// Runs fn(arg) on a new thread with the given stack size and waits for it;
// false when the thread cannot start (run_posix.cpp).
bool run_on_big_stack(std::size_t stack_bytes, void (*fn)(void*), void* arg);
// Picks the windowing backend before GTK starts (run_linux.cpp).
void choose_display_backend();
// The desktop's ways of asking a program to end (log-out's SIGTERM, a
// terminal's SIGINT and SIGHUP), less those the program was started with
// ignored: nohup ignores SIGHUP and a shell's background job SIGINT, and
// such a start means to outlive them. Read before anything else runs
// (run_linux.cpp).
std::vector<int> quit_signals_to_heed();
// Each of `signals` calls quit on the main loop (run_linux.cpp).
void quit_on_signals(std::span<const int> signals, std::function<void()> quit);

}  // namespace venno
