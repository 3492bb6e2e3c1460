#pragma once
// The portable engine of the web-view shell: the command bridge's token check
// and scripts, the navigation policy, what the app scheme answers, and the
// routing of script to the main thread. A platform backend (shell_linux.cpp)
// supplies the primitives; everything here is plain data and decisions, so
// it is tested without a window system.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/json.h"
#include "kernel/result.h"
#include "kernel/command.h"
#include "shell/assets.h"
#include "shell/config.h"

namespace venno {

// Names shared with the page's side of the bridge (ui/src/ipc/protocol.ts).
inline constexpr std::string_view kBridgeHandler = "venno";
inline constexpr std::string_view kBridgeTokenPlaceholder = "@VENNO_BRIDGE_TOKEN@";
inline constexpr std::string_view kBridgeReceiver = "window.__venno_receive__";
// The message (call id 0, this name) the bridge posts once its receiver is in
// place; no command has this name.
inline constexpr std::string_view kBridgeReady = "__venno_ready__";
// Larger messages are refused unread (MAX_MESSAGE_BYTES on the page's side,
// which refuses such calls itself); no command takes arguments near this.
inline constexpr std::size_t kMaxBridgeMessageBytes = 64u << 20;

// 16 random bytes as 32 lower-case hexadecimal digits.
std::string make_bridge_token();

// The built bridge script with this run's token in place of the placeholder.
// Fails when the script has no placeholder (a build that lost it would give
// the page a bridge every call of which is refused).
Result<std::string> bridge_script(std::string_view built, std::string_view token);

struct BridgeCall {
    std::uint64_t id = 0;
    std::string name;
    json args = json::object();
};

// A posted message: {"token", "id", "name", "args"} as JSON text. Anything
// else, and any message whose token is not this run's, is refused.
Result<BridgeCall> parse_bridge_message(std::string_view message, std::string_view token);

// The id of a refused message that still shows this run's token and a call
// id ahead of whatever could not be read (arguments too large or nested too
// deep, say): the page's call is answered with the refusal instead of being
// left waiting for ever. None for anything else.
std::optional<std::uint64_t> refused_call_id(std::string_view message, std::string_view token);

// Script that settles call `id` in the page.
std::string reply_script(std::uint64_t id, const Reply& reply);

// Script that hands an event to the page's listeners.
std::string event_script(std::string_view name, const json& payload);

// Script that marks the page's root element data-drawing="opaque", or takes
// the mark away; run at document start it marks the root once there is one.
std::string drawing_script(bool opaque);

// True for an address on the page's own origin: the app scheme and host
// exactly, no port, no user-info (in the development flavour, the
// development server's origin instead).
bool is_app_url(std::string_view url, const AppConfig& config = app_config());

// Where the web view may navigate: the page's own origin, loopback frames
// (plugins and previews: plain http to 127.0.0.1 on a port of their own) and
// the empty documents about:blank and about:srcdoc. Anything else, such as a
// file dropped on the page, would replace the island with a foreign page.
// `preview_port` is the preview server's port, 0 while there is none.
bool is_allowed_navigation(std::string_view url, int preview_port, const AppConfig& config = app_config());

// The answer to one request under the app scheme.
struct SchemeResponse {
    int status = 404;
    std::string_view content_type = "text/plain";
    std::string body;
    bool page = false;  // the HTML page: carries the content security policy
};
SchemeResponse serve_app_request(const AssetTable& table, std::string_view request_path);

// What a backend gives the engine.
struct WebViewPrimitives {
    // Runs script in the top frame of the page. Main thread only.
    std::function<void(const std::string& script)> evaluate;
    // Runs fn on the main loop. Any thread.
    std::function<void(std::function<void()> fn)> post;
    // True on the thread that runs the main loop.
    std::function<bool()> on_main_thread;
    // Evaluations posted and not yet run, shared by every copy.
    std::shared_ptr<std::atomic<int>> queued = std::make_shared<std::atomic<int>>(0);
};

// Events on their way to the page. Until the page's bridge says its receiver
// is in place, they wait here: the core emits from its first moments, long
// before a document exists to take them.
struct PageEvents {
    std::mutex mutex;
    bool ready = false;
    std::deque<std::string> held;  // event scripts, oldest first
};
// A page that never gets ready (one that failed to load) holds at most this
// many; the oldest go first.
inline constexpr std::size_t kMaxHeldEvents = 1024;

struct Engine {
    std::string token;
    std::string window_label;
    WebViewPrimitives web;
    // Receives every accepted call; it answers through the responder.
    std::function<void(Invocation)> commands;
    // Shared by every copy.
    std::shared_ptr<PageEvents> events = std::make_shared<PageEvents>();
};

// Runs script in the page: at once on the main thread (a synchronous
// command's reply goes out in the same loop turn), else queued to it. Scripts
// reach the page in the order they were handed over: while scripts from
// other threads wait in the queue, the main thread's go behind them.
void engine_evaluate(const Engine& engine, std::string script);

// A message posted by the page whose top frame shows `page_url`. Refused
// (nothing runs, nothing is answered) unless the page is the app's own and
// the message carries this run's token. The bridge's ready message lets the
// events held so far go to the page, in order. Main thread.
void engine_receive(const Engine& engine, std::string_view page_url, std::string_view message);

// Hands an event to the page's listeners, or holds it until the page is
// ready for it. Any thread.
void engine_emit(const Engine& engine, std::string_view name, const json& payload);

// The top frame has a new document: events wait for its bridge. Main thread.
void engine_new_document(const Engine& engine);

}  // namespace venno
