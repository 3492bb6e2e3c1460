#pragma once
// The primitives a platform's web-view backend implements for the shell
// (shell_linux.cpp with GTK and WebKitGTK): one window with one web view, the
// app scheme, injected scripts, the script message handler, evaluating
// script and the run loop. Decisions stay in shell.cpp; a backend asks.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kernel/result.h"
#include "shell/config.h"
#include "shell/engine.h"

namespace venno {

struct BackendSetup {
    std::string product_name;
    std::string version;  // "major.minor.micro"
    std::string program_class;
    std::string scheme;           // served by `serve`, registered as secure and CORS-enabled
    std::string data_dir;         // the web view's own storage, kept across runs; empty: kept nowhere
    std::string cache_name;       // folder of the web view's cache in the user's cache folder
    std::string page_pattern;     // "venno://island/*": where the scripts below are injected
    std::string bridge_script;    // top frame only, at document start
    std::string test_script;      // the same, when not empty
    std::string message_handler;  // name the page posts to
    std::string content_policy;   // header of the HTML page
    bool automation = false;      // lets WebKitWebDriver drive the web view
};

struct BackendHooks {
    // A message posted by the page; `page_url` is what the top frame shows.
    std::function<void(std::string_view page_url, std::string_view message)> message;
    std::function<bool(std::string_view url)> may_navigate;
    std::function<SchemeResponse(std::string_view path)> serve;
    // The user or the window manager closed the window.
    std::function<void()> closed;
    // The top frame's document was replaced by a new one (the old one is gone).
    std::function<void()> new_document;
};

// The platform's objects: the web context, the window and its web view,
// with the setup and hooks they were made from. The shell's one object holds
// the one there is.
struct Backend;
struct BackendDeleter {
    void operator()(Backend* backend) const;
};
using BackendPtr = std::unique_ptr<Backend, BackendDeleter>;
BackendPtr make_backend();

// Initialises the toolkit and the web context. Fails when there is no display.
Result<void> backend_init(Backend& backend, const BackendSetup& setup, BackendHooks hooks);

// Creates the configured window (hidden) with its web view and starts loading `url`.
Result<void> backend_create_window(Backend& backend, const WindowConfig& window,
                                   std::span<const unsigned char> icon_png, const std::string& url);

void backend_evaluate(const Backend& backend, const std::string& script);
// One script of the shell's own that changes while the program runs: run in
// the top frame of the app's pages at every document start from now on, in
// place of the one given before. Empty: none.
void backend_replace_start_script(Backend& backend, const std::string& source);
void backend_post(std::function<void()> fn);
bool backend_on_main_thread();

// Runs the loop; `first` runs at its first event. Returns when backend_quit is called.
void backend_run(Backend& backend, std::function<void()> first);
void backend_quit();

// The toolkit's window created from the configuration entry with this
// label (a GtkWindow with GTK), or null.
void* backend_window(const Backend& backend, std::string_view label);

}  // namespace venno
