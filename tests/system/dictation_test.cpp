/*
 * Checks the parts of dictation that need no sound. It covers how a requested language is chosen
 * and matched to an installed PocketSphinx model, how voice events become JSON, and how the
 * voice_start, voice_stop and voice_open_settings commands answer. A thread factory passed to
 * DictationService lets one test refuse the dictation thread and then let it start. The settings
 * tests replace PATH with a scratch directory to control which programs can be found.
 */
#include "system/dictation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/call.h"
#include "support/event_recorder.h"
#include "support/scratch.h"
#include "kernel/files.h"
#include "system/devices_commands.h"

namespace venno {
namespace {

using testing::call_command;
using testing::EventRecorder;
using testing::ScratchDir;

// Directory the model lookup searches; every case that expects installed to be true needs the
// en-US model here.
constexpr const char* kModels = "/usr/share/pocketsphinx/model";

// The cases show the rules. A tag is kept as written, case included ("EN-us"). An underscore form
// or nullopt falls back to es-ES. 16 characters pass but 17 fall back. An empty string is kept as
// empty. Only the en-US tags find a model.
TEST(DictationLanguage, ATagOrSpanish) {
    const struct {
        std::optional<std::string> lang;
        const char* chosen;
        bool installed;
    } cases[] = {
        {"en-US", "en-US", true},
        {"EN-us", "EN-us", true},
        {"es-ES", "es-ES", false},
        {"", "", false},
        {"es_ES", "es-ES", false},
        {"abcdefgh-ijklmnop", "es-ES", false},  // 17 characters
        {"abcdefgh-ijklmno", "abcdefgh-ijklmno", false},
        {std::nullopt, "es-ES", false},
    };
    for (const auto& c : cases) {
        const auto chosen = dictation_language(c.lang);
        EXPECT_EQ(chosen, c.chosen) << c.lang.value_or("(none)");
        EXPECT_EQ(speech_model_for(chosen, kModels).has_value(), c.installed) << chosen;
    }
    // The lookup ignores case: "EN-US" finds the en-US model, whose dictionary file is
    // cmudict-en-us.dict.
    auto model = speech_model_for("EN-US", kModels);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->dictionary.filename(), "cmudict-en-us.dict");
}

TEST(DictationEvents, WrittenWithOnlyTheKeysTheyHave) {
    // Keys come out in sorted order; error and fix appear only when set, while text is always
    // written, even when empty.
    EXPECT_EQ(json(VoiceEvent{"end", "", std::nullopt, std::nullopt}).dump(), R"({"kind":"end","text":""})");
    EXPECT_EQ(json(VoiceEvent{"error", "", "x", "speech"}).dump(),
              R"({"error":"x","fix":"speech","kind":"error","text":""})");
}

// A dictation whose thread cannot start leaves nothing behind: the command
// answers why, and the next start works.
TEST(DictationCommands, AThreadThatCannotStartEmptiesTheSlot) {
    EventRecorder events;
    bool refuse = true;
    // The factory replaces thread creation: while refuse is true it fails, and after that it hands
    // the body to the real start_dictation_thread.
    DictationService dictation([&refuse](std::function<void()> body) -> Result<std::thread> {
        if (refuse) return fail("sin hilos");
        return start_dictation_thread(std::move(body));
    });
    auto refused = call_command(dictation.commands(), "voice_start", {{"lang", "es-ES"}});
    refuse = false;
    EXPECT_FALSE(refused.ok);
    // The command's error is the fixed Spanish prefix followed by the factory's failure text.
    EXPECT_EQ(refused.error, "No se pudo iniciar el dictado: sin hilos");

    // This start succeeding shows the failed one left nothing in the slot; es-ES has no model, so
    // the new dictation runs straight to an error and then an end.
    auto started = call_command(dictation.commands(), "voice_start", {{"lang", "es-ES"}});
    EXPECT_TRUE(started.ok) << started.error;
    // Index 1 waits for the second voice event, the end, so both payloads are present before they
    // are counted.
    ASSERT_TRUE(events.wait_for("island://voice", std::chrono::seconds(20), 1));
    auto voice = events.payloads("island://voice");
    ASSERT_EQ(voice.size(), 2u);
    EXPECT_EQ(voice[0]["kind"], "error");
    EXPECT_EQ(voice[0]["error"], kVoiceLanguageMissing);
    EXPECT_EQ(voice[0]["fix"], "speech");
    EXPECT_EQ(voice[1], json({{"kind", "end"}, {"text", ""}}));
}

TEST(DictationCommands, SettingsPagesAreAWhitelist) {
    // Matching is exact, so a different case, a settings URI, an empty name and an unknown page
    // all get the same refusal.
    for (const char* page : {"Privacy-Speech", "ms-settings:privacy-speech", "", "sound"}) {
        auto answer = call_command(device_commands(), "voice_open_settings", {{"page", page}});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, "Página no permitida") << page;
    }
    auto missing = call_command(device_commands(), "voice_open_settings");
    EXPECT_FALSE(missing.ok);
    // Without the page argument the error text names the missing key.
    EXPECT_NE(missing.error.find("page"), std::string::npos);
}

// The microphone page is the desktop's sound settings; without a program for
// it, or for the other two pages, the answer is the system's text.
TEST(DictationCommands, MicrophonePageOpensTheSoundSettings) {
    ScratchDir bin;
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    // With an empty scratch directory as PATH no settings program can be found, and the command
    // answers with the system's text for ENOENT.
    setenv("PATH", bin.path().c_str(), 1);
    auto none = call_command(device_commands(), "voice_open_settings", {{"page", "privacy-microphone"}});
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, os_error_text(ENOENT));

    std::ofstream(bin / "pavucontrol") << "#!/bin/sh\nexit 0\n";
    // owner_all makes the script executable, so the microphone page can now launch it; the speech
    // page needs a different program, which is still not on PATH.
    std::filesystem::permissions(bin / "pavucontrol", std::filesystem::perms::owner_all);
    auto opened = call_command(device_commands(), "voice_open_settings", {{"page", "privacy-microphone"}});
    auto speech = call_command(device_commands(), "voice_open_settings", {{"page", "speech"}});
    // PATH is put back before the answers are checked.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(opened.ok) << opened.error;
    EXPECT_FALSE(speech.ok);
    EXPECT_EQ(speech.error, os_error_text(ENOENT));
}

TEST(DictationCommands, StopWithoutDictationDoesNothing) {
    EventRecorder events;
    DictationService dictation;
    // A stop with nothing running answers ok with a null value and sends no event.
    auto answer = call_command(dictation.commands(), "voice_stop");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, nullptr);
    EXPECT_TRUE(events.events().empty());
}

}  // namespace
}  // namespace venno
