// memory_scan of a vault of 2,000 notes against GNU grep pulling the same
// notes' wiki links out (grep -rhoE '\[\[[^]]+\]\]'), both on a warm cache,
// measured in the same run. Prints the medians and the ratio (goal <= 1.5).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "modules/memory/vault.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double median_ms(int rounds, const std::function<void()>& fn) {
    fn();  // warm the page cache
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        fn();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void run(std::vector<std::string> args) {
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

// A note as the assistant writes them: front matter, a few paragraphs,
// links to other notes and tags.
std::string note_text(int i) {
    std::string text = "---\ntipo: recuerdo\ncreado: 2026-05-04 10:20\nfuente: Venno AI\n---\n# Nota " +
                       std::to_string(i) + "\n\n";
    for (int p = 0; p < 6; ++p)
        text += "Un párrafo de la nota con algo de texto corriente sobre el proyecto, ideas y fechas. Ver [[Nota " +
                std::to_string((i * 7 + p) % 2000) + "]] y #tema" + std::to_string(p) + ".\n\n";
    text += "Relacionado: [[Memoria IA]] · [[Nota " + std::to_string((i + 1) % 2000) + "]]\n#memoria #proyecto\n";
    return text;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/venno-bench-vault.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path root = pattern;
    for (int f = 0; f < 20; ++f) {
        const fs::path folder = root / ("Carpeta " + std::to_string(f));
        fs::create_directories(folder);
        for (int n = 0; n < 100; ++n) {
            int i = f * 100 + n;
            std::ofstream(folder / ("Nota " + std::to_string(i) + ".md")) << note_text(i);
        }
    }
    const double ours = median_ms(15, [&] {
        auto notes = venno::memory_scan(root.string());
        if (!notes || notes->size() != 2000) std::exit(1);
        venno::ordered_json list = venno::ordered_json::array();
        for (const auto& note : *notes) list.push_back(venno::to_json(note));
        if (list.dump().empty()) std::exit(1);
    });
    const double peer = median_ms(15, [&] { run({"grep", "-rhoE", "\\[\\[[^]]+\\]\\]", root.string()}); });
    std::printf("%-32s %8.2f ms  peer %8.2f ms  ratio %.2f (goal <= %.1f)\n", "memory_scan, 2000 notes", ours, peer,
                ours / peer, 1.5);
    fs::remove_all(root);
    return 0;
}
