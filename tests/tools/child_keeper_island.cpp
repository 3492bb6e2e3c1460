// Stands in for the island in the child keeper's tests: starts the keeper
// (with the grace `--grace-ms=N` names, else the program's own), then one
// child per shell line given, writes each child's id to stdout, one per line,
// and waits to be killed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "kernel/process.h"

int main(int argc, char** argv) {
    int first = 1;
    auto grace = venno::kChildKeeperGrace;
    constexpr std::string_view grace_option = "--grace-ms=";
    if (argc > 1 && std::string_view(argv[1]).starts_with(grace_option)) {
        grace = std::chrono::milliseconds(std::atol(argv[1] + grace_option.size()));
        first = 2;
    }
    if (auto kept = venno::start_child_keeper(grace); !kept) {
        std::fprintf(stderr, "keeper: %s\n", kept.error().c_str());
        return 2;
    }
    std::vector<std::unique_ptr<venno::ChildProcess>> children;
    for (int i = first; i < argc; ++i) {
        venno::ProcessOptions options;
        options.argv = {"/bin/sh", "-c", argv[i]};
        options.limit = venno::kNoTimeLimit;
        auto child = venno::ChildProcess::start(std::move(options));
        if (!child) {
            std::fprintf(stderr, "start: %s\n", child.error().c_str());
            return 3;
        }
        std::printf("%d\n", (*child)->pid());
        children.push_back(std::move(*child));
    }
    std::fflush(stdout);
    for (;;) ::pause();
}
