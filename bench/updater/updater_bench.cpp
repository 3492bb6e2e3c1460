// Download and signature check of a 64 MiB signed package from 127.0.0.1:
// the updater's own functions against `curl -o` plus `minisign -Vm` on the
// same files, in the same run. Prints both medians and their ratio (goal:
// at most 1.3).
//   venno_bench_updater [runs]
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernel/base64.h"
#include "modules/extras/updater.h"

using namespace venno;
namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary. A file that cannot be opened gives an empty string.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs through the shell, so pipelines and redirections work. Any nonzero status ends the
// benchmark.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// Elapsed wall time of one call, in seconds.
double seconds_of(const std::function<void()>& fn) {
    auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// With the default five runs this is index 2, the third fastest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // The first argument sets the number of timed rounds; without it there are five.
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    char pattern[] = "/tmp/venno-bench-updater.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;

    // 64 << 20 is 67,108,864 bytes, a multiple of 8, so the loop fills every byte. The fixed seed
    // 7 gives the same package on every run.
    std::string package(64u << 20, '\0');
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= package.size(); i += 8) {
        auto word = random();
        std::memcpy(package.data() + i, &word, 8);
    }
    std::ofstream(dir / "package", std::ios::binary) << package;
    // -W creates a key pair without a password, so signing below needs no input.
    run("minisign -G -W -p " + (dir / "key.pub").string() + " -s " + (dir / "key.sec").string() + " >/dev/null");
    // Writes package.minisig beside the package, with version:9.9.9 as its trusted comment.
    run("minisign -S -s " + (dir / "key.sec").string() + " -m " + (dir / "package").string() +
        " -t version:9.9.9 >/dev/null");
    const std::string signature = slurp(dir / "package.minisig");
    // read_public_key is handed the whole key.pub file, base64-encoded.
    auto key = read_public_key(base64_encode(slurp(dir / "key.pub")));
    if (!key) return 1;

    httplib::Server server;
    // Every request is answered with the same in-memory 64 MiB body.
    server.Get("/package", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(package, "application/octet-stream");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/package";

    std::vector<double> ours, peer;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(seconds_of([&] {
            // Each round truncates the output file, so it starts empty, and O_CLOEXEC keeps the
            // descriptor out of child processes.
            int fd = ::open((dir / "ours").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            UpdateOffer offer{"9.9.9", "", "", url, signature};
            // The progress callback does nothing, so only the download and the check are timed.
            auto done = download_verified(offer, *key, fd, [](const UpdateProgress&) {});
            ::close(fd);
            if (!done) {
                std::fprintf(stderr, "download: %s\n", done.error().c_str());
                std::exit(1);
            }
        }));
        peer.push_back(seconds_of([&] {
            // Both tools run through one shell call. The verify runs only if curl succeeds, and
            // process startup counts toward the peer's time.
            run("curl -s -o " + (dir / "peer").string() + " " + url + " && minisign -Vm " + (dir / "peer").string() +
                " -x " + (dir / "package.minisig").string() + " -p " + (dir / "key.pub").string() + " -q");
        }));
    }
    // The server is stopped and its thread joined before the directory with the keys and files is
    // removed.
    server.stop();
    serving.join();
    fs::remove_all(dir);

    // Above 1 our side is slower: 1.2 s against 1.0 s prints 1.20.
    const double a = median(ours), b = median(peer);
    std::printf("updater: download + verify 64 MiB: %.3f s, curl + minisign: %.3f s, ratio %.2f (goal <= 1.30)\n", a, b,
                a / b);
    return 0;
}
