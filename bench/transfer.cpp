// A phone transfer session started through the command table against nginx
// on 127.0.0.1, in the same run, curl and wrk as the clients of both: one
// 1 GiB download and one 1 GiB upload (nginx: a static file and a WebDAV
// PUT), and 100 connections polling the session's state (nginx: the same
// JSON as a file). Goals: each transfer at least 0.6 times nginx's rate, the
// polls at least 0.6 times its requests per second.
//   venno_bench_transfer
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
namespace fs = std::filesystem;
constexpr double kTransferGoal = 0.6;
constexpr double kPollGoal = 0.6;
constexpr int kNginxPort = 47890;
pid_t g_nginx = 0;

std::string run_text(const std::string& command) {
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) std::exit(1);
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
    if (pclose(out) != 0) {
        std::fprintf(stderr, "failed: %s\n%s\n", command.c_str(), text.c_str());
        if (g_nginx > 0) kill(g_nginx, SIGTERM);
        std::exit(1);
    }
    return text;
}

double seconds_of(const std::string& command) {
    const auto start = Clock::now();
    run_text(command);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double requests_per_second(const std::string& url) {
    auto text = run_text("wrk -t4 -c100 -d5s '" + url + "'");
    auto at = text.find("Requests/sec:");
    if (at == std::string::npos) std::exit(1);
    return std::atof(text.c_str() + at + 13);
}

venno::json call(const std::string& name, venno::json args) {
    venno::Reply answer;
    venno::Invocation invocation{name, std::move(args), "island",
                                 venno::Responder([&](venno::Reply r) { answer = std::move(r); })};
    venno::handle_invocation(bench_commands(), std::move(invocation));
    if (!answer.ok) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), answer.body.c_str());
        std::exit(1);
    }
    return venno::json::parse(answer.body);
}

void report(const char* what, double ratio, double goal) {
    std::printf("transfer %-9s %.2fx nginx (goal >= %.1fx) %s\n", what, ratio, goal, ratio >= goal ? "ok" : "BELOW");
}

}  // namespace

int main() {
    char pattern[] = "/tmp/venno-bench-transfer.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path root = pattern;
    fs::create_directories(root / "www");
    fs::create_directories(root / "Descargas");
    const auto big = root / "www" / "big.bin";
    run_text("head -c 1073741824 /dev/urandom > '" + big.string() + "'");
    // Received files go to this run's own Downloads folder.
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    std::ofstream(root / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << (root / "Descargas").string() << "\"\n";

    auto state = call("transfer_start", {{"paths", {big.string()}}, {"texts", venno::json::array()}, {"maxMb", 2048}});
    const std::string url = state["url"];
    const std::string local = "http://127.0.0.1:" + url.substr(url.rfind(':') + 1);
    std::ofstream(root / "www" / "state.json") << run_text("curl -s '" + local + "/state'");

    std::ofstream(root / "nginx.conf") << "daemon off; master_process off; pid " << (root / "nginx.pid").string()
                                       << "; error_log " << (root / "error.log").string()
                                       << "; events {} http { access_log off; client_body_temp_path "
                                       << (root / "body").string() << "; server { listen 127.0.0.1:" << kNginxPort
                                       << "; root " << (root / "www").string()
                                       << "; client_max_body_size 2g; dav_methods PUT; } }\n";
    pid_t nginx = g_nginx = fork();
    if (nginx == 0) {
        execlp("nginx", "nginx", "-p", root.c_str(), "-c", (root / "nginx.conf").c_str(), nullptr);
        _exit(127);
    }
    const std::string peer = "http://127.0.0.1:" + std::to_string(kNginxPort);
    while (std::system(("curl -sf -o /dev/null " + peer + "/state.json").c_str()) != 0) usleep(100'000);

    const std::string down = "curl -sf -o /dev/null ";
    const double island_down = seconds_of(down + "'" + local + "/f/0'");
    const double nginx_down = seconds_of(down + peer + "/big.bin");
    // -T streams the file (--data-binary would read it into memory first).
    const double island_up = seconds_of("curl -sf -o /dev/null -H 'Expect:' -X POST -T '" + big.string() + "' '" +
                                        local + "/upload?name=up.bin'");
    const double nginx_up =
        seconds_of("curl -sf -o /dev/null -H 'Expect:' -T '" + big.string() + "' " + peer + "/up.bin");
    const double island_polls = requests_per_second(local + "/state");
    const double nginx_polls = requests_per_second(peer + "/state.json");

    call("transfer_stop", venno::json::object());
    kill(nginx, SIGTERM);
    waitpid(nginx, nullptr, 0);
    fs::remove_all(root);

    std::printf("download %.2f s (nginx %.2f s), upload %.2f s (nginx %.2f s), polls %.0f/s (nginx %.0f/s)\n",
                island_down, nginx_down, island_up, nginx_up, island_polls, nginx_polls);
    report("download", nginx_down / island_down, kTransferGoal);
    report("upload", nginx_up / island_up, kTransferGoal);
    report("polls", island_polls / nginx_polls, kPollGoal);
    return 0;
}
