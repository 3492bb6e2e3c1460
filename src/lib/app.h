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
#include <span>
#include <string_view>
#include <vector>

#include "kernel/command.h"
#include "kernel/result.h"
#include "modules/extras/update_commands.h"
#include "modules/productivity/terminal.h"
#include "modules/transfer/session.h"
#include "platform/watch.h"

namespace venno {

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

private:
    // Starts one owned watcher; a fatal one that cannot start ends the
    // program with its text.
    void start_watch(std::function<void(WatchControl&)> loop, std::string_view name, std::string_view fatal_text);

    TerminalService terminal_;
    UpdateService updates_;
    TransferService transfer_;

    std::vector<CommandEntry> commands_;
    // Stopped and joined, newest first, when the App goes.
    std::vector<std::unique_ptr<BackgroundWatch>> watches_;
};

}  // namespace venno
