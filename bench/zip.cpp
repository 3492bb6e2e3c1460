// The ZIP job against Info-ZIP's `zip -r -6` on the same 200 MB tree, same
// run: text that deflates well, bytes that do not (as photos and videos), and
// many small files. Goals: time at most 1.0 times, size at most 1.01 times.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kernel/process.h"
#include "timing.h"
#include "modules/productivity/zip.h"

namespace {

namespace fs = std::filesystem;
using venno::bench::Clock;
using venno::bench::median;
using venno::bench::ms_since;

// Creates the parent folders first, so nested paths such as src/m7/f7.c can be written in any
// order. Binary mode writes the noise bytes unchanged.
void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Words in varying order: compresses about as well as prose and code do.
std::string text(std::mt19937_64& rng, std::size_t bytes) {
    // std::size(words) is 19, so each word is picked by rng() % 19, and a space follows every
    // word.
    static const char* words[] = {"venno",  "isla",  "archivo", "carpeta", "comprimir", "int", "return",
                                  "const",  "while", "struct",  "the",     "of",        "and", "datos",
                                  "página", "{",     "}",       ";",       "\n"};
    std::string out;
    out.reserve(bytes);
    while (out.size() < bytes) {
        out += words[rng() % std::size(words)];
        out += ' ';
    }
    // The last word usually runs past the target, so the text is cut to exactly `bytes`, even
    // mid-word.
    out.resize(bytes);
    return out;
}

std::string noise(std::mt19937_64& rng, std::size_t bytes) {
    std::string out(bytes, '\0');
    // Only whole 8-byte blocks are filled, and a shorter tail stays zero. 4,000,000 is a multiple
    // of 8, so the clips have no zero tail.
    for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
        const std::uint64_t v = rng();
        std::copy_n(reinterpret_cast<const char*>(&v), 8, out.data() + i);
    }
    return out;
}

void make_tree(const fs::path& root) {
    // A fixed seed makes every run build the same tree, so sizes and times compare across runs.
    std::mt19937_64 rng(2026);
    // 200 × 500,000 gives 100 MB of text, 20 × 4,000,000 gives 80 MB of noise and 2,000 × 10,000
    // gives 20 MB of small files across 40 folders (i % 40): 200 MB in all.
    for (int i = 0; i < 200; ++i) write(root / "docs" / ("doc" + std::to_string(i) + ".txt"), text(rng, 500'000));
    for (int i = 0; i < 20; ++i) write(root / "media" / ("clip" + std::to_string(i) + ".mp4"), noise(rng, 4'000'000));
    for (int i = 0; i < 2000; ++i)
        write(root / "src" / ("m" + std::to_string(i % 40)) / ("f" + std::to_string(i) + ".c"), text(rng, 10'000));
}

}  // namespace

int main() {
    char pattern[] = "/tmp/venno-bench-zip.XXXXXX";
    const fs::path work = mkdtemp(pattern);
    const fs::path tree = work / "tree";
    make_tree(tree);

    // Three runs of each tool. The reported times are the medians of the three.
    constexpr int kRuns = 3;
    std::vector<double> ours, peers;
    std::uintmax_t our_size = 0, peer_size = 0;
    for (int i = 0; i < kRuns; ++i) {
        auto start = Clock::now();
        // Level 6 matches zip's -6. Each archive is deleted after it is measured, so every run
        // starts from the same folder contents.
        auto r = venno::zip_job({tree.string()}, 6, work.string());
        ours.push_back(ms_since(start));
        if (!r) {
            std::fprintf(stderr, "zip_job: %s\n", r.error().c_str());
            return 1;
        }
        // Overwritten on every run, so the size reported is the last run's. The tree is the same
        // each time.
        our_size = fs::file_size(r->path);
        fs::remove(r->path);

        venno::ProcessOptions peer;
        // Run from `work` with the relative name "tree", so the peer archives the same folder. -q
        // keeps zip's per-file listing off the output.
        peer.argv = {"zip", "-r", "-6", "-q", (work / "peer.zip").string(), "tree"};
        peer.cwd = work;
        peer.limit = std::chrono::minutes(10);
        start = Clock::now();
        auto z = venno::run_process(peer);
        peers.push_back(ms_since(start));
        // Counts both a process that could not run and a non-zero exit as failure, stopping the
        // benchmark before anything is printed.
        if (!z || z->exit_code != 0) {
            std::fprintf(stderr, "zip failed\n");
            return 1;
        }
        peer_size = fs::file_size(work / "peer.zip");
        fs::remove(work / "peer.zip");
    }
    // The work folder is removed before the report, which uses only the values already collected.
    fs::remove_all(work);

    // Above 1.0 means our job was slower than zip, and the line is then marked OVER.
    const double time_ratio = median(ours) / median(peers);
    // For example, 100.5 MB against 100 MB gives 1.005, which is within the 1.01 goal.
    const double size_ratio = static_cast<double>(our_size) / static_cast<double>(peer_size);
    std::printf("compress_zip vs zip -r -6 on 200 MB of mixed files, median of %d\n", kRuns);
    std::printf("  time %8.0f ms vs %8.0f ms  ratio %.3f (goal <= 1.0)%s\n", median(ours), median(peers), time_ratio,
                time_ratio > 1.0 ? "  OVER" : "");
    std::printf("  size %8ju B  vs %8ju B   ratio %.4f (goal <= 1.01)%s\n", our_size, peer_size, size_ratio,
                size_ratio > 1.01 ? "  OVER" : "");
}
