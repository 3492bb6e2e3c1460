#pragma once
// A desktop for the tests in the private HOME: applications whose launches
// are recorded in a marker file, a hicolor icon, and mimeapps.list naming
// the recorder as the handler of files and folders. Written before GIO first
// reads the application folders.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/image.h"
#include "support/scratch.h"

namespace venno::testing {

struct DesktopFixture {
    std::filesystem::path marker;  // one line per argument of each launch
    std::filesystem::path apps;    // $XDG_DATA_HOME/applications
};

inline std::filesystem::path env_path(const char* name) { return std::getenv(name); }

inline void write_entry(const std::filesystem::path& dir, const std::string& id, const std::string& body) {
    write_file(dir / id, "[Desktop Entry]\nType=Application\n" + body);
}

inline DesktopFixture install_desktop_fixture() {
    namespace fs = std::filesystem;
    DesktopFixture f;
    const fs::path data = env_path("XDG_DATA_HOME"), config = env_path("XDG_CONFIG_HOME");
    f.apps = data / "applications";
    f.marker = data / "launched.txt";
    fs::create_directories(f.apps);
    const fs::path recorder = data / "record.sh";
    write_file(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + f.marker.string() +
                             ".part'; done\nmv '" + f.marker.string() + ".part' '" + f.marker.string() + "'\n");
    ::chmod(recorder.c_str(), 0755);
    write_entry(f.apps, "venno-recorder.desktop",
                "Name=Venno Recorder\nExec=" + recorder.string() +
                    " %U\nMimeType=text/plain;inode/directory;application/octet-stream;\nIcon=venno-fixture\n");
    write_entry(f.apps, "venno-fixture.desktop",
                "Name=Venno Fixture\nExec=" + recorder.string() + " launched-fixture\nIcon=venno-fixture\n");
    write_entry(f.apps, "venno-uninstaller.desktop", "Name=Desinstalar Venno\nExec=/bin/true\n");
    write_entry(f.apps, "venno-uninstall2.desktop", "Name=UNINSTALL Venno Tool\nExec=/bin/true\n");
    write_entry(f.apps, "venno-dup-a.desktop", "Name=Venno Twin\nExec=/bin/true\n");
    write_entry(f.apps, "venno-dup-b.desktop", "Name=Venno Twin\nExec=/bin/true\n");
    write_entry(f.apps, "venno-dup-c.desktop", "Name=venno twin\nExec=/bin/true\n");
    write_entry(f.apps, "venno-hidden.desktop", "Name=Venno Hidden\nExec=/bin/true\nNoDisplay=true\n");
    write_entry(f.apps, "httpvenno.desktop", "Name=Venno Web Link\nExec=/bin/true\n");
    write_entry(f.apps, "https-venno.desktop", "Name=Venno Web Link Two\nExec=/bin/true\n");
    write_file(config / "mimeapps.list",
               "[Default Applications]\ntext/plain=venno-recorder.desktop\ninode/directory=venno-recorder.desktop\n"
               "application/octet-stream=venno-recorder.desktop\n");
    // A 48 px hicolor icon: a solid square, so its colour is easy to check.
    const fs::path icons = data / "icons" / "hicolor" / "48x48" / "apps";
    fs::create_directories(icons);
    Image square{48, 48, std::vector<std::uint8_t>(48 * 48 * 4)};
    for (std::size_t i = 0; i < square.rgba.size(); i += 4) {
        square.rgba[i] = 200;
        square.rgba[i + 1] = 30;
        square.rgba[i + 2] = 60;
        square.rgba[i + 3] = 255;
    }
    write_file(icons / "venno-fixture.png", *encode_png(square));
    write_file(data / "icons" / "hicolor" / "index.theme",
               "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nContext=Applications\n"
               "Type=Threshold\n");
    return f;
}

// The fixture of this test binary, installed on first use.
inline DesktopFixture& desktop_fixture() {
    static DesktopFixture f = install_desktop_fixture();
    return f;
}

// The recorded arguments of the next launch, waiting for the marker file the
// recorder moves into place when it is done; the marker is then removed.
inline std::vector<std::string> next_launch(const DesktopFixture& f,
                                            std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(f.marker) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> lines;
    std::string text = read_file(f.marker);
    std::filesystem::remove(f.marker);
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}  // namespace venno::testing
