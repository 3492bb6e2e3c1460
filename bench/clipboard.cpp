// The clipboard list and the Downloads listing against the tools that do the
// same job, in the same run: clipboard_list's search over 2,000 rows against
// that SELECT timed by the sqlite3 shell (.timer on), and downloads_list over
// 5,000 files against GNU `ls -lt`. Prints each median and its ratio.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/database.h"
#include "kernel/paths.h"
#include "kernel/storage.h"
#include "modules/clipboard/store.h"
#include "modules/productivity/downloads.h"

// Declared here so posix_spawnp can pass this process's own environment to each child it starts.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Used both as the number of timed clip_list calls and as the number of SELECT lines written into
// the shell script, so both medians come from 25 samples.
constexpr int kRounds = 25;
// The search term is written into the SQL as a literal. Against the seeded rows, the LIKE matches
// texto 1, 10–19, 100–199 and 1000–1999, which is 1,111 rows, and LIMIT keeps the first 200 in the
// ORDER BY order.
constexpr const char* kSelect =
    "SELECT id,kind,text,image,pinned,created FROM clip WHERE ('texto 1' = '' OR text LIKE '%' || 'texto 1' || '%') "
    "ORDER BY pinned DESC, created DESC LIMIT 200;";

// Sorts its own copy. For an even count it returns the upper of the two middle values: four
// samples give index 2, the third smallest.
double median(std::vector<double> xs) {
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
}

// Each call is timed on the steady clock in milliseconds. With 25 rounds the median is index 12,
// the 13th fastest.
double median_ms(int rounds, const std::function<void()>& fn) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        fn();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return median(times);
}

// Runs a program, its standard input from `input` and output into `output`.
void run(std::vector<std::string> args, const std::string& input = "/dev/null",
         const std::string& output = "/dev/null") {
    // The strings are pointed at in place. Taking args by value keeps them writable and alive
    // until posix_spawnp has copied them.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    // Standard output is created or truncated with mode 0600. Standard error is left inherited, so
    // the child's errors still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawnp looks argv[0] up on PATH. A spawn that fails ends the whole benchmark.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Blocks until the child ends; its exit status is not looked at.
    waitpid(pid, nullptr, 0);
}

// A ratio under the goal means our side is fast enough: 3.0 ms against 1.5 ms prints 2.00.
void report(const char* what, double ours, double peer, double goal) {
    std::printf("%-36s %8.3f ms  peer %8.3f ms  ratio %.2f (goal <= %.1f)\n", what, ours, peer, ours / peer, goal);
}

// The sqlite3 shell's own timings of the SELECT ("Run Time: real S ..."), rows
// sent to /dev/null.
double sqlite_shell_ms(const fs::path& root) {
    const auto script = root / "timed.sql";
    const auto timings = root / "timings.txt";
    {
        std::ofstream out(script);
        // .output sends the rows to /dev/null, while .timer on makes the shell print one Run Time
        // line per statement to its standard output, which run points at the timings file.
        out << ".output /dev/null\n.timer on\n";
        for (int i = 0; i < kRounds; ++i) out << kSelect << "\n";
    }
    // The script goes in as the shell's standard input. The shell must open the same file
    // open_database seeded under root, or the comparison is against an empty table.
    run({"sqlite3", (root / "venno.db").string()}, script.string(), timings.string());
    std::ifstream in(timings);
    std::vector<double> times;
    for (std::string line; std::getline(in, line);) {
        double real = 0;
        // Lines that do not parse are skipped. "Run Time: real 0.002 user ..." becomes 2.0 ms.
        if (std::sscanf(line.c_str(), "Run Time: real %lf", &real) == 1) times.push_back(real * 1000);
    }
    if (times.empty()) {
        std::fprintf(stderr, "the sqlite3 shell printed no timings\n");
        std::exit(1);
    }
    return median(times);
}

}  // namespace

int main() {
    char pattern[] = "/tmp/venno-bench-clipboard.XXXXXX";
    // mkdtemp replaces the XXXXXX in pattern in place, so pattern then holds the real directory
    // name.
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path root = pattern;
    if (!venno::open_database(root)) return 1;
    venno::set_app_data_dir(root);
    {
        // The lock lives only in this block, so it is released before the timed clip_list calls.
        auto db = venno::lock_database();
        if (!db) return 1;
        // Builds 2,000 rows. i % 50 = 0 pins 40 of them, created rises by 1 ms per row, and the
        // hash is i in 16 hex digits, so each row's hash is distinct.
        const char* seed =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO clip(kind,text,image,hash,pinned,created) "
            "SELECT 'text', 'texto ' || i || ' copiado de algún sitio con unas cuantas palabras más', NULL, "
            "printf('%016x', i), i % 50 = 0, 1700000000000 + i FROM n;";
        if (sqlite3_exec(*db, seed, nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
    }
    // The timed work includes building the JSON text, because the shell also has to format its
    // rows. A failed list ends the benchmark.
    const double list_ours = median_ms(kRounds, [] {
        auto items = venno::clip_list("texto 1");
        if (!items) std::exit(1);
        std::string body = venno::json(items->size()).dump();
        for (const auto& item : *items) body += venno::clip_item_json(item).dump();
    });
    const double list_peer = sqlite_shell_ms(root);
    report("clipboard_list, query, 2000 rows", list_ours, list_peer, 3.0);

    const fs::path folder = root / "Downloads";
    fs::create_directories(folder);
    // Each file holds its own index as text.
    for (int i = 0; i < 5000; ++i) std::ofstream(folder / ("descarga " + std::to_string(i) + ".zip")) << i;
    // Fifteen rounds, so the median is the 8th fastest.
    const double downloads_ours = median_ms(15, [&] {
        auto entries = venno::list_downloads_in(folder.string(), venno::kDefaultDownloads);
        std::string body;
        for (const auto& e : entries) body += venno::download_entry_json(e).dump();
    });
    // Each round includes starting ls, and its listing goes to /dev/null.
    const double downloads_peer = median_ms(15, [&] { run({"ls", "-lt", folder.string()}); });
    report("downloads_list, 5000 files", downloads_ours, downloads_peer, 1.5);
    // Also deletes the database file, which lives under root.
    fs::remove_all(root);
    return 0;
}
