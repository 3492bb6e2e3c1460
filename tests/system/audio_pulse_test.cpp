// Audio devices against a real PulseAudio server (tools/testenv --pulse: the
// null sink "venno_null" and the null source "venno_mic").
#include <pulse/pulseaudio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>

#include "support/call.h"
#include "support/event_recorder.h"
#include "support/scoped_env.h"
#include "system/audio.h"
#include "system/audio_pulse_linux.h"
#include "system/devices_commands.h"
#include "system/tools.h"

namespace venno {
namespace {

// Generous: the server and the watcher may share a loaded machine.
constexpr auto kWait = std::chrono::seconds(90);

using testing::call_command;
using testing::EventRecorder;
using testing::run_tool;

// The server keeps volumes in steps of 1/65536.
constexpr double kStep = 1.0 / 65536;

std::string pactl(std::vector<std::string> args) {
    args.insert(args.begin(), "pactl");
    return run_tool(args);
}

class AudioDevices : public ::testing::Test {
protected:
    void SetUp() override {
        pactl({"set-default-sink", "venno_null"});
        pactl({"set-default-source", "venno_mic"});
        pactl({"set-sink-volume", "venno_null", "20%"});
        pactl({"set-sink-mute", "venno_null", "0"});
        pactl({"set-source-mute", "venno_mic", "0"});
    }
    void TearDown() override {
        for (auto module : modules_) pactl({"unload-module", module});
        // Sinks a test made through other roads ("venno_burst").
        std::string list = pactl({"list", "short", "modules"});
        for (std::size_t at = 0; at < list.size();) {
            auto end = list.find('\n', at);
            auto line = list.substr(at, end == list.npos ? list.npos : end - at);
            if (line.find("sink_name=venno_burst") != line.npos)
                pactl({"unload-module", line.substr(0, line.find('\t'))});
            at = end == list.npos ? list.size() : end + 1;
        }
        SetUp();
    }
    // A second null sink for the length of the test.
    void add_sink(const std::string& name) {
        modules_.push_back(pactl(
            {"load-module", "module-null-sink", "sink_name=" + name, "sink_properties=device.description=" + name}));
    }
    std::vector<std::string> modules_;
};

TEST_F(AudioDevices, StateListsSinksAndMicrophonesButNoMonitors) {
    auto answer = call_command(device_commands(), "audio_state");
    ASSERT_TRUE(answer.ok) << answer.error;
    const json& state = answer.value;
    ASSERT_EQ(state["outputs"].size(), 1u);
    EXPECT_EQ(state["outputs"][0],
              json({{"id", "sink:venno_null"}, {"name", "Venno_Null"}, {"isDefault", true}, {"kind", "other"}}));
    ASSERT_EQ(state["inputs"].size(), 1u);
    EXPECT_EQ(state["inputs"][0]["id"], "source:venno_mic");
    EXPECT_EQ(state["inputs"][0]["kind"], "microphone");
    EXPECT_NEAR(state["volume"].get<double>(), 0.2, kStep);
    EXPECT_EQ(state["muted"], false);
}

TEST_F(AudioDevices, SetDefaultRefusesWhatNamesNoDevice) {
    add_sink("venno_other");
    const std::string ids[] = {
        "",
        "sink:",
        "{0.0.0.00000000}.x",
        "sink:nope",
        "source:venno_null.monitor",
        "source:venno_other",
        "sink:" + std::string(296, 'a'),
    };
    for (const auto& id : ids) {
        auto answer = call_command(device_commands(), "audio_set_default", {{"id", id}});
        EXPECT_FALSE(answer.ok) << id;
        EXPECT_EQ(answer.error, kInvalidDeviceId) << id;
    }
    EXPECT_EQ(pactl({"get-default-sink"}), "venno_null");
    EXPECT_EQ(pactl({"get-default-source"}), "venno_mic");

    auto chosen = call_command(device_commands(), "audio_set_default", {{"id", "sink:venno_other"}});
    EXPECT_TRUE(chosen.ok) << chosen.error;
    EXPECT_EQ(pactl({"get-default-sink"}), "venno_other");
}

TEST_F(AudioDevices, VolumeIsClampedAndMuteSet) {
    const struct {
        json volume;
        const char* percent;
    } cases[] = {{1.5, "100%"}, {-0.2, "0%"}, {1, "100%"}, {0.3, "30%"}};
    for (const auto& c : cases) {
        auto answer = call_command(device_commands(), "audio_set_volume", {{"volume", c.volume}});
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_NE(pactl({"get-sink-volume", "venno_null"}).find(std::string(" ") + c.percent + " "), std::string::npos)
            << c.volume.dump();
    }
    EXPECT_NEAR(call_command(device_commands(), "audio_state").value["volume"].get<double>(), 0.3, kStep);

    ASSERT_TRUE(call_command(device_commands(), "audio_set_volume", {{"volume", 0.5}, {"input", true}}).ok);
    EXPECT_NE(pactl({"get-source-volume", "venno_mic"}).find(" 50% "), std::string::npos);
    EXPECT_NEAR(call_command(device_commands(), "audio_state").value["micVolume"].get<double>(), 0.5, kStep);

    ASSERT_TRUE(call_command(device_commands(), "audio_set_mute", {{"muted", true}}).ok);
    EXPECT_EQ(pactl({"get-sink-mute", "venno_null"}), "Mute: yes");
    EXPECT_EQ(pactl({"get-source-mute", "venno_mic"}), "Mute: no");
    ASSERT_TRUE(call_command(device_commands(), "audio_set_mute", {{"muted", true}, {"input", true}}).ok);
    EXPECT_EQ(pactl({"get-source-mute", "venno_mic"}), "Mute: yes");

    auto wrong = call_command(device_commands(), "audio_set_volume", {{"volume", "alto"}});
    EXPECT_FALSE(wrong.ok);
    EXPECT_NE(wrong.error.find("`volume`"), std::string::npos);
}

// Several changes sent at once, the way one user action makes them: one
// connection pipelines them so they reach the server together.
void burst(const std::string& unload_module) {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "burst");
    pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    while (pa_context_get_state(context) != PA_CONTEXT_READY) pa_mainloop_iterate(loop, 1, nullptr);
    pa_operation* ops[] = {
        pa_context_load_module(context, "module-null-sink",
                               "sink_name=venno_burst sink_properties=device.description=Burst", nullptr, nullptr),
        pa_context_set_default_sink(context, "venno_burst", nullptr, nullptr),
        pa_context_unload_module(context, std::stoul(unload_module), nullptr, nullptr),
    };
    for (auto* op : ops) {
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_mainloop_iterate(loop, 1, nullptr);
        pa_operation_unref(op);
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
}

TEST_F(AudioDevices, WatcherFoldsABurstAndFollowsTheDefaultOutputsVolume) {
    add_sink("venno_gone");
    EventRecorder events;
    BackgroundWatch watch(audio_watch_loop);
    ASSERT_TRUE(watch.wait_ready());

    burst(modules_.back());
    modules_.pop_back();
    auto devices = events.wait_for("audio://devices", kWait);
    ASSERT_TRUE(devices);
    std::vector<std::string> defaults, names;
    for (const auto& d : (*devices)["outputs"]) {
        names.push_back(d["id"]);
        if (d["isDefault"] == true) defaults.push_back(d["id"]);
    }
    EXPECT_EQ(defaults, std::vector<std::string>{"sink:venno_burst"});
    EXPECT_EQ(std::count(names.begin(), names.end(), "sink:venno_gone"), 0);

    // Neither a microphone's nor another output's volume is the output volume.
    pactl({"set-source-volume", "venno_mic", "40%"});
    pactl({"set-sink-volume", "venno_null", "40%"});
    pactl({"set-sink-volume", "venno_burst", "55%"});
    auto volume = events.wait_for("audio://volume", kWait);
    ASSERT_TRUE(volume);
    EXPECT_EQ((*volume)["muted"], false);
    EXPECT_NEAR((*volume)["volume"].get<double>(), 0.55, kStep) << json(events.payloads("audio://volume"));
    // Events leave in the order the server's arrive, so nothing else came first.
    EXPECT_EQ(events.payloads("audio://devices").size(), 1u) << json(events.payloads("audio://devices"));
    EXPECT_EQ(events.payloads("audio://volume").size(), 1u);

    pactl({"set-sink-mute", "venno_burst", "1"});
    auto muted = events.wait_for("audio://volume", kWait, 1);
    ASSERT_TRUE(muted);
    EXPECT_EQ((*muted)["muted"], true);
    EXPECT_NEAR((*muted)["volume"].get<double>(), 0.55, kStep);
}

// A watcher is stopped by a wake; one that lands just before the loop
// starts waiting must still end that wait, or stopping hangs.
TEST(PulseSessionWake, AWakeBeforeTheWaitIsNotLost) {
    auto session = PulseSession::connect("Venno Island test");
    ASSERT_TRUE(session) << session.error();
    PulseSession& pulse = **session;
    pulse.wake();
    auto waited = std::async(std::launch::async, [&pulse] { return pulse.iterate(std::chrono::milliseconds(-1)); });
    const bool ended = waited.wait_for(kWait) == std::future_status::ready;
    // A failing run still ends: a wake during the wait always works.
    while (waited.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) pulse.wake();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(waited.get());
}

// Shared memory this process maps from the sound server or for it.
int shared_pools() {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find("memfd:pulseaudio") != line.npos || line.find("pulse-shm") != line.npos) ++count;
    return count;
}

// Where no server can be, a connection is refused as the library would
// refuse it; where one is, it is reached without a shared-memory pool.
TEST(PulseSessionConnect, RefusedWithoutAServerAndWithoutSharedMemoryWithOne) {
    {
        testing::ScratchDir dir;
        testing::ScopedEnv nowhere("PULSE_SERVER", "unix:" + (dir / "native").string());
        auto session = PulseSession::connect("Venno Island test");
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error(), pulse_error_text(PA_ERR_CONNECTIONREFUSED));
    }
    const int before = shared_pools();
    auto session = PulseSession::connect("Venno Island test");
    ASSERT_TRUE(session) << session.error();
    ASSERT_TRUE((*session)->sinks());
    EXPECT_EQ(shared_pools(), before);
}

}  // namespace
}  // namespace venno
