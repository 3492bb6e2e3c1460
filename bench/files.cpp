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

#include "measure.h"
#include "kernel/image.h"
#include "system/desktop_files.h"
#include "system/thumbs.h"

namespace {

namespace fs = std::filesystem;
using bench::median_ms;
using bench::report;
using bench::run;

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
    const double thumb_peer = median_ms(9, [&] {
        run({"gdk-pixbuf-thumbnailer", "-s", "64", jpeg.string(), (root / "t.png").string()});
    });
    report("file_thumb, 4000x3000 JPEG, 64", thumb_ours, thumb_peer, 1.2);
    fs::remove_all(root);
    return 0;
}
