#pragma once
// Timing shared by the native benchmarks: the median of repeated runs, a
// peer program run with its output dropped, and the line each ratio is
// printed on.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

inline double median_ms(int rounds, const std::function<void()>& fn) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        fn();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs the program (found on PATH) with its standard output dropped and
// waits for it; a program that cannot start ends the benchmark.
inline void run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    waitpid(pid, nullptr, 0);
}

inline void report(const char* what, double ours, double peer, double goal) {
    std::printf("%-32s %8.2f ms  peer %8.2f ms  ratio %.2f (goal <= %.1f)\n", what, ours, peer, ours / peer, goal);
}

}  // namespace bench
