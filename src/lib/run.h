#pragma once
#include <cstddef>
#include <functional>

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
// terminal's SIGINT and SIGHUP) call quit on the main loop (run_linux.cpp).
void quit_on_signals(std::function<void()> quit);

}  // namespace venno
