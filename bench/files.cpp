// fs_list and file_thumb against the tools a desktop would use for the same
// job, measured in the same run: GNU `ls -l` on a folder of 2,000 files, and
// `gdk-pixbuf-thumbnailer -s 64` on a 4000 x 3000 JPEG. Prints each median
// and the ratio to its peer, with the goal beside it.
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

#include "kernel/image.h"
#include "system/shell.h"
#include "system/thumbs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double median_ms(int rounds, const std::function<void()>& fn) {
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

void report(const char* what, double ours, double peer, double goal) {
    std::printf("%-32s %8.2f ms  peer %8.2f ms  ratio %.2f (goal <= %.1f)\n", what, ours, peer, ours / peer, goal);
}

}  // namespace

int main() {
    char pattern[] = "/tmp/venno-bench-files.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path root = pattern;
    const fs::path folder = root / "many";
    fs::create_directories(folder);
    for (int i = 0; i < 2000; ++i) std::ofstream(folder / ("file " + std::to_string(i) + ".txt")) << i;

    const double list_ours = median_ms(15, [&] {
        if (!venno::list_directory(folder.string())) std::exit(1);
    });
    const double list_peer = median_ms(15, [&] { run({"ls", "-l", folder.string()}); });
    report("fs_list, 2000 files", list_ours, list_peer, 1.5);

    venno::Image photo{4000, 3000, std::vector<std::uint8_t>(std::size_t{4000} * 3000 * 4)};
    for (std::size_t i = 0; i < photo.rgba.size(); i += 4) {
        const std::size_t p = i / 4;
        photo.rgba[i] = static_cast<std::uint8_t>(p % 4000 / 16);
        photo.rgba[i + 1] = static_cast<std::uint8_t>(p / 4000 / 12);
        photo.rgba[i + 2] = static_cast<std::uint8_t>((p * 7) & 0xFF);
        photo.rgba[i + 3] = 255;
    }
    const fs::path jpeg = root / "photo.jpg";
    std::ofstream(jpeg, std::ios::binary) << *venno::encode_jpeg(photo, 90);
    const double thumb_ours = median_ms(9, [&] {
        if (!venno::thumbs_os::file_png(jpeg.string(), 64)) std::exit(1);
    });
    const double thumb_peer =
        median_ms(9, [&] { run({"gdk-pixbuf-thumbnailer", "-s", "64", jpeg.string(), (root / "t.png").string()}); });
    report("file_thumb, 4000x3000 JPEG, 64", thumb_ours, thumb_peer, 1.2);
    fs::remove_all(root);
    return 0;
}
