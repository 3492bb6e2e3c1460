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
#include "kernel/process.h"
#include "kernel/library.h"
#include "system/dictation.h"

namespace venno {

struct DictationRun {
    std::atomic<bool> stop{false};
};

namespace {

constexpr const char* kModelRoot = "/usr/share/pocketsphinx/model";
constexpr int kRate = 16000;
constexpr std::size_t kChunk = kRate / 10;  // 100 ms: how soon a stop is seen
// Recognition ends by itself after this much silence: once something was
// said, and before anything was.
constexpr std::size_t kSilenceAfterSpeech = 3 * kRate;
constexpr std::size_t kSilenceBeforeSpeech = 8 * kRate;

void emit_voice(std::string kind, std::string text = "", std::optional<std::string_view> error = std::nullopt,
                std::optional<std::string_view> fix = std::nullopt) {
    VoiceEvent e{std::move(kind), std::move(text), std::nullopt, std::nullopt};
    if (error) e.error = std::string(*error);
    if (fix) e.fix = std::string(*fix);
    emit_json("island://voice", e);
}

// The recognizer and the numeric libraries under it, opened at the first
// dictation.
struct Sphinx {
    decltype(&ps_args) args = nullptr;
    decltype(&ps_init) init = nullptr;
    decltype(&ps_free) free = nullptr;
    decltype(&ps_get_hyp) get_hyp = nullptr;
    decltype(&ps_start_utt) start_utt = nullptr;
    decltype(&ps_end_utt) end_utt = nullptr;
    decltype(&ps_process_raw) process_raw = nullptr;
    decltype(&ps_get_in_speech) get_in_speech = nullptr;
    decltype(&cmd_ln_init) config_init = nullptr;
    decltype(&cmd_ln_free_r) config_free = nullptr;
};

// Null when the library or one of its functions is missing.
const Sphinx* sphinx_library() {
    return library_functions<Sphinx>("libpocketsphinx.so.3", [](void* lib, Sphinx& f) {
        return find_function(lib, "ps_args", f.args) && find_function(lib, "ps_init", f.init) &&
               find_function(lib, "ps_free", f.free) && find_function(lib, "ps_get_hyp", f.get_hyp) &&
               find_function(lib, "ps_start_utt", f.start_utt) && find_function(lib, "ps_end_utt", f.end_utt) &&
               find_function(lib, "ps_process_raw", f.process_raw) &&
               find_function(lib, "ps_get_in_speech", f.get_in_speech) &&
               find_function(lib, "cmd_ln_init", f.config_init) && find_function(lib, "cmd_ln_free_r", f.config_free);
    });
}

const Sphinx& sphinx() { return *sphinx_library(); }

struct DecoderFree {
    void operator()(ps_decoder_t* ps) const { sphinx().free(ps); }
};
struct MicFree {
    void operator()(pa_simple* mic) const { pa_simple_free(mic); }
};

std::string hypothesis(ps_decoder_t* ps) {
    const char* hyp = sphinx().get_hyp(ps, nullptr);
    return hyp ? hyp : "";
}

void recognize(DictationRun& dictation, const std::string& language) {
    auto model = speech_model_for(language, kModelRoot);
    if (!model) return emit_voice("error", "", kVoiceLanguageMissing, "speech");

    if (sphinx_library() == nullptr) return emit_voice("error", "", kVoiceNotPrepared);
    cmd_ln_t* config = sphinx().config_init(nullptr, sphinx().args(), TRUE, "-hmm", model->acoustic.c_str(), "-lm",
                                            model->language_model.c_str(), "-dict", model->dictionary.c_str(), "-logfn",
                                            "/dev/null", nullptr);
    if (!config) return emit_voice("error", "", kVoiceNotPrepared);
    std::unique_ptr<ps_decoder_t, DecoderFree> decoder(sphinx().init(config));
    sphinx().config_free(config);  // the decoder keeps its own reference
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
    if (sphinx().start_utt(ps) < 0) return emit_voice("error", "", kVoiceNotPrepared);
    emit_voice("start");

    std::int16_t samples[kChunk];
    bool speaking = false, heard = false;
    std::size_t silence = 0;
    std::string partial;
    auto end_utterance = [&] {
        sphinx().end_utt(ps);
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
        sphinx().process_raw(ps, samples, kChunk, FALSE, FALSE);
        if (sphinx().get_in_speech(ps)) {
            speaking = heard = true;
            silence = 0;
            std::string now = hypothesis(ps);
            if (!now.empty() && now != partial) emit_voice("partial", partial = now);
            continue;
        }
        if (speaking) {
            end_utterance();
            sphinx().start_utt(ps);
        }
        silence += kChunk;
        if (silence >= (heard ? kSilenceAfterSpeech : kSilenceBeforeSpeech)) break;
    }
    // Stopped while words were still coming: they are the last result.
    if (speaking)
        end_utterance();
    else
        sphinx().end_utt(ps);
}

}  // namespace

Result<std::thread> start_dictation_thread(std::function<void()> body) {
    try {
        return std::thread(std::move(body));
    } catch (const std::system_error& e) {
        return fail(os_error_text(e.code().value()));
    }
}

DictationService::~DictationService() {
    std::thread last;
    {
        std::lock_guard lock(mutex_);
        if (running_) running_->stop.store(true);
        last = std::move(thread_);
    }
    // Within a chunk of sound (or the model's loading) it sees the flag.
    if (last.joinable()) last.join();
}

Result<void> DictationService::start(const std::optional<std::string>& lang) {
    std::lock_guard lock(mutex_);
    if (running_) return {};  // the running dictation keeps its language
    // The last one has let go of the slot: it is at its "end" event.
    if (thread_.joinable()) thread_.join();
    auto dictation = std::make_shared<DictationRun>();
    running_ = dictation;
    auto started = starter_([this, dictation, language = dictation_language(lang)] {
        recognize(*dictation, language);
        {
            std::lock_guard lock(mutex_);
            if (running_ == dictation) running_.reset();
        }
        emit_voice("end");
    });
    if (!started) {
        running_.reset();
        return fail("No se pudo iniciar el dictado: " + started.error());
    }
    thread_ = std::move(*started);
    return {};
}

void DictationService::stop() {
    std::lock_guard lock(mutex_);
    if (running_) running_->stop.store(true);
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
