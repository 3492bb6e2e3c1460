// The plugins folder handed to the desktop's folder handler: a private
// desktop whose inode/directory handler writes the one argument it got into
// a FIFO.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include "kernel/paths.h"
#include "modules/plugins/plugins.h"
#include "support/call.h"
#include "support/fifo.h"

namespace venno {
namespace {

namespace fs = std::filesystem;

TEST(PluginsOpenFolder, CreatesTheFolderAndHandsItsUriToTheFolderHandler) {
    const fs::path data = std::getenv("XDG_DATA_HOME"), config = std::getenv("XDG_CONFIG_HOME");
    const fs::path apps = data / "applications";
    fs::create_directories(apps);
    fs::create_directories(config);
    const fs::path fifo = data / "folder.fifo", script = data / "folders.sh";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << fifo.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(apps / "venno-test-folders.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test folders\nExec=" << script.string()
        << " %u\nMimeType=inode/directory;\n";
    std::ofstream(config / "mimeapps.list") << "[Default Applications]\ninode/directory=venno-test-folders.desktop\n";

    // A data folder whose name needs escaping in a URI.
    const fs::path app_data = data / "es.venno island";
    set_app_data_dir(app_data);
    auto answer = testing::call_command("plugins_open_folder");
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, nullptr);
    EXPECT_TRUE(fs::is_directory(app_data / "plugins"));
    const auto received = testing::read_fifo(fifo);  // the handler's write waits for this reader
    ASSERT_TRUE(received) << "the folder handler never ran";
    // GIO hands a local folder over as its URI or, to some handlers, as its path.
    EXPECT_THAT(*received, ::testing::AnyOf((app_data_dir() / "plugins").string(),
                                            "file://" + data.string() + "/es.venno%20island/plugins"));
}

}  // namespace
}  // namespace venno
