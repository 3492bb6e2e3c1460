// GTK 3 + WebKitGTK 4.1 side of the shell.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "kernel/events.h"
#include "kernel/paths.h"
#include "kernel/threads.h"
#include "kernel/command.h"
#include "shell/assets.h"
#include "shell/bridge.h"
#include "shell/config.h"
#include "shell/shell.h"

namespace venno {
namespace {

struct Shell {
    ShellOptions options;
    std::string token;
    std::string csp;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::function<Result<void>()> setup;
    std::atomic<int> exit_code{0};
};

Shell& shell() {
    static auto* s = new Shell;  // lives until the process ends
    return *s;
}

// ---- main-loop hop --------------------------------------------------------

gboolean run_queued(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_queued(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void queue_on_main(std::function<void()> fn) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_queued, new std::function<void()>(std::move(fn)), delete_queued);
}

// ---- assets under the app scheme ------------------------------------------

void finish_with(WebKitURISchemeRequest* request, GBytes* bytes, int status, std::string_view type, bool page) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, std::string(type).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (page) soup_message_headers_append(headers, "Content-Security-Policy", shell().csp.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
    std::string path = asset_path_for_request(webkit_uri_scheme_request_get_path(request));
    auto body = get_asset(path);
    if (!body) {
        GBytes* empty = g_bytes_new(nullptr, 0);
        finish_with(request, empty, 404, "text/plain", false);
        g_bytes_unref(empty);
        return;
    }
    auto* owned = new std::string(std::move(*body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    finish_with(request, bytes, 200, content_type_for(path), path.ends_with(".html"));
    g_bytes_unref(bytes);
}

// ---- bridge ---------------------------------------------------------------

void on_bridge_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    Shell& s = shell();
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value) || s.view == nullptr) return;
    // Only the app's own page ever holds the token; a page elsewhere in the
    // top frame is refused even before the token is read.
    const char* uri = webkit_web_view_get_uri(s.view);
    if (uri == nullptr || !is_app_url(uri)) return;
    char* text = jsc_value_to_string(value);
    auto call = parse_bridge_message(text ? text : "", s.token);
    g_free(text);
    if (!call) return;  // refused: nothing runs and nothing is answered

    const std::uint64_t id = call->id;
    Invocation invocation{std::move(call->name), std::move(call->args), std::string(app_config().window.label),
                          Responder([id](Reply reply) { evaluate_in_page(reply_script(id, reply)); })};
    handle_invocation(s.options.commands, std::move(invocation));
}

// ---- automation -----------------------------------------------------------

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) { return shell().view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(app_config().product_name).c_str());
    const VersionParts& version = app_config().version_parts;
    webkit_application_info_set_version(info, version.major, version.minor, version.patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

// ---- windows --------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // The island never opens browser windows of its own; links go out
    // through open_url.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri == nullptr || !is_allowed_navigation(uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

void create_configured_window() {
    Shell& s = shell();
    const WindowConfig& w = app_config().window;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(window);
    gtk_window_set_title(win, std::string(w.title).c_str());
    gtk_window_set_default_size(win, static_cast<int>(w.width), static_cast<int>(w.height));
    gtk_widget_set_size_request(window, static_cast<int>(w.width), static_cast<int>(w.height));
    gtk_window_set_resizable(win, w.resizable);
    gtk_window_set_decorated(win, w.decorations);
    gtk_window_set_deletable(win, w.closable);
    gtk_window_set_keep_above(win, w.always_on_top);
    gtk_window_set_skip_taskbar_hint(win, w.skip_taskbar);
    gtk_window_set_skip_pager_hint(win, w.skip_taskbar);
    gtk_window_set_accept_focus(win, w.focusable);
    gtk_window_set_focus_on_map(win, w.focused);
    if (w.transparent) {
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
            gtk_widget_set_visual(window, rgba);
        gtk_widget_set_app_paintable(window, TRUE);
    }
    const auto& icon = embedded_assets().window_icon_png;
    if (GBytes* bytes = g_bytes_new_static(icon.data(), icon.size())) {
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr)) {
            gtk_window_set_icon(win, pixbuf);
            g_object_unref(pixbuf);
        }
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, s.options.automation);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.context, "user-content-manager",
                                              s.content, "settings", settings, "is-controlled-by-automation",
                                              s.options.automation, nullptr));
    g_object_unref(settings);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));

    // Closing the island (the window manager's close) ends the program, as
    // closing an application's last window does.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                         shell().window = nullptr;
                         shell().view = nullptr;
                         request_exit(0);
                     }),
                     nullptr);

    gtk_widget_realize(window);
    if (GdkWindow* gdk = gtk_widget_get_window(window)) {
        int functions = GDK_FUNC_MOVE;
        if (w.closable) functions |= GDK_FUNC_CLOSE;
        if (w.resizable) functions |= GDK_FUNC_RESIZE;
        if (w.minimizable) functions |= GDK_FUNC_MINIMIZE;
        if (w.maximizable) functions |= GDK_FUNC_MAXIMIZE;
        gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
    }

    s.window = window;
    s.view = view;
    webkit_web_view_load_uri(view, app_url(w.page).c_str());
}

