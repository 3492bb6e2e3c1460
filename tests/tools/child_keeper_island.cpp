// Stands in for the island in the child keeper's tests: starts the keeper,
// then one child per shell line given, writes each child's id to stdout, one
// per line, and waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "kernel/process.h"

int main(int argc, char** argv) {
    if (auto kept = venno::start_child_keeper(); !kept) {
        std::fprintf(stderr, "keeper: %s\n", kept.error().c_str());
        return 2;
    }
    std::vector<std::unique_ptr<venno::ChildProcess>> children;
    for (int i = 1; i < argc; ++i) {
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
