#pragma once
// The composition root. The App builds every area's service in dependency
// order, hands each the neighbours it needs through its constructor, joins
// their command lists, and when it is destroyed (after the event loop ends)
// tears them down in reverse order: stop tokens fire, threads join, and only
// then does the ordered writer flush.
//
// Building an App touches nothing outside memory: no thread, file, socket or
// display. `start` does that work, on the main loop, once the windows exist.
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "integrations/media_service.h"
#include "kernel/command.h"
#include "kernel/guarded.h"
#include "kernel/result.h"
#include "modules/ai/ai_commands.h"
#include "modules/clipboard/clipboard_service.h"
#include "modules/extras/update_commands.h"
#include "modules/kv_store.h"
#include "modules/memory/vault.h"
#include "modules/productivity/recorder.h"
#include "modules/productivity/terminal.h"
#include "modules/sandbox/preview_server.h"
#include "modules/secrets.h"
#include "modules/transfer/session.h"
#include "platform/watch.h"
#include "shell/tray.h"
#include "system/desktop_files.h"
#include "system/dictation.h"
#include "system/dragout.h"
#include "system/power.h"
#include "system/privacy.h"
#include "window/cursor.h"
#include "window/dropzone.h"
#include "window/island.h"

namespace venno {

// One step of the watchers' start: the threads it starts, by their names,
// and the start itself (a fatal failure ends the program inside it).
struct WatcherStart {
    std::vector<std::string_view> threads;
    std::function<void()> start;
};

class App {
public:
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Every command the bridge answers, each name once.
    std::span<const CommandEntry> commands() const { return commands_; }

    // The setup step: data folder, window, tray, watchers, first run.
    Result<void> start();

    // The preview server's port, 0 while there is none. Any thread.
    int preview_port() const { return sandbox_.port(); }

    // Ends the program as the menu's Salir does (see quit_app): a running
    // recording is first finished into its file.
    void quit();
    // The same, and once the way out has taken the program down, `then`
    // runs in place of leaving (an update executes the new program there).
    void quit_then(std::function<void()> then);
    // What quit_then left to run after the way out, taken once.
    std::function<void()> take_after_way_out();

    // The way out's first step, before the work pools close: a recording is
    // finished as its stop would, then the work below is ended.
    void end_owned_work();
    // Ends the work the program started and owns that is running now:
    // terminal commands, compressions, downloads. Repeated while the pools
    // drain, since a task queued before they closed may still start one.
    void end_running_work();

    // The watchers the setup step starts, in their order: the window's own,
    // media and music, audio, network and privacy, then the clipboard and
    // the Downloads folder.
    std::vector<WatcherStart> watcher_starts();

    // The island window, for the hand-over from a second launch.
    Island& island() { return island_; }

private:
    // Starts one owned watcher; a fatal one that cannot start ends the
    // program with its text.
    void start_watch(std::function<void(WatchControl&)> loop, std::string_view name, std::string_view fatal_text);

    TerminalService terminal_;
    RecorderService recorder_;
    UpdateService updates_;
    KvStore kv_;
    NotesVault vault_;
    Secrets secrets_;
    AiService ai_;
    MediaService media_;
    PowerService power_;
    PrivacyService privacy_;
    DictationService dictation_;
    AppsService apps_;
    ClipboardService clipboard_;
    SandboxService sandbox_;
    Island island_;
    DropZone drop_zone_{island_};
    CursorWatch cursor_{island_, drop_zone_};
    DragOutService drag_out_;
    TransferService transfer_;

    std::vector<CommandEntry> commands_;
    // Stopped and joined, newest first, when the App goes.
    std::vector<std::unique_ptr<BackgroundWatch>> watches_;
    std::unique_ptr<TrayIcon> tray_;

    // What a quit thread reaches of the App. A quit may still be under way
    // when the App goes (a second one, say): it then finds no recorder
    // instead of a freed one, and the App waits for a stop in progress.
    struct QuitReach {
        std::mutex mutex;
        RecorderService* recorder = nullptr;
    };
    std::shared_ptr<QuitReach> quit_reach_ = std::make_shared<QuitReach>();
    Guarded<std::function<void()>> after_way_out_;
};

}  // namespace venno
