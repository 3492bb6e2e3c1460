/*
 * Checks the language tag asked for dictation, finds the installed speech model for it under a
 * root folder, and serializes VoiceEvent to JSON.
 */
#include "system/dictation.h"

#include <system_error>

#include "kernel/ascii.h"

namespace venno {

void to_json(json& out, const VoiceEvent& e) {
    out = json{{"kind", e.kind}, {"text", e.text}};
    if (e.error) out["error"] = *e.error;
    if (e.fix) out["fix"] = *e.fix;
}

std::string dictation_language(const std::optional<std::string>& lang) {
    // "en-US" is kept; "en_US" and tags longer than 16 characters become "es-ES". The empty text
    // passes the loop and is returned unchanged.
    if (!lang || lang->size() > 16) return "es-ES";
    for (unsigned char c : *lang)
        if (!is_ascii_alnum(c) && c != '-') return "es-ES";
    return *lang;
}

std::optional<SpeechModel> speech_model_for(std::string_view tag, const std::filesystem::path& root) {
    if (tag.empty()) return std::nullopt;
    const std::string wanted = ascii_lower(tag);
    // Through ec, a missing or unreadable root produces no iteration and nullopt instead of
    // throwing.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        if (ascii_lower(name) != wanted) continue;
        // For a folder root/en-us this checks root/en-us/en-us, root/en-us/en-us.lm.bin and
        // root/en-us/cmudict-en-us.dict, using the folder's own spelling of the name.
        SpeechModel model{entry.path() / name, entry.path() / (name + ".lm.bin"),
                          entry.path() / ("cmudict-" + name + ".dict")};
        if (std::filesystem::is_directory(model.acoustic, ec) &&
            std::filesystem::is_regular_file(model.language_model, ec) &&
            std::filesystem::is_regular_file(model.dictionary, ec))
            return model;
    }
    return std::nullopt;
}

}  // namespace venno
