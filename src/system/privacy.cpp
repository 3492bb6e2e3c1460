/*
 * Serializes PrivacyState and reduces a /proc exe link to a bare program name.
 */
#include "system/privacy.h"

namespace venno {

void to_json(json& out, const PrivacyState& s) {
    out = json{{"cameras", s.cameras},
               {"microphones", s.microphones},
               {"cameraInUseBy", s.camera_in_use_by},
               {"micInUseBy", s.mic_in_use_by}};
}

std::string program_of_exe(std::string_view link) {
    constexpr std::string_view kDeleted = " (deleted)";
    // For example, "/usr/bin/foo (deleted)" gives "foo". A link without a slash is returned whole,
    // and an empty link gives an empty name.
    if (link.ends_with(kDeleted)) link.remove_suffix(kDeleted.size());
    auto slash = link.rfind('/');
    return std::string(slash == link.npos ? link : link.substr(slash + 1));
}

}  // namespace venno
