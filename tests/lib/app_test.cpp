#include "lib/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace venno {
namespace {

// The watchers start in their order: the window's own, media and music, then
// audio, network and both privacy watchers, and only then the clipboard and
// the Downloads folder.
TEST(App, WatchersStartInTheirOrder) {
    App app;
    std::vector<std::string> threads;
    for (const auto& watcher : app.watcher_starts())
        for (auto name : watcher.threads) threads.emplace_back(name);
    EXPECT_EQ(threads, (std::vector<std::string>{
                           "venno-cursor",
                           "venno-dropzone",
                           "venno-foreground",
                           "venno-media",
                           "venno-music-audio",
                           "venno-music-push",
                           "venno-audio",
                           "venno-network",
                           "venno-privacy-webcam",
                           "venno-privacy-microphone",
                           "venno-clipboard",
                           "venno-downloads",
                       }));
}

}  // namespace
}  // namespace venno
