// The terminal's cost against doing the same by hand, in one run:
//  - terminal_run of `true` through the command dispatcher, from the
//    terminal service's own command list, vs posix_spawn + waitpid of
//    /bin/sh -c true (goal: at most 1.5 times);
//  - completing a name in a folder of 10,000 entries, with the lists the
//    service's completion keeps, vs bash's compgen -f timed inside bash
//    (goal: at most 1.5 times).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <span>
#include <string>
#include <vector>

#include "kernel/command.h"
#include "kernel/process.h"
#include "timing.h"
#include "modules/productivity/completion.h"
#include "modules/productivity/terminal.h"

extern char** environ;

namespace {

using venno::bench::Clock;
using venno::bench::median;
using venno::bench::ms_since;

double dispatched_true(std::span<const venno::CommandEntry> commands) {
    std::promise<venno::Reply> answer;
    auto future = answer.get_future();
    venno::Invocation call;
    call.name = "terminal_run";
    call.args = {{"shell", "cmd"}, {"command", "true"}, {"confirmed", false}};
    call.responder = venno::Responder([&answer](venno::Reply r) { answer.set_value(std::move(r)); });
    const auto start = Clock::now();
    venno::handle_invocation(commands, std::move(call));
    auto reply = future.get();
    const double took = ms_since(start);
    if (!reply.ok) {
        std::fprintf(stderr, "terminal_run failed: %s\n", reply.body.c_str());
        std::exit(1);
    }
    return took;
}

double spawned_true() {
    const char* argv[] = {"/bin/sh", "-c", "true", nullptr};
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) std::exit(1);
    int status;
    waitpid(pid, &status, 0);
    return ms_since(start);
}

// Milliseconds per compgen -f over `rounds`, measured by bash itself.
double compgen_ms(const std::filesystem::path& folder, int rounds) {
    venno::ProcessOptions o;
    o.argv = {"bash",
              "-c",
              "cd \"$1\" && s=$EPOCHREALTIME; for ((i = 0; i < $2; i++)); do compgen -f f > /dev/null; done; "
              "e=$EPOCHREALTIME; echo \"$s $e\"",
              "bash",
              folder.string(),
              std::to_string(rounds)};
    auto r = venno::run_process(o);
    if (!r || r->exit_code != 0) std::exit(1);
    double s = 0, e = 0;
    std::sscanf(r->out.c_str(), "%lf %lf", &s, &e);
    return (e - s) * 1000.0 / rounds;
}

}  // namespace

int main() {
    venno::TerminalService terminal;
    const auto commands = terminal.commands();
    constexpr int kRuns = 200;
    std::vector<double> ours, peers;
    for (int i = 0; i < 10; ++i) (void)dispatched_true(commands), (void)spawned_true();
    for (int i = 0; i < kRuns; ++i) {
        ours.push_back(dispatched_true(commands));
        peers.push_back(spawned_true());
    }
    const double run_ratio = median(ours) / median(peers);
    std::printf("terminal_run `true` vs posix_spawn+waitpid, median of %d\n", kRuns);
    std::printf("  %8.3f ms vs %8.3f ms  ratio %.2f (goal <= 1.5)%s\n", median(ours), median(peers), run_ratio,
                run_ratio > 1.5 ? "  OVER" : "");

    char pattern[] = "/tmp/venno-bench-term.XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    for (int i = 0; i < 10'000; ++i) std::ofstream(folder / ("f" + std::to_string(i) + ".txt"));
    constexpr int kRounds = 20;
    // One owner across the rounds, as the service keeps one: the lists it
    // fills once are not counted again.
    venno::TerminalCompletion completion;
    std::vector<double> completions;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = Clock::now();
        auto items = completion.complete("cat f", "cmd", {}, folder.string());
        completions.push_back(ms_since(start));
        if (items.empty()) std::exit(1);
    }
    const double bash = compgen_ms(folder, kRounds);
    const double complete_ratio = median(completions) / bash;
    std::printf("completion in 10,000 entries vs bash compgen -f, median of %d\n", kRounds);
    std::printf("  %8.3f ms vs %8.3f ms  ratio %.2f (goal <= 1.5)%s\n", median(completions), bash, complete_ratio,
                complete_ratio > 1.5 ? "  OVER" : "");
    std::filesystem::remove_all(folder);
}
