/*
 * Checks the parts of the audio code that need no sound server: how a description and its
 * direction map to a device kind, which id strings parse into a sink or source name, and how the
 * audio state and a volume event are written as JSON. Each test feeds fixed inputs and compares
 * exact outputs.
 */
#include "system/audio.h"

#include <gtest/gtest.h>

namespace venno {
namespace {

TEST(AudioKind, FirstMatchingRuleDecides) {
    // Each case pairs a description with the input flag and the kind expected. The later cases
    // append the server's form factor and bus to the description, so one text can hold words that
    // several rules could match.
    const struct {
        const char* text;
        bool input;
        const char* kind;
    } cases[] = {
        {"Altavoces (Audio de alta definición)", false, "speakers"},
        {"Auriculares", false, "headphones"},
        {"Headset Earphone (Hands-Free)", false, "headset"},
        {"Micrófono (Buds Pro)", true, "headphones"},
        {"Altavoz de prueba", true, "microphone"},
        {"Bluetooth Speaker", false, "speakers"},
        {"BT Audio", false, "other"},
        {"MANOS LIBRES", false, "headset"},
        {"AURICULARES ÉLITE", true, "headphones"},
        // The server's form factor and bus join the description.
        {"WH-1000XM4 headset bluetooth", false, "headset"},
        {"Soundbar  bluetooth", false, "bluetooth"},
        {"Built-in Audio Analog Stereo internal pci", false, "other"},
        {"Webcam C920 webcam usb", true, "microphone"},
        {"Galaxy Buds2  bluetooth", false, "headphones"},
    };
    for (const auto& c : cases) EXPECT_EQ(audio_device_kind(c.text, c.input), c.kind) << c.text;
}

TEST(AudioDeviceId, ShapeIsCheckedBeforeAnyServerIsAsked) {
    EXPECT_FALSE(parse_audio_device_id(""));
    EXPECT_FALSE(parse_audio_device_id("sink:"));
    EXPECT_FALSE(parse_audio_device_id("source:"));
    EXPECT_FALSE(parse_audio_device_id("{0.0.0.00000000}.x"));
    // The prefix must be lower case: "Sink:" is refused, not read as a sink.
    EXPECT_FALSE(parse_audio_device_id("Sink:venno"));
    // The five-byte prefix plus 296 characters is one byte too many; the next case, with 295
    // characters, makes 300 bytes and parses, so 300 is the longest id accepted.
    EXPECT_FALSE(parse_audio_device_id("sink:" + std::string(296, 'a')));  // 301 bytes
    auto longest = parse_audio_device_id("sink:" + std::string(295, 'a'));
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->name.size(), 295u);
    auto mic = parse_audio_device_id("source:alsa_input.usb");
    ASSERT_TRUE(mic);
    EXPECT_TRUE(mic->input);
    EXPECT_EQ(mic->name, "alsa_input.usb");
}

TEST(AudioState, VolumesAreWrittenAsTheirFloatDigits) {
    AudioState state;
    state.volume = 0.3f;
    state.mic_volume = 0.65f;
    state.outputs.push_back({"sink:a", "A", true, "speakers"});
    // The keys come out in sorted order, and 0.3f is written as 0.3 rather than as the longer
    // digits of the float widened to a double.
    EXPECT_EQ(json(state).dump(),
              R"({"inputs":[],"micMuted":false,"micVolume":0.65,"muted":false,)"
              R"("outputs":[{"id":"sink:a","isDefault":true,"kind":"speakers","name":"A"}],"volume":0.3})");
    EXPECT_EQ(volume_event(1.0f, true).dump(), R"({"muted":true,"volume":1.0})");
}

}  // namespace
}  // namespace venno
