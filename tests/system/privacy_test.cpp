// Camera use against a fixture "video" node that a child process holds open.
#include "system/privacy.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/call.h"
#include "support/event_recorder.h"
#include "support/scratch.h"
#include "system/tools.h"

namespace venno {
namespace {

// Generous: the server and the watcher may share a loaded machine.
constexpr auto kWait = std::chrono::seconds(90);

using testing::EventRecorder;
using testing::RunningTool;
using testing::ScratchDir;

TEST(PrivacyNames, ProgramFromTheExecutableLink) {
    EXPECT_EQ(program_of_exe("/usr/bin/cheese"), "cheese");
    EXPECT_EQ(program_of_exe("/opt/zoom/zoom (deleted)"), "zoom");
    EXPECT_EQ(program_of_exe(""), "");
}

class CameraUse : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dev_ / "video0") << "";
        std::ofstream(dev_ / "other") << "";
        sources_ = {"/proc", dev_.path(), "video"};
    }
    std::string node() const { return (dev_ / "video0").string(); }
    ScratchDir dev_;
    PrivacySources sources_;
};

TEST_F(CameraUse, ProcessesHoldingAVideoNodeAreListed) {
    EXPECT_EQ(camera_users(sources_), std::vector<std::string>{});
    {
        RunningTool holder({"sleep", "1000"}, node().c_str());
        RunningTool bystander({"sleep", "1000"}, (dev_ / "other").c_str());
        ASSERT_TRUE(holder.started());
        // posix_spawn returns once the child runs the program, node open.
        EXPECT_EQ(camera_users(sources_), std::vector<std::string>{"sleep"});
        // The service answers from where it was told to look.
        PrivacyService service(sources_);
        auto answer = testing::call_command(service.commands(), "privacy_state");
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(answer.value["cameraInUseBy"], json::array({"sleep"}));
    }
    EXPECT_EQ(camera_users(sources_), std::vector<std::string>{});
    // A plain file answers no capture query: no camera.
    EXPECT_EQ(list_cameras(sources_), std::vector<std::string>{});
}

TEST_F(CameraUse, WatcherSendsWhenTheUsersChange) {
    EventRecorder events;
    BackgroundWatch watch([this](WatchControl& control) { webcam_watch_loop(sources_, control); });
    ASSERT_TRUE(watch.wait_ready());
    {
        RunningTool holder({"sleep", "1000"}, node().c_str());
        auto in_use = events.wait_for("privacy://state", kWait);
        ASSERT_TRUE(in_use);
        EXPECT_EQ((*in_use)["cameraInUseBy"], json::array({"sleep"}));
    }
    auto released = events.wait_for("privacy://state", kWait, 1);
    ASSERT_TRUE(released);
    EXPECT_EQ((*released)["cameraInUseBy"], json::array());
}

}  // namespace
}  // namespace venno
