// The shell's GTK 3 + WebKitGTK 4.1 backend: the primitives of backend.h and
// nothing else. What to serve, what to allow and whom to answer is decided
// in shell.cpp.
#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/glib.h"
#include "shell/backend.h"
#include "shell/compositing.h"
#include "shell/fonts.h"

namespace venno {
namespace {}  // namespace

// State shared by every callback of this backend. The scheme handler and each signal handler get a
// pointer to it, so it must stay at one address and outlive the context and the window. window and
// view go back to null when the window is destroyed, after which evaluation and window lookup do
// nothing.
struct Backend {
    BackendSetup setup;
    BackendHooks hooks;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserScript* replaceable = nullptr;  // backend_replace_start_script's
    std::string window_label;
    // Stored by backend_run and run once by first_event after the main loop starts turning.
    std::function<void()> first;
};

void BackendDeleter::operator()(Backend* backend) const { delete backend; }

BackendPtr make_backend() { return BackendPtr(new Backend); }

namespace {

// Idle callback for backend_post: runs the queued function once. G_SOURCE_REMOVE drops the source,
// and GLib then calls delete_queued to free the heap copy.
gboolean run_queued(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_queued(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// ---- the app scheme -------------------------------------------------------

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const Backend& b = *static_cast<Backend*>(data);
    // Each request of the app scheme is answered by hooks.serve from its path. The SchemeResponse
    // stays on the heap and its body is wrapped without a copy; the GBytes free function deletes
    // it, so the body stays valid until the last holder of the bytes lets go.
    auto* answer = new SchemeResponse(b.hooks.serve(webkit_uri_scheme_request_get_path(request)));
    GBytes* bytes = g_bytes_new_with_free_func(
        answer->body.data(), answer->body.size(), [](gpointer p) { delete static_cast<SchemeResponse*>(p); }, answer);
    glib::Ref<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    glib::Ref<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
    webkit_uri_scheme_response_set_status(response.get(), answer->status, nullptr);
    // content_type is copied into a std::string to get a null-terminated string for WebKit.
    webkit_uri_scheme_response_set_content_type(response.get(), std::string(answer->content_type).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Nothing served from the scheme is cached, and only responses marked as pages carry the
    // content security policy from setup.
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (answer->page) soup_message_headers_append(headers, "Content-Security-Policy", b.setup.content_policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
    g_bytes_unref(bytes);  // the stream holds its own
}

// ---- messages, navigation, automation -------------------------------------

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    const Backend& b = *static_cast<Backend*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Only string messages pass, and only while a view exists. The text goes to hooks.message
    // together with the current page URI, and a null URI or text becomes an empty string.
    if (!jsc_value_is_string(value) || b.view == nullptr) return;
    const char* uri = webkit_web_view_get_uri(b.view);
    const glib::Chars text(jsc_value_to_string(value));
    b.hooks.message(uri ? uri : "", text ? text.get() : "");
}

// TRUE means the decision was taken here. FALSE leaves WebKit's own handling for response
// decisions and for navigations the hook accepts.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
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
        // A navigation request without a URI is refused, as is any URI that hooks.may_navigate
        // rejects.
        if (uri == nullptr || !static_cast<Backend*>(data)->hooks.may_navigate(uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

// Engine features that open connections or name lookups for a page without
// a request its content security policy could refuse: a plugin's
// <link rel=preconnect> would otherwise reach any host from its frame.
constexpr const char* kFeaturesOff[] = {"LinkPreconnect", "LinkPreconnectEarlyHints", "LinkDNSPrefetch"};

// Walks the engine's full feature list and disables each feature whose identifier is in
// kFeaturesOff. A listed name this WebKit does not have is simply never matched.
void switch_off_features(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        for (const char* off : kFeaturesOff)
            if (std::strcmp(webkit_feature_get_identifier(feature), off) == 0)
                webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    // The list belongs to the caller and is released here.
    webkit_feature_list_unref(features);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    const Backend& b = *static_cast<Backend*>(data);
    // A committed load means a new document is now showing. new_document is optional, hence the
    // check.
    if (event == WEBKIT_LOAD_COMMITTED && b.hooks.new_document) b.hooks.new_document();
}

// An automation session asking for a view to drive always gets the one existing view, or null once
// the window is gone; no new view is ever made.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Backend*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const Backend& b = *static_cast<Backend*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, b.setup.product_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    // Parts that do not parse stay 0, so for example "1.4" gives version 1.4.0.
    std::sscanf(b.setup.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

// The script, held by the content manager; the caller's reference is returned.
WebKitUserScript* add_top_frame_script(WebKitUserContentManager* content, const std::string& source,
                                       const char* const* allow) {
    // Injected at document start, so it runs before the page's own scripts, and only into top
    // frames whose URL matches a pattern in allow.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    return script;
}

// Same as add_top_frame_script but for a stylesheet at user level. The manager keeps its own
// reference, so the local one is dropped at once.
void add_top_frame_style(WebKitUserContentManager* content, const std::string& source, const char* const* allow) {
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_STYLE_LEVEL_USER, allow, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
}

// Whether fontconfig has a font of exactly this family: a listing, without
// the substitutions a match makes for any name.
bool font_family_installed(std::string_view family) {
    const std::string name(family);
    // With only FC_FAMILY set, FcFontList returns fonts of that exact family name, so an empty set
    // means the family is not installed. If building the pattern or the object set fails, that
    // also counts as not found.
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, name.c_str(), nullptr);
    FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = pattern && fields ? FcFontList(nullptr, pattern, fields) : nullptr;
    const bool found = fonts != nullptr && fonts->nfont > 0;
    // Each object is freed only if it was created.
    if (fonts) FcFontSetDestroy(fonts);
    if (fields) FcObjectSetDestroy(fields);
    if (pattern) FcPatternDestroy(pattern);
    return found;
}

// The page's font stacks as this system can draw them (shell/fonts.h), in
// place before the page loads, so that its first style uses them. By then
// Pango has mostly had fontconfig read its configuration, on a thread of its
// own, for the window: the listing itself takes a tenth of a millisecond.
void add_font_style(const Backend& b) {
    // font_stack_overrides builds the CSS using font_family_installed; an empty result adds no
    // stylesheet.
    const std::string style = font_stack_overrides(font_family_installed);
    // The same page pattern as the scripts, so the style reaches only the app's own pages.
    const char* allow[] = {b.setup.page_pattern.c_str(), nullptr};
    if (!style.empty()) add_top_frame_style(b.content, style, allow);
}

void set_icon(GtkWindow* win, std::span<const unsigned char> png) {
    // g_bytes_new_static does not copy, so png must outlive the stream.
    GBytes* bytes = g_bytes_new_static(png.data(), png.size());
    glib::Ref<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);  // the stream holds its own
    // A PNG that fails to decode leaves the window without an icon and reports nothing.
    if (glib::Ref<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr)); pixbuf)
        gtk_window_set_icon(win, pixbuf.get());
}

gboolean first_event(gpointer data) {
    // Runs from the high-priority idle source that backend_run queues, so only after gtk_main has
    // begun iterating.
    static_cast<Backend*>(data)->first();
    return G_SOURCE_REMOVE;
}

void on_window_destroyed(GtkWidget*, gpointer data) {
    auto& b = *static_cast<Backend*>(data);
    // Pointers are cleared before hooks.closed runs, so anything it triggers finds no widgets to
    // touch.
    b.window = nullptr;
    b.view = nullptr;
    b.hooks.closed();
}

}  // namespace

// The order is needed: the compositing probe starts before GTK opens the display, the scheme and
// security registrations go on the context before any view exists, and the message signal is
// connected before its handler is registered. &b is handed to every callback.
Result<void> backend_init(Backend& b, const BackendSetup& setup, BackendHooks hooks) {
    b.setup = setup;
    b.hooks = std::move(hooks);
    start_compositing_probe();
    // Without a display nothing after this runs, and the Backend keeps only setup and hooks.
    if (!gtk_init_check(nullptr, nullptr)) return fail("no hay pantalla (DISPLAY) a la que conectarse");
    g_set_application_name(setup.product_name.c_str());
    gdk_set_program_class(setup.program_class.c_str());

    const char* cache_home = g_get_user_cache_dir();
    std::string cache = std::string(cache_home ? cache_home : "/tmp") + "/" + setup.cache_name;
    // Without a data folder nothing is kept (and the setup step ends the program).
    glib::Ref<WebKitWebsiteDataManager> manager(
        setup.data_dir.empty() ? webkit_website_data_manager_new_ephemeral()
                               : webkit_website_data_manager_new("base-data-directory", setup.data_dir.c_str(),
                                                                 "base-cache-directory", cache.c_str(), nullptr));
    b.context = webkit_web_context_new_with_website_data_manager(manager.get());
    // DOCUMENT_VIEWER is the model with the least caching.
    webkit_web_context_set_cache_model(b.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(b.context);
    // Registering the scheme as secure and CORS-enabled makes its pages a secure context and lets
    // them fetch from it. serve answers every request with &b as its data.
    webkit_security_manager_register_uri_scheme_as_secure(security, setup.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, setup.scheme.c_str());
    webkit_web_context_register_uri_scheme(b.context, setup.scheme.c_str(), serve, &b, nullptr);

    if (setup.automation) {
        // Automation is turned on only when setup asks for it.
        webkit_web_context_set_automation_allowed(b.context, TRUE);
        g_signal_connect(b.context, "automation-started", G_CALLBACK(on_automation_started), &b);
    }

    b.content = webkit_user_content_manager_new();
    // allow limits injection to URLs matching page_pattern; the array ends with null, as WebKit
    // expects.
    const char* allow[] = {setup.page_pattern.c_str(), nullptr};
    // The bridge script and the optional test script stay for the life of the manager, which keeps
    // them; the returned references are dropped at once. Unlike the replaceable script, they are
    // never removed.
    webkit_user_script_unref(add_top_frame_script(b.content, setup.bridge_script, allow));
    if (!setup.test_script.empty()) webkit_user_script_unref(add_top_frame_script(b.content, setup.test_script, allow));
    // The detailed signal name makes on_message receive only messages posted to this handler name.
    const std::string signal = "script-message-received::" + setup.message_handler;
    g_signal_connect(b.content, signal.c_str(), G_CALLBACK(on_message), &b);
    if (!webkit_user_content_manager_register_script_message_handler(b.content, setup.message_handler.c_str()))
        return fail("no se pudo registrar el canal de órdenes de la página");
    return {};
}

// Builds one toplevel window with its web view and loads url. b holds a single window and view, so
// a later call replaces the pointers that backend_window and backend_evaluate use.
Result<void> backend_create_window(Backend& b, const WindowConfig& w, std::span<const unsigned char> icon_png,
                                   const std::string& url) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (window == nullptr) return fail("no se pudo crear la ventana de la isla");
    GtkWindow* win = GTK_WINDOW(window);
    gtk_window_set_title(win, std::string(w.title).c_str());
    // The configured size is both the default size and the minimum size request, so the window
    // cannot shrink below it.
    gtk_window_set_default_size(win, static_cast<int>(w.width), static_cast<int>(w.height));
    gtk_widget_set_size_request(window, static_cast<int>(w.width), static_cast<int>(w.height));
    gtk_window_set_resizable(win, w.resizable);
    gtk_window_set_decorated(win, w.decorations);
    gtk_window_set_deletable(win, w.closable);
    gtk_window_set_keep_above(win, w.always_on_top);
    gtk_window_set_skip_taskbar_hint(win, w.skip_taskbar);
    // skip_taskbar also hides the window from the pager.
    gtk_window_set_skip_pager_hint(win, w.skip_taskbar);
    gtk_window_set_accept_focus(win, w.focusable);
    gtk_window_set_focus_on_map(win, w.focused);
    // A translucent window needs an RGBA visual, used when the screen offers one, and must be
    // app-paintable so GTK does not fill its background.
    if (w.transparent) {
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
            gtk_widget_set_visual(window, rgba);
        gtk_widget_set_app_paintable(window, TRUE);
    }
    set_icon(win, icon_png);

    const glib::Ref<WebKitSettings> owned_settings(webkit_settings_new());
    WebKitSettings* settings = owned_settings.get();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // Console messages go to stdout only under automation.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, b.setup.automation);
    switch_off_features(settings);
    // When the compositing probe found only software drawing, WebKit's hardware acceleration is
    // switched off.
    if (compositing() == Compositing::Software)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", b.context, "user-content-manager", b.content,
                                     "settings", settings, "is-controlled-by-automation", b.setup.automation, nullptr));
    // A fully transparent view background lets the window show through wherever the page paints
    // nothing.
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &b);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &b);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));

    // Closing the island (the window manager's close) ends the program, as
    // closing an application's last window does.
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), &b);

    // Realizing creates the GdkWindow now, so its window-manager functions are set before it is
    // ever shown. Move is always allowed and the rest follow the config; for example closable plus
    // resizable gives MOVE|CLOSE|RESIZE.
    gtk_widget_realize(window);
    if (GdkWindow* gdk = gtk_widget_get_window(window)) {
        int functions = GDK_FUNC_MOVE;
        if (w.closable) functions |= GDK_FUNC_CLOSE;
        if (w.resizable) functions |= GDK_FUNC_RESIZE;
        if (w.minimizable) functions |= GDK_FUNC_MINIMIZE;
        if (w.maximizable) functions |= GDK_FUNC_MAXIMIZE;
        gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
    }

    // The pointers are stored only after every step above has succeeded. The font style is added
    // before the load so that the page's first style pass already uses it.
    b.window = window;
    b.view = view;
    b.window_label = std::string(w.label);
    add_font_style(b);
    webkit_web_view_load_uri(view, url.c_str());
    return {};
}

