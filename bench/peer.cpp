// The benchmarks' peer: the least a WebKitGTK program can be while doing the
// island's job in outline. A transparent 900 × 640 window, one web view with a
// minimal page, and a script message handler that echoes each message back
// through evaluate_javascript. Started with --automation it can be driven by
// WebKitWebDriver, as the island is.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

namespace {

WebKitWebView* g_view = nullptr;

constexpr const char* kPage = R"(<!doctype html><html lang="es"><head><meta charset="utf-8"><title>peer</title>
<script>
  const pending = new Map(); let next = 1;
  window.__echo = (id) => { const done = pending.get(id); pending.delete(id); if (done) done(); };
  requestAnimationFrame(() => performance.mark("venno:first-frame"));
  window.roundTrip = () => new Promise((resolve) => {
    const id = next++; pending.set(id, resolve);
    window.webkit.messageHandlers.echo.postMessage(JSON.stringify({ id, name: "settings_get", args: {} }));
  });
</script></head><body><div id="root"><div>Venno Island</div></div></body></html>)";

void on_echo(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* text = jsc_value_to_string(value);
    // The island parses the call and answers with JSON; the peer does the
    // least that stays comparable: find the id and answer it.
    const char* id = std::strstr(text, "\"id\":");
    std::string script = "window.__echo(" + std::to_string(id ? std::atol(id + 5) : 0) + ");";
    g_free(text);
    webkit_web_view_evaluate_javascript(g_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

WebKitWebView* on_create_view(WebKitAutomationSession*, gpointer) { return g_view; }

void on_automation(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    bool automation = false;
    for (int i = 1; i < argc; ++i) automation = automation || std::strcmp(argv[i], "--automation") == 0;
    gtk_init(&argc, &argv);

    WebKitWebContext* context = webkit_web_context_get_default();
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation), nullptr);
    }
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::echo", G_CALLBACK(on_echo), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "echo");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 640);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
        gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                          "is-controlled-by-automation", automation, nullptr));
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(g_view, &clear);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(g_view, kPage, "http://peer.invalid/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
