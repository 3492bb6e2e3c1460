// The portable engine of the web-view shell and the shell's public face. The
// backend (shell_linux.cpp) only carries out what is decided here.
#include "shell/shell.h"

#include <atomic>

#include <fmt/format.h>

#include "kernel/events.h"
#include "kernel/paths.h"
#include "kernel/random_id.h"
#include "kernel/threads.h"
#include "kernel/url.h"
#include "shell/backend.h"
#include "shell/engine.h"
#include "shell/shell_gtk.h"

namespace venno {
namespace {

// JSON is valid script since ES2019, U+2028/2029 included; dump() keeps it
// to one line and escapes quotes and control characters.
std::string script_literal(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The only loopback pages a frame may show are the preview server's (plugin
// pages and previews); any other loopback service stays out of reach, so a
// generated page cannot post forms to, or navigate into, local servers.
bool is_preview_page(const UrlParts& url, int port) {
    return port != 0 && url.scheme == "http" && url.host == "127.0.0.1" && url.port == port && !url.has_user_info &&
           url.path.starts_with("/s/");
}

// Injected after the bridge under automation: the page's test hooks, and the
// first events it receives.
std::string automation_script(std::span<const std::string_view> events) {
    json names = json::array();
    for (auto name : events) names.push_back(std::string(name));
    return fmt::format(R"(window.__VENNO_TEST__ = {{ events: [] }};
(() => {{
  const heard = window.__VENNO_TEST__.events;
  for (const name of {}) window.__VENNO_HOST__?.listen(name, (payload) => {{
    if (heard.length < 256) heard.push([name, payload]);
  }});
}})();)",
                       script_literal(names));
}

}  // namespace

// ---- bridge ---------------------------------------------------------------

std::string make_bridge_token() { return random_hex_id(); }

Result<std::string> bridge_script(std::string_view built, std::string_view token) {
    std::string script(built);
    bool placed = false;
    for (std::size_t at = script.find(kBridgeTokenPlaceholder); at != std::string::npos;
         at = script.find(kBridgeTokenPlaceholder, at + token.size())) {
        script.replace(at, kBridgeTokenPlaceholder.size(), token);
        placed = true;
    }
    if (!placed) return fail("el script del puente no tiene sitio para la credencial");
    return script;
}

std::string reply_script(std::uint64_t id, const Reply& reply) {
    // An ok body is already compact JSON from the dispatcher; an error is text.
    std::string value = reply.ok ? reply.body : script_literal(json(reply.body));
    // One JSON argument: the page's engine reads such a call with its JSON
    // parser instead of compiling a script, which matters for large replies.
    return fmt::format("{}.reply([{},{},{}]);", kBridgeReceiver, id, reply.ok ? "true" : "false", value);
}

std::string event_script(std::string_view name, const json& payload) {
    return fmt::format("{}.event([{},{}]);", kBridgeReceiver, script_literal(json(std::string(name))),
                       script_literal(payload));
}

std::string drawing_script(bool opaque) {
    return fmt::format(
        "(() => {{ const mark = (root) => {}; if (document.documentElement) mark(document.documentElement); else new "
        "MutationObserver((_, watch) => {{ if (!document.documentElement) return; watch.disconnect(); "
        "mark(document.documentElement); }}).observe(document, {{ childList: true }}); }})();",
        opaque ? R"(root.setAttribute("data-drawing", "opaque"))" : R"(root.removeAttribute("data-drawing"))");
}

// ---- navigation -----------------------------------------------------------

bool is_app_url(std::string_view url, const AppConfig& config) {
    auto parsed = parse_url(url);
    if (!parsed || parsed->has_user_info) return false;
    if (!config.dev_server.empty()) {
        auto dev = parse_url(config.dev_server);
        return dev && parsed->scheme == dev->scheme && parsed->host == dev->host && parsed->port == dev->port;
    }
    return parsed->scheme == config.scheme && parsed->host == config.host && !parsed->port;
}

bool is_allowed_navigation(std::string_view url, int preview_port, const AppConfig& config) {
    if (url == "about:blank" || url == "about:srcdoc") return true;
    if (is_app_url(url, config)) return true;
    auto parsed = parse_url(url);
    return parsed && is_preview_page(*parsed, preview_port);
}

// ---- the app scheme -------------------------------------------------------

SchemeResponse serve_app_request(const AssetTable& table, std::string_view request_path) {
    std::string path = asset_path_for_request(request_path);
    auto body = get_asset(table, path);
    if (!body) return {};
    return {200, content_type_for(path), std::move(*body), path.ends_with(".html")};
}

// ---- routing --------------------------------------------------------------

namespace {

void evaluate_through(const WebViewPrimitives& web, std::string script) {
    if (web.on_main_thread() && web.queued->load() == 0) {
        web.evaluate(script);
        return;
    }
    web.queued->fetch_add(1);
    web.post([evaluate = web.evaluate, queued = web.queued, script = std::move(script)] {
        queued->fetch_sub(1);
        evaluate(script);
    });
}

}  // namespace

void engine_evaluate(const Engine& engine, std::string script) { evaluate_through(engine.web, std::move(script)); }

namespace {

// Sends what waited, in order, ahead of anything emitted after: the lock is
// held while the scripts are handed over.
void page_ready(const Engine& engine) {
    PageEvents& events = *engine.events;
    std::lock_guard lock(events.mutex);
    events.ready = true;
    for (std::string& script : events.held) evaluate_through(engine.web, std::move(script));
    events.held.clear();
}

}  // namespace

void engine_new_document(const Engine& engine) {
    PageEvents& events = *engine.events;
    std::lock_guard lock(events.mutex);
    events.ready = false;
}

void engine_receive(const Engine& engine, std::string_view page_url, std::string_view message) {
    // Only the app's own page ever holds the token; a page elsewhere in the
    // top frame is refused even before the token is read.
    if (!is_app_url(page_url)) return;
    auto call = parse_bridge_message(message, engine.token);
    if (!call) {
        // Nothing runs. A call that shows this run's token and its id is told
        // why, so the page's promise ends; anything else gets no answer.
        if (auto id = refused_call_id(message, engine.token))
            evaluate_through(engine.web, reply_script(*id, Reply{false, call.error()}));
        return;
    }
    if (call->id == 0 && call->name == kBridgeReady) {
        page_ready(engine);
        return;
    }
    const std::uint64_t id = call->id;
    // Replies of asynchronous commands come from task threads.
    Responder responder([web = engine.web, id](Reply reply) { evaluate_through(web, reply_script(id, reply)); });
    Invocation invocation{std::move(call->name), std::move(call->args), engine.window_label, responder};
    if (!engine.commands) {
        responder.reply(Reply{false, "Command " + invocation.name + " not found"});
        return;
    }
    engine.commands(std::move(invocation));
}

void engine_emit(const Engine& engine, std::string_view name, const json& payload) {
    std::string script = event_script(name, payload);
    PageEvents& events = *engine.events;
    std::lock_guard lock(events.mutex);
    if (events.ready) {
        evaluate_through(engine.web, std::move(script));
        return;
    }
    if (events.held.size() >= kMaxHeldEvents) events.held.pop_front();
    events.held.push_back(std::move(script));
}

// ---- the shell ------------------------------------------------------------

namespace {

// The shell's one object, the only one that lives for the whole process: the
// toolkit starts once per process and is never shut down, its window and web
// view hold this object's engine and backend in their callbacks, and the
// main loop, the signal sources and request_exit from any thread (the quit
// thread may still call it after the App is gone) reach it until the
// process ends. So it is never destroyed.
struct Shell {
    Engine engine;
    std::string policy;
    std::function<Result<void>()> setup;
    std::atomic<int> exit_code{0};
    BackendPtr backend = make_backend();
};

Shell& shell() {
    static auto* s = new Shell;  // lives until the process ends
    return *s;
}

}  // namespace

Result<void> build_application(const ShellOptions& options) {
    Shell& s = shell();
    const AppConfig& config = app_config();
    const AssetTable& assets = embedded_assets();

    s.engine.token = make_bridge_token();
    s.engine.window_label = std::string(config.window.label);
    s.engine.commands = [table = options.commands](Invocation invocation) {
        handle_invocation(table, std::move(invocation));
    };
    s.engine.web = {[&backend = *s.backend](const std::string& script) { backend_evaluate(backend, script); },
                    backend_post, backend_on_main_thread};
    s.policy = content_security_policy(assets.script_hashes);

    BackendSetup setup;
    setup.product_name = config.product_name;
    setup.version = config.version;
    setup.program_class = config.package_name;
    setup.scheme = config.scheme;
    // A fixed data folder of the program's own keeps the page's local storage
    // across runs and apart from other WebKit programs.
    if (auto data_dir = resolve_app_data_dir()) setup.data_dir = (*data_dir / "webview").string();
    setup.cache_name = config.identifier;
    setup.page_pattern = app_url("/*");
    setup.bridge_script = VENNO_TRY(bridge_script(assets.bridge_script, s.engine.token));
    // The page hands its stores to a driver only when asked before it loads,
    // which WebDriver itself cannot do.
    if (options.automation) setup.test_script = automation_script(options.events);
    setup.message_handler = kBridgeHandler;
    setup.content_policy = s.policy;
    setup.automation = options.automation;

    BackendHooks hooks;
    hooks.message = [&engine = s.engine](std::string_view page_url, std::string_view message) {
        engine_receive(engine, page_url, message);
    };
    // Asked on every navigation: the preview server starts only when first used.
    hooks.may_navigate = [port = options.preview_port](std::string_view url) {
        return is_allowed_navigation(url, port ? port() : 0);
    };
    hooks.serve = [](std::string_view path) { return serve_app_request(embedded_assets(), path); };
    hooks.closed = [] { request_exit(0); };
    hooks.new_document = [&engine = s.engine] { engine_new_document(engine); };
    VENNO_TRY(backend_init(*s.backend, setup, std::move(hooks)));
    install_main_runner(backend_post);
    return {};
}

int run_event_loop(std::function<Result<void>()> setup) {
    Shell& s = shell();
    s.setup = std::move(setup);
    backend_run(*s.backend, [&s] {
        const AppConfig& config = app_config();
        if (auto r = backend_create_window(*s.backend, config.window, embedded_assets().window_icon_png,
                                           app_url(config.window.page));
            !r)
            fatal(r.error());
        if (auto r = s.setup(); !r) fatal(r.error());
    });
    return s.exit_code.load();
}

void request_exit(int code) {
    shell().exit_code.store(code);
    run_on_main(backend_quit);
}

void install_bridge_event_sink() {
    install_event_sink(
        [&engine = shell().engine](std::string_view name, const json& payload) { engine_emit(engine, name, payload); });
}

void set_page_opaque(bool opaque) {
    auto mark = [opaque] {
        Shell& s = shell();
        // Pages loaded later start marked; the one shown now is marked at once.
        backend_replace_start_script(*s.backend, opaque ? drawing_script(true) : std::string());
        engine_evaluate(s.engine, drawing_script(opaque));
    };
    // At once on the main loop: in the setup step, before the page that is
    // loading reaches its first paint.
    if (backend_on_main_thread())
        mark();
    else
        run_on_main(mark);
}

GtkWindow* find_window(std::string_view label) {
    return static_cast<GtkWindow*>(backend_window(*shell().backend, label));
}

}  // namespace venno