gboolean first_event(gpointer) {
    create_configured_window();
    if (auto r = shell().setup(); !r) fatal(r.error());
    return G_SOURCE_REMOVE;
}

}  // namespace

Result<void> build_application(const ShellOptions& options) {
    Shell& s = shell();
    s.options = options;
    if (!gtk_init_check(nullptr, nullptr)) return fail("no se pudo abrir la pantalla (¿está definida DISPLAY?)");
    g_set_application_name(std::string(app_config().product_name).c_str());
    gdk_set_program_class(std::string(app_config().package_name).c_str());
    install_main_runner(queue_on_main);

    s.token = make_bridge_token();
    s.csp = content_security_policy(embedded_assets().script_hashes);

    // A fixed data folder of the program's own keeps the page's local storage
    // across runs and apart from other WebKit programs.
    std::string data = (default_app_data_dir() / "webview").string();
    const char* cache_home = g_get_user_cache_dir();
    std::string cache = std::string(cache_home ? cache_home : "/tmp") + "/" + kAppIdentifier;
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    s.context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_set_cache_model(s.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    const std::string scheme(app_config().scheme);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_web_context_register_uri_scheme(s.context, scheme.c_str(), serve_asset, nullptr, nullptr);

    if (options.automation) {
        webkit_web_context_set_automation_allowed(s.context, TRUE);
        g_signal_connect(s.context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
    }

    // The bridge: injected into the top frame of the app's own page only.
    s.content = webkit_user_content_manager_new();
    const std::string origin_pattern = app_url("/*");
    const char* allow[] = {origin_pattern.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(host_script(s.token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(s.content, script);
    webkit_user_script_unref(script);
    if (options.automation) {
        // The page hands its stores to a driver only when asked before it
        // loads, which WebDriver itself cannot do.
        WebKitUserScript* test_hook =
            webkit_user_script_new("window.__VENNO_TEST__ = {};", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(s.content, test_hook);
        webkit_user_script_unref(test_hook);
    }
    const std::string signal = "script-message-received::" + std::string(kBridgeHandler);
    g_signal_connect(s.content, signal.c_str(), G_CALLBACK(on_bridge_message), nullptr);
    if (!webkit_user_content_manager_register_script_message_handler(s.content, std::string(kBridgeHandler).c_str()))
        return fail("no se pudo registrar el puente de órdenes de la página");
    return {};
}

int run_event_loop(std::function<Result<void>()> setup) {
    shell().setup = std::move(setup);
    g_idle_add_full(G_PRIORITY_HIGH, first_event, nullptr, nullptr);
    gtk_main();
    return shell().exit_code.load();
}

void request_exit(int code) {
    shell().exit_code.store(code);
    run_on_main([] {
        if (gtk_main_level() > 0) gtk_main_quit();
    });
}

void install_bridge_event_sink() {
    install_event_sink([](std::string_view name, const json& payload) {
        evaluate_in_page(event_script(name, payload));
    });
}

GtkWindow* find_window(std::string_view label) {
    if (label != app_config().window.label || shell().window == nullptr) return nullptr;
    return GTK_WINDOW(shell().window);
}

void evaluate_in_page(std::string script) {
    auto evaluate = [](const std::string& text) {
        WebKitWebView* view = shell().view;
        if (view == nullptr) return;
        // evaluate_javascript runs in the main frame only: events and replies
        // never reach a child frame.
        webkit_web_view_evaluate_javascript(view, text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    };
    // Replies of synchronous commands are already on the main loop: send them
    // at once rather than one loop turn later.
    if (g_main_context_is_owner(g_main_context_default())) {
        evaluate(script);
        return;
    }
    run_on_main([script = std::move(script), evaluate] { evaluate(script); });
}

}  // namespace venno