// Fire-and-forget: with no cancellable and no callback, results and errors are dropped. Once the
// window is gone, nothing runs.
void backend_evaluate(const Backend& b, const std::string& script) {
    // evaluate_javascript runs in the main frame only: events and replies
    // never reach a child frame.
    if (WebKitWebView* view = b.view)
        webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
}

// Keeps at most one replaceable start script: the previous one is removed from the manager and its
// reference dropped, and an empty source only removes it. Start scripts are injected at load, so
// the change reaches documents loaded afterwards.
void backend_replace_start_script(Backend& b, const std::string& source) {
    if (b.content == nullptr) return;
    if (b.replaceable != nullptr) {
        webkit_user_content_manager_remove_script(b.content, b.replaceable);
        webkit_user_script_unref(b.replaceable);
        b.replaceable = nullptr;
    }
    const char* allow[] = {b.setup.page_pattern.c_str(), nullptr};
    if (!source.empty()) b.replaceable = add_top_frame_script(b.content, source, allow);
}

void backend_post(std::function<void()> fn) {
    // This only queues an idle source on the default main context, so it can be called from any
    // thread. The function is copied to the heap and freed by delete_queued once its source is
    // gone.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_queued, new std::function<void()>(std::move(fn)), delete_queued);
}

// True on the thread that holds the default main context, which gtk_main acquires while it
// iterates.
bool backend_on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void backend_run(Backend& b, std::function<void()> first) {
    b.first = std::move(first);
    // At HIGH priority, first runs before default-priority work queued earlier, such as
    // backend_post's. gtk_main then blocks until backend_quit.
    g_idle_add_full(G_PRIORITY_HIGH, first_event, &b, nullptr);
    gtk_main();
}

void backend_quit() {
    // The level check makes quitting when no loop is running do nothing.
    if (gtk_main_level() > 0) gtk_main_quit();
}

void* backend_window(const Backend& b, std::string_view label) {
    // Only the one stored window is found, and only when the label matches exactly.
    if (b.window == nullptr || label != b.window_label) return nullptr;
    return GTK_WINDOW(b.window);
}

}  // namespace venno
