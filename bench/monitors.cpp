// 50 website checks at once through the command table against a loopback
// server that answers after 200 ms, against curl fetching the same 50
// addresses in parallel, in the same run. Goals: wall time at most 1.3 times
// curl's, median latencyMs at most 1.2 times curl's median time to first byte.
//   venno_bench_monitors
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "kernel/command.h"
#include "lib/app.h"

namespace {

// The program's commands, as the island builds them. Never destroyed:
// task threads may still run when the benchmark exits.
std::span<const venno::CommandEntry> bench_commands() {
    static const venno::App* app = new venno::App;
    return app->commands();
}

using Clock = std::chrono::steady_clock;
constexpr int kChecks = 50;
constexpr double kWallGoal = 1.3;
constexpr double kLatencyGoal = 1.2;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Run {
    double wall_ms = 0;
    double median_ms = 0;
};

std::vector<std::string> addresses(int port) {
    std::vector<std::string> out;
    for (int i = 0; i < kChecks; ++i)
        out.push_back("http://127.0.0.1:" + std::to_string(port) + "/p" + std::to_string(i));
    return out;
}

// The library listens with a backlog of 5, compiled in: most of 50
// simultaneous connects would wait for SYN retries (1 s, then 3 s) and those
// would decide the figures. Listening again on the bound socket raises it.
void widen_backlog(int port) {
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 && address.sin_family == AF_INET &&
            ntohs(address.sin_port) == port) {
            listen(fd, 128);
            return;
        }
    }
}

Run island(const std::vector<std::string>& urls) {
    std::vector<std::future<venno::Reply>> answers;
    const auto start = Clock::now();
    for (const auto& url : urls) {
        auto promise = std::make_shared<std::promise<venno::Reply>>();
        answers.push_back(promise->get_future());
        venno::Invocation call{"monitor_check_website",
                               {{"url", url}},
                               "island",
                               venno::Responder([promise](venno::Reply r) { promise->set_value(std::move(r)); })};
        venno::handle_invocation(bench_commands(), std::move(call));
    }
    std::vector<double> latencies;
    for (auto& a : answers) {
        auto reply = a.get();
        auto value = venno::json::parse(reply.body, nullptr, false);
        if (!reply.ok || !value.is_object() || !value["latencyMs"].is_number()) {
            std::fprintf(stderr, "check failed: %s\n", reply.body.c_str());
            std::exit(1);
        }
        latencies.push_back(value["latencyMs"].get<double>());
    }
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), median(latencies)};
}

Run curl(const std::vector<std::string>& urls) {
    std::string command = "curl --parallel --parallel-max 50 -s -w '%{time_starttransfer}\\n'";
    for (const auto& url : urls) command += " -o /dev/null '" + url + "'";
    command += " 2>/dev/null";
    const auto start = Clock::now();
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) std::exit(1);
    std::vector<double> times;
    double seconds = 0;
    while (std::fscanf(out, "%lf", &seconds) == 1) times.push_back(seconds * 1000);
    if (pclose(out) != 0 || times.size() != urls.size()) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), median(times)};
}

}  // namespace

int main() {
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(2 * kChecks); };
    server.Get(R"(/p\d+)", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        res.set_content("ok", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    widen_backlog(port);
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();

    const auto urls = addresses(port);
    island(urls);  // warm-up: threads and the resolver
    const Run ours = island(urls);
    const Run peer = curl(urls);
    server.stop();
    serving.join();

    const double wall = ours.wall_ms / peer.wall_ms, latency = ours.median_ms / peer.median_ms;
    std::printf(
        "monitors: wall %.0f ms vs curl %.0f ms (%.2fx, goal %.1fx); median latency %.0f ms vs ttfb %.0f ms "
        "(%.2fx, goal %.1fx)\n",
        ours.wall_ms, peer.wall_ms, wall, kWallGoal, ours.median_ms, peer.median_ms, latency, kLatencyGoal);
    return wall <= kWallGoal && latency <= kLatencyGoal ? 0 : 1;
}
