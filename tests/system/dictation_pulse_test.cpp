// Dictation hearing a real PulseAudio source: the en-US model and the
// recording of "go forward ten meters" that comes with PocketSphinx.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "support/call.h"
#include "support/event_recorder.h"
#include "support/scratch.h"
#include "system/dictation.h"
#include "system/tools.h"

namespace venno {
namespace {

using testing::call_command;
using testing::EventRecorder;
using testing::read_file;
using testing::run_tool;
using testing::ScratchDir;

// Loading the model takes long under sanitizers on a busy machine.
constexpr auto kLong = std::chrono::seconds(300);

// Each test ends its dictation before the next one starts.
class Dictation : public ::testing::Test {
protected:
    // Asks any running dictation to stop, then reads voice events in order until one is "end", so
    // no dictation outlives the test; if no event arrives at an index within kLong, the loop stops
    // waiting.
    void TearDown() override {
        dictation.stop();
        for (std::size_t i = 0;; ++i) {
            auto e = events.wait_for("island://voice", kLong, i);
            if (!e || (*e)["kind"] == "end") break;
        }
    }
    // Declared before dictation, so the recorder is constructed first and destroyed last, spanning
    // the whole life of the service.
    EventRecorder events;
    DictationService dictation;
};

// Collects the kind of each voice payload, in the order the recorder returns them, so tests can
// check the sequence and count each kind.
std::vector<std::string> kinds(const EventRecorder& events) {
    std::vector<std::string> out;
    for (const auto& p : events.payloads("island://voice")) out.push_back(p["kind"]);
    return out;
}

// Waits for the dictation's "end", which every dictation sends last.
void wait_end(const EventRecorder& events) {
    // The ASSERT returns only from this helper, not from the calling test, which then goes on with
    // its own checks.
    for (std::size_t i = 0;; ++i) {
        auto e = events.wait_for("island://voice", kLong, i);
        ASSERT_TRUE(e) << "no end";
        if ((*e)["kind"] == "end") return;
    }
}

TEST_F(Dictation, HearsGoForwardFromTheDefaultSource) {
    ScratchDir dir;
    const auto fifo = (dir / "mic").string();
    // Loads a pipe source that reads raw 16-bit little-endian mono audio at 16000 Hz from the
    // fifo; the module index that pactl prints is kept for unloading at the end.
    const std::string module = run_tool({"pactl", "load-module", "module-pipe-source", "source_name=venno_pipe",
                                         "file=" + fifo, "format=s16le", "rate=16000", "channels=1"});
    // Making the pipe the default source lets the dictation, which is given no source name, hear
    // it.
    run_tool({"pactl", "set-default-source", "venno_pipe"});

    // Mixed case still reaches the en-US model, because the tag is kept as written and the model
    // lookup ignores case.
    ASSERT_TRUE(call_command(dictation.commands(), "voice_start", {{"lang", "EN-us"}}).ok);
    auto start = events.wait_for("island://voice", kLong);
    ASSERT_TRUE(start);
    ASSERT_EQ((*start)["kind"], "start");
    // A second start while one runs changes nothing.
    EXPECT_TRUE(call_command(dictation.commands(), "voice_start", {{"lang", "es-ES"}}).ok);

    std::string speech = read_file("/usr/share/pocketsphinx/test/data/goforward.raw");
    ASSERT_FALSE(speech.empty());
    // 16000 samples a second at 2 bytes each for 4 seconds gives 128000 zero bytes. No stop is
    // sent, so the test relies on the dictation ending by itself after this input.
    speech += std::string(16000 * 2 * 4, '\0');  // then four seconds of silence
    // Opening a fifo for writing blocks until the pipe source has it open for reading.
    int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // write may accept only part of the buffer, so each pass resumes after the bytes already
    // written until everything is in the fifo.
    for (std::size_t at = 0; at < speech.size();) {
        ssize_t n = write(fd, speech.data() + at, speech.size() - at);
        ASSERT_GT(n, 0);
        at += static_cast<std::size_t>(n);
    }
    wait_end(events);
    close(fd);

    auto seen = kinds(events);
    EXPECT_EQ(seen.front(), "start");
    EXPECT_EQ(seen.back(), "end");
    // Exactly one start: the second voice_start, in es-ES, which has no model, produced neither
    // another start nor an error.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "start"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "error"), 0);
    std::string finals;
    // Each final text is followed by a space, so the phrase is still found when the recognizer
    // splits it over several finals.
    for (const auto& p : events.payloads("island://voice"))
        if (p["kind"] == "final") finals += p["text"].get<std::string>() + " ";
    EXPECT_NE(finals.find("go forward ten meters"), std::string::npos) << finals;

    // Sets the default back to venno_mic before the pipe source is unloaded.
    run_tool({"pactl", "set-default-source", "venno_mic"});
    run_tool({"pactl", "unload-module", module});
}

// With nothing spoken, a stop right after start yields exactly start and end, with no final text.
TEST_F(Dictation, StopEndsIt) {
    ASSERT_TRUE(call_command(dictation.commands(), "voice_start", {{"lang", "en-US"}}).ok);
    auto start = events.wait_for("island://voice", kLong);
    ASSERT_TRUE(start);
    ASSERT_EQ((*start)["kind"], "start");
    EXPECT_TRUE(call_command(dictation.commands(), "voice_stop").ok);
    wait_end(events);
    EXPECT_EQ(kinds(events), (std::vector<std::string>{"start", "end"}));
}

TEST_F(Dictation, LanguagesWithoutAModelAreRefused) {
    // None of these, whether kept as written or replaced by es-ES, has an installed model; events
    // are cleared each round so each language sees only its own two payloads.
    for (const char* lang : {"es-ES", "", "es_ES", "abcdefgh-ijklmnop"}) {
        events.clear();
        ASSERT_TRUE(call_command(dictation.commands(), "voice_start", {{"lang", lang}}).ok);
        wait_end(events);
        auto voice = events.payloads("island://voice");
        ASSERT_EQ(voice.size(), 2u) << lang;
        EXPECT_EQ(voice[0],
                  json({{"kind", "error"}, {"text", ""}, {"error", kVoiceLanguageMissing}, {"fix", "speech"}}));
    }
}

TEST_F(Dictation, NoServerIsNoMicrophone) {
    // The old server address is saved and restored right after the end, before the checks; the
    // unreachable socket makes opening the microphone fail even for en-US, which does have a
    // model.
    const std::string server = std::getenv("PULSE_SERVER");
    setenv("PULSE_SERVER", "unix:/nonexistent/venno/native", 1);
    ASSERT_TRUE(call_command(dictation.commands(), "voice_start", {{"lang", "en-US"}}).ok);
    wait_end(events);
    setenv("PULSE_SERVER", server.c_str(), 1);
    auto voice = events.payloads("island://voice");
    ASSERT_EQ(voice.size(), 2u);
    EXPECT_EQ(voice[0],
              json({{"kind", "error"}, {"text", ""}, {"error", kVoiceNoMicrophone}, {"fix", "privacy-microphone"}}));
    EXPECT_EQ(voice[1]["kind"], "end");
}

}  // namespace
}  // namespace venno
