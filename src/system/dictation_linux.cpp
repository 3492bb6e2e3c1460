// Dictation with PocketSphinx, hearing the default PulseAudio source at
// 16 kHz mono. Debian ships the en-US model only; any other language gets
// the "not installed" answer.
#include <pocketsphinx.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <memory>
#include <thread>

#include "kernel/events.h"
#include "kernel/files.h"
#include "kernel/guarded.h"
#include "kernel/process.h"
#include "system/dictation.h"

namespace venno {
namespace {

constexpr const char* kModelRoot = "/usr/share/pocketsphinx/model";
constexpr int kRate = 16000;
constexpr std::size_t kChunk = kRate / 10;  // 100 ms: how soon a stop is seen
// Recognition ends by itself after this much silence: once something was
// said, and before anything was.
constexpr std::size_t kSilenceAfterSpeech = 3 * kRate;
constexpr std::size_t kSilenceBeforeSpeech = 8 * kRate;

struct Dictation {
    std::atomic<bool> stop{false};
};

// Holds the running dictation's stop flag exactly while its thread runs.
Guarded<std::shared_ptr<Dictation>>& dictation_slot() {
    static auto* slot = new Guarded<std::shared_ptr<Dictation>>;
    return *slot;
}

Result<void> start_thread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return {};
    } catch (const std::system_error& e) {
        return fail(os_error_text(e.code().value()));
    }
}

std::atomic<DictationStarter> g_starter{start_thread};

void emit_voice(std::string kind, std::string text = "", std::optional<std::string_view> error = std::nullopt,
                std::optional<std::string_view> fix = std::nullopt) {
    VoiceEvent e{std::move(kind), std::move(text), std::nullopt, std::nullopt};
    if (error) e.error = std::string(*error);
    if (fix) e.fix = std::string(*fix);
    emit_json("island://voice", e);
}

struct DecoderFree {
    void operator()(ps_decoder_t* ps) const { ps_free(ps); }
};
struct MicFree {
    void operator()(pa_simple* mic) const { pa_simple_free(mic); }
};

std::string hypothesis(ps_decoder_t* ps) {
    const char* hyp = ps_get_hyp(ps, nullptr);
    return hyp ? hyp : "";
}

void recognize(Dictation& dictation, const std::string& language) {
    auto model = speech_model_for(language, kModelRoot);
    if (!model) return emit_voice("error", "", kVoiceLanguageMissing, "speech");

    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model->acoustic.c_str(), "-lm", model->language_model.c_str(),
                    "-dict", model->dictionary.c_str(), "-logfn", "/dev/null", nullptr);
    if (!config) return emit_voice("error", "", kVoiceNotPrepared);
    std::unique_ptr<ps_decoder_t, DecoderFree> decoder(ps_init(config));
    cmd_ln_free_r(config);  // the decoder keeps its own reference
    if (!decoder) return emit_voice("error", "", kVoiceNotPrepared);

    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(kChunk * sizeof(std::int16_t));
    int error = 0;
    std::unique_ptr<pa_simple, MicFree> mic(
        pa_simple_new(nullptr, "Venno Island", PA_STREAM_RECORD, nullptr, "Dictado", &spec, nullptr, &attr, &error));
    if (!mic) return emit_voice("error", "", kVoiceNoMicrophone, "privacy-microphone");

    ps_decoder_t* ps = decoder.get();
    if (ps_start_utt(ps) < 0) return emit_voice("error", "", kVoiceNotPrepared);
    emit_voice("start");

    std::int16_t samples[kChunk];
    bool speaking = false, heard = false;
    std::size_t silence = 0;
    std::string partial;
    auto end_utterance = [&] {
        ps_end_utt(ps);
        emit_voice("final", hypothesis(ps));
        partial.clear();
        speaking = false;
    };
    while (!dictation.stop.load()) {
        if (pa_simple_read(mic.get(), samples, sizeof samples, &error) < 0) {
            if (speaking) end_utterance();
            emit_voice("error", "", kVoiceNoMicrophone, "privacy-microphone");
            return;
        }
        ps_process_raw(ps, samples, kChunk, FALSE, FALSE);
        if (ps_get_in_speech(ps)) {
            speaking = heard = true;
            silence = 0;
            std::string now = hypothesis(ps);
            if (!now.empty() && now != partial) emit_voice("partial", partial = now);
            continue;
        }
        if (speaking) {
            end_utterance();
            ps_start_utt(ps);
        }
        silence += kChunk;
        if (silence >= (heard ? kSilenceAfterSpeech : kSilenceBeforeSpeech)) break;
    }
    // Stopped while words were still coming: they are the last result.
    if (speaking)
        end_utterance();
    else
        ps_end_utt(ps);
}

void dictation_main(std::shared_ptr<Dictation> dictation, std::string language) {
    recognize(*dictation, language);
    dictation_slot().with_locked([&](std::shared_ptr<Dictation>& running) {
        if (running == dictation) running.reset();
    });
    emit_voice("end");
}

}  // namespace

void set_dictation_starter(DictationStarter starter) { g_starter.store(starter ? starter : start_thread); }

Result<void> voice_start(const std::optional<std::string>& lang) {
    return dictation_slot().with_locked([&](std::shared_ptr<Dictation>& running) -> Result<void> {
        if (running) return {};  // the running dictation keeps its language
        auto dictation = std::make_shared<Dictation>();
        running = dictation;
        auto started =
            g_starter.load()([dictation, language = dictation_language(lang)] { dictation_main(dictation, language); });
        if (!started) {
            running.reset();
            return fail("No se pudo iniciar el dictado: " + started.error());
        }
        return {};
    });
}

void voice_stop() {
    dictation_slot().with_locked([](std::shared_ptr<Dictation>& running) {
        if (running) running->stop.store(true);
    });
}

Result<void> voice_open_settings(std::string_view page) {
    if (page != "speech" && page != "privacy-microphone" && page != "privacy-speech")
        return fail("Página no permitida");
    // Linux has a page for the microphone only: the sound settings.
    if (page != "privacy-microphone") return fail(os_error_text(ENOENT));
    // Started, not waited for.
    if (auto settings = find_on_path("gnome-control-center")) return spawn_detached({settings->string(), "sound"});
    if (auto mixer = find_on_path("pavucontrol")) return spawn_detached({mixer->string()});
    return fail(os_error_text(ENOENT));
}

}  // namespace venno
