#include "lib/app.h"

#include <string>
#include <system_error>
#include <utility>

#include "kernel/http.h"
#include "kernel/partial_output.h"
#include "kernel/paths.h"
#include "kernel/threads.h"
#include "lib/app_commands.h"
#include "lib/command_table.h"
#include "lib/setup.h"
#include "lib/tray_menu.h"
#include "lib/update_host.h"
#include "modules/clipboard/capture.h"
#include "modules/plugins/plugins.h"
#include "modules/productivity/downloads.h"
#include "modules/productivity/media_optimize.h"
#include "shell/config.h"
#include "shell/shell_gtk.h"
#include "system/audio.h"
#include "system/network.h"
#include "window/running_apps.h"

namespace venno {

namespace {

// The island page's origin: its address without the path's slash. The
// preview server also answers requests from it.
std::string island_origin() {
    std::string origin = app_url("/");
    origin.pop_back();
    return origin;
}

// The preview server's commands: sandbox_put, and plugin_page handing the
// plugins' pages to it.
std::vector<CommandEntry> preview_commands(SandboxService& sandbox) {
    auto commands = sandbox.commands();
    auto pages = plugin_page_commands([&sandbox](std::string_view html) { return sandbox.put(html, "plugin"); });
    commands.insert(commands.end(), pages.begin(), pages.end());
    return commands;
}

}  // namespace

App::App()
    : recorder_(program_recorder_desktop()),
      updates_(program_update_host([this](std::function<void()> then) { quit_then(std::move(then)); })),
      ai_(secrets_),
      sandbox_(island_origin()),
      // Files dragged out of the island leave from the web view's own window.
      drag_out_([](std::string_view label) -> void* { return find_window(label); }),
      // Phone transfer addresses name the interface that carries traffic out.
      transfer_({.lan_address = local_ipv4, .downloads = downloads_dir}),
      commands_(join_command_lists(
          {app_commands([this] { quit(); }), terminal_.commands(), updates_.commands(), kv_.commands(),
           vault_.commands(), secrets_.commands(), ai_.commands(), recorder_.commands(), media_.commands(),
           power_.commands(), privacy_.commands(), dictation_.commands(), apps_.commands(), clipboard_.commands(),
           preview_commands(sandbox_), island_.commands(), running_apps_commands(island_.foreground().program_names()),
           drag_out_.commands(), transfer_.commands()})) {
    quit_reach_->recorder = &recorder_;
}

App::~App() {
    {
        std::lock_guard lock(quit_reach_->mutex);
        quit_reach_->recorder = nullptr;
    }
    // Newest first, as a stack unwinds.
    while (!watches_.empty()) watches_.pop_back();
}

void App::quit() {
    quit_app([reach = quit_reach_] {
        // A recording still running ends as its stop would: its segments
        // joined into a playable file (answers "not recording" otherwise).
        std::lock_guard lock(reach->mutex);
        if (reach->recorder != nullptr) (void)reach->recorder->stop();
    });
}

void App::quit_then(std::function<void()> then) {
    after_way_out_.set(std::move(then));
    quit();
}

std::function<void()> App::take_after_way_out() {
    return after_way_out_.with_locked([](std::function<void()>& then) { return std::exchange(then, {}); });
}

void App::end_owned_work() {
    // Also here for a loop that ended without a quit (the window closed);
    // after a quit there is nothing left to stop.
    (void)recorder_.stop();
    end_running_work();
}

void App::end_running_work() {
    terminal_.kill_all();
    request_compress_stop();
    end_http_exchanges();
}

void App::start_watch(std::function<void(WatchControl&)> loop, std::string_view name, std::string_view fatal_text) {
    try {
        watches_.push_back(std::make_unique<BackgroundWatch>(std::move(loop), std::string(name)));
    } catch (const std::system_error& e) {
        if (!fatal_text.empty()) fatal(std::string(fatal_text) + ": " + e.what());
    }
}

std::vector<WatcherStart> App::watcher_starts() {
    return {
        {{kCursorThread},
         [this] {
             if (auto started = cursor_.start(); !started) fatal("hilo del cursor: " + started.error());
         }},
        // Best effort: the island works without its drop window.
        {{kDropzoneThread}, [this] { (void)drop_zone_.start(); }},
        {{kForegroundThread},
         [this] {
             if (auto started = island_.foreground().start(); !started)
                 fatal("hilo de primer plano: " + started.error());
         }},
        // The music player's two watchers are best-effort.
        {{kMediaThread, kMusicAudioThread, kMusicPushThread},
         [this] {
             if (auto started = media_.start(); !started) fatal("hilo multimedia: " + started.error());
         }},
        {{kAudioThread}, [this] { start_watch(audio_watch_loop, kAudioThread, "hilo de audio"); }},
        {{kNetworkThread}, [this] { start_watch(network_watch_loop, kNetworkThread, "hilo de red"); }},
        {{kPrivacyWebcamThread, kPrivacyMicrophoneThread}, [this] { privacy_.start(); }},
        {{kClipboardThread},
         [this] {
             try {
                 clipboard_.start();
             } catch (const std::system_error& e) {
                 fatal(std::string("hilo del portapapeles: ") + e.what());
             }
         }},
        {{kDownloadsThread}, [this] { start_watch(downloads_watch_loop, kDownloadsThread, ""); }},
    };
}

Result<void> App::start() {
    VENNO_TRY(setup_app(
        island_,
        [this] {
            for (const auto& watcher : watcher_starts()) watcher.start();
        },
        [this]() -> Result<void> {
            tray_ = VENNO_TRY(build_tray(island_, [this] { quit(); }));
            return {};
        }));
    // What a killed run left, seen to once the island is up: its growing
    // outputs removed, its recordings joined.
    (void)spawn_blocking([] { remove_abandoned_outputs(); });
    recorder_.recover_interrupted();
    return {};
}

}  // namespace venno
