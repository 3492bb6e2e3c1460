#include "lib/app.h"

#include <string>
#include <system_error>

#include "kernel/paths.h"
#include "kernel/threads.h"
#include "lib/command_table.h"
#include "lib/setup.h"
#include "lib/update_host.h"
#include "system/audio.h"
#include "system/network.h"
#include "system/privacy.h"

namespace venno {

App::App()
    : updates_(program_update_host()),
      // Phone transfer addresses name the interface that carries traffic out.
      transfer_({.lan_address = local_ipv4, .downloads = downloads_dir}),
      commands_(join_command_lists({terminal_.commands(), updates_.commands(), transfer_.commands()})) {}

App::~App() {
    // Newest first, as a stack unwinds.
    while (!watches_.empty()) watches_.pop_back();
}

void App::start_watch(std::function<void(WatchControl&)> loop, std::string_view name, std::string_view fatal_text) {
    try {
        watches_.push_back(std::make_unique<BackgroundWatch>(std::move(loop), std::string(name)));
    } catch (const std::system_error& e) {
        if (!fatal_text.empty()) fatal(std::string(fatal_text) + ": " + e.what());
    }
}

Result<void> App::start() {
    return setup_app([this] {
        start_watch(audio_watch_loop, kAudioThread, "hilo de audio");
        start_watch(network_watch_loop, kNetworkThread, "hilo de red");
        start_watch(webcam_watch_loop, kPrivacyWebcamThread, "");
        start_watch(microphone_watch_loop, kPrivacyMicrophoneThread, "");
    });
}

}  // namespace venno
