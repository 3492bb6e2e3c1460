#pragma once
// Dictation: one recognition at a time on a thread of its own, reporting
// through "island://voice"; and the settings pages its errors point to.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kernel/command.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

struct VoiceEvent {
    std::string kind;  // start, partial, final, error, end
    std::string text;
    std::optional<std::string> error;
    std::optional<std::string> fix;  // speech, privacy-microphone, privacy-speech
};
void to_json(json& out, const VoiceEvent& event);

inline constexpr std::string_view kVoiceLanguageMissing =
    "El idioma de dictado no está instalado: añade «Reconocimiento de voz» al idioma español en Configuración → "
    "Hora e idioma → Voz.";
inline constexpr std::string_view kVoiceNoMicrophone = "No hay micrófono disponible o está bloqueado.";
inline constexpr std::string_view kVoiceNotPrepared = "No se pudo preparar el dictado.";

// The language asked for: a tag of at most 16 ASCII letters, digits and "-"
// (the empty text too), else "es-ES".
std::string dictation_language(const std::optional<std::string>& lang);

// The installed model for a language tag, matched case-insensitively against
// the model folders under root (each holding NAME/, NAME.lm.bin and
// cmudict-NAME.dict).
struct SpeechModel {
    std::filesystem::path acoustic, language_model, dictionary;
};
std::optional<SpeechModel> speech_model_for(std::string_view tag, const std::filesystem::path& root);

Result<void> voice_open_settings(std::string_view page);

// How a dictation's thread is started: the thread, or the system's text
// (tests make it fail).
using DictationStarter = std::function<Result<std::thread>(std::function<void()> body)>;
Result<std::thread> start_dictation_thread(std::function<void()> body);

struct DictationRun;

// voice_start and voice_stop: one dictation at a time, on a thread the
// service owns; destroying the service stops the running one and joins it.
class DictationService {
public:
    explicit DictationService(DictationStarter starter = start_dictation_thread) : starter_(std::move(starter)) {}
    ~DictationService();
    DictationService(const DictationService&) = delete;
    DictationService& operator=(const DictationService&) = delete;

    std::vector<CommandEntry> commands();

    // Ignores a call while a dictation runs (it keeps its language).
    Result<void> start(const std::optional<std::string>& lang);
    void stop();

private:
    const DictationStarter starter_;
    std::mutex mutex_;
    // The running dictation's stop flag, held exactly while its thread runs.
    std::shared_ptr<DictationRun> running_;
    std::thread thread_;  // the last dictation's
};

}  // namespace venno
