// Microphone use against a real PulseAudio server, recorded by pacat.
#include <gtest/gtest.h>

#include "support/call.h"
#include "support/event_recorder.h"
#include "system/privacy.h"
#include "system/tools.h"

namespace venno {
namespace {

// Generous: the server and the watcher may share a loaded machine.
constexpr auto kWait = std::chrono::seconds(90);

using testing::call_command;
using testing::EventRecorder;
using testing::run_tool;
using testing::RunningTool;

TEST(MicrophoneUse, RecordingStreamsNameTheirProgram) {
    EventRecorder events;
    BackgroundWatch watch([](WatchControl& control) { microphone_watch_loop(PrivacySources{}, control); });
    ASSERT_TRUE(watch.wait_ready());
    {
        RunningTool recorder({"pacat", "--record", "--device=venno_mic", "/dev/null"});
        ASSERT_TRUE(recorder.started());
        auto in_use = events.wait_for("privacy://state", kWait);
        ASSERT_TRUE(in_use);
        EXPECT_EQ((*in_use)["micInUseBy"], json::array({"pacat"}));
        EXPECT_EQ((*in_use)["microphones"], json::array({"Null Input"}));

        auto answer = call_command(PrivacyService().commands(), "privacy_state");
        ASSERT_TRUE(answer.ok);
        EXPECT_EQ(answer.value["micInUseBy"], json::array({"pacat"}));

        // A change that leaves the same programs in use sends nothing: the
        // next event is the one for the recording's end.
        std::string outputs = run_tool({"pactl", "list", "short", "source-outputs"});
        run_tool({"pactl", "set-source-output-volume", outputs.substr(0, outputs.find('\t')), "50%"});
    }
    auto released = events.wait_for("privacy://state", kWait, 1);
    ASSERT_TRUE(released);
    EXPECT_EQ((*released)["micInUseBy"], json::array());
    EXPECT_EQ(events.payloads("privacy://state").size(), 2u);
}

}  // namespace
}  // namespace venno
