#pragma once
// Stand-ins for the desktop's handlers: a .desktop entry in this test's
// private data folder, named the default for a type in mimeapps.list, runs a
// script that writes the one argument it got into a FIFO. Installed before
// anything asks GIO, which reads its application lists once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace venno::testing {

struct FakeHandler {
    std::string name;       // "obsidian", "folders"
    std::string mime_type;  // "x-scheme-handler/obsidian", "inode/directory"
    std::filesystem::path fifo;

    // The argument the handler is started with next, or nothing when it is
    // not started within the limit.
    std::optional<std::string> next_argument(std::chrono::seconds limit = std::chrono::seconds(30)) const {
        auto received = std::async(std::launch::async, [path = fifo] {
            std::ifstream in(path);  // opens once the handler writes
            return std::string(std::istreambuf_iterator<char>(in), {});
        });
        if (received.wait_for(limit) == std::future_status::ready) return received.get();
        int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0) ::close(unblock);
        return std::nullopt;
    }
};

inline std::vector<FakeHandler> install_fake_handlers(const std::vector<std::pair<std::string, std::string>>& wanted) {
    namespace fs = std::filesystem;
    const fs::path data = std::getenv("XDG_DATA_HOME"), config = std::getenv("XDG_CONFIG_HOME");
    const fs::path apps = data / "applications";
    fs::create_directories(apps);
    fs::create_directories(config);
    std::vector<FakeHandler> handlers;
    std::ofstream list(config / "mimeapps.list");
    list << "[Default Applications]\n";
    for (const auto& [name, type] : wanted) {
        FakeHandler h{name, type, data / (name + ".fifo")};
        ::mkfifo(h.fifo.c_str(), 0600);
        const fs::path script = data / (name + ".sh");
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << h.fifo.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        std::ofstream(apps / ("venno-test-" + name + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=Test " << name << "\nExec=" << script.string()
            << " %u\nMimeType=" << type << ";\n";
        list << type << "=venno-test-" << name << ".desktop\n";
        handlers.push_back(h);
    }
    return handlers;
}

}  // namespace venno::testing
