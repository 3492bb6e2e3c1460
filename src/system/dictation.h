#pragma once
// Dictation: one recognition at a time on a thread of its own, reporting
// through "island://voice"; and the settings pages its errors point to.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// Commands. voice_start ignores a call while a dictation runs.
Result<void> voice_start(const std::optional<std::string>& lang);
void voice_stop();
Result<void> voice_open_settings(std::string_view page);

// How the dictation thread is started (tests make it fail).
using DictationStarter = Result<void> (*)(std::function<void()> body);
void set_dictation_starter(DictationStarter starter);

}  // namespace venno
