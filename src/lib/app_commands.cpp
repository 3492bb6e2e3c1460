/*
 * Implements the application's own small commands and its shutdown sequence. quit_app starts a
 * detached thread that waits, runs the caller's last step, asks the event loop to end, and leaves
 * on its own only if mark_way_out_done has not been called within ten more seconds. That atomic
 * flag is the only state the two share. app_commands binds app_quit to the quit callback it is
 * given, and open_url and app_process_stats to the bodies below.
 */
#include "lib/app_commands.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "kernel/events.h"
#include "kernel/threads.h"
#include "shell/shell.h"

namespace venno {
namespace {

// Set once run() has taken the program down; the quit thread's last resort
// stands down then.
std::atomic<bool> g_way_out_done{false};

}  // namespace

void mark_way_out_done() { g_way_out_done.store(true); }

void quit_app(std::function<void()> last) {
    emit_event("island://flush");
    try {
        // The wait runs on its own thread, so the caller returns at once and the page has the 450
        // ms to act on the flush event; the thread is detached, so nothing joins it.
        std::thread([last = std::move(last)] {
            std::this_thread::sleep_for(std::chrono::milliseconds(450));
            if (last) last();
            request_exit(0);
            // The event loop should end at once and the program leave through
            // run(); if that has not happened by now (the loop cannot be
            // reached, or a service will not stop), leave directly.
            std::this_thread::sleep_for(std::chrono::seconds(10));
            // _Exit skips destructors and atexit handlers, so the program still leaves even when
            // the normal teardown is stuck.
            if (!g_way_out_done.load()) std::_Exit(0);
        }).detach();
    } catch (const std::system_error& e) {
        // A quit thread that cannot be created ends the program through fatal, with the system
        // error's text.
        fatal(std::string("hilo de cierre: ") + e.what());
    }
}

bool is_https_link(std::string_view url) { return url.size() >= 8 && url.starts_with("https://"); }

// A key counts only at the start of a line; a match in the middle of a line is skipped and the
// search goes on after it. Values are in kB, so "VmRSS:\t 2048 kB" gives 2048 * 1024 = 2097152
// bytes.
ProcessStats parse_proc_status(std::string_view text) {
    auto kib = [&](std::string_view key) -> std::uint64_t {
        std::size_t at = 0;
        while ((at = text.find(key, at)) != std::string_view::npos) {
            if (at == 0 || text[at - 1] == '\n') break;
            at += key.size();
        }
        if (at == std::string_view::npos) return 0;
        std::size_t p = at + key.size();
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
        std::uint64_t value = 0;
        auto [end, ec] = std::from_chars(text.data() + p, text.data() + text.size(), value);
        // No number after the key also gives 0, as does a key that never starts a line.
        if (ec != std::errc()) return 0;
        return value * 1024;
    };
    ProcessStats stats;
    stats.working_set = kib("VmRSS:");
    // Anonymous resident pages plus swapped ones; a missing field adds 0.
    stats.private_bytes = kib("RssAnon:") + kib("VmSwap:");
    return stats;
}

namespace {

Result<json> open_url_body(const CommandCall& call) {
    std::string url = VENNO_TRY(call.args.text("url"));
    if (!is_https_link(url)) return fail(std::string(kHttpsOnly));
    VENNO_TRY(open_in_browser(url));
    return json(nullptr);
}

Result<json> app_process_stats_body(const CommandCall&) {
    ProcessStats stats = current_process_stats();
    return json{{"workingSet", stats.working_set}, {"privateBytes", stats.private_bytes}};
}

}  // namespace

std::vector<CommandEntry> app_commands(std::function<void()> quit) {
    return {
        {"app_quit", CommandMode::Sync,
         [quit = std::move(quit)](const CommandCall&) -> Result<json> {
             quit();
             return json(nullptr);
         }},
        {"open_url", CommandMode::Sync, open_url_body},
        {"app_process_stats", CommandMode::Sync, app_process_stats_body},
    };
}

// This area's events; event_table joins them with the other areas' lists and ends the program on a
// repeated or invalid name.
std::span<const std::string_view> app_events() {
    static constexpr std::string_view kEvents[] = {
        "island://flush",
        "island://open-panel",
    };
    return kEvents;
}

}  // namespace venno
