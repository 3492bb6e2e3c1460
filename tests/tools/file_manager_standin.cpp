// Stands in for a file manager on the session bus: owns
// org.freedesktop.FileManager1 and prints each ShowItems call, so the
// end-to-end tests see what the island asked it to show.
//
//   file_manager_standin
//
// Prints "ready" once it owns the name, then "ShowItems URI..." per call
// (the URIs separated by tabs). Ends with status 1 when it cannot own the
// name or loses it.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kName = "org.freedesktop.FileManager1";

constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startup_id' direction='in'/></method>"
    "<method name='ShowFolders'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startup_id' direction='in'/></method>"
    "</interface></node>";

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
    GVariantIter* iter = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(params, "(as&s)", &iter, &startup);
    std::string line = method;
    const gchar* uri = nullptr;
    bool first = true;
    while (g_variant_iter_next(iter, "&s", &uri)) {
        line += (first ? " " : "\t") + std::string(uri);
        first = false;
    }
    g_variant_iter_free(iter);
    say(line);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVtable = {on_call, nullptr, nullptr, {}};

}  // namespace

int main() {
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, &error);
    if (node == nullptr) {
        std::fprintf(stderr, "file_manager_standin: %s\n", error->message);
        return 1;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    struct State {
        GDBusNodeInfo* node;
        GMainLoop* loop;
        int status = 0;
    } state{node, loop};
    g_bus_own_name(
        G_BUS_TYPE_SESSION, kName, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection* bus, const gchar*, gpointer data) {
            auto* s = static_cast<State*>(data);
            g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", s->node->interfaces[0], &kVtable,
                                              nullptr, nullptr, nullptr);
        },
        [](GDBusConnection*, const gchar*, gpointer) { say("ready"); },
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* s = static_cast<State*>(data);
            std::fprintf(stderr, "file_manager_standin: the name is not ours\n");
            s->status = 1;
            g_main_loop_quit(s->loop);
        },
        &state, nullptr);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_dbus_node_info_unref(node);
    return state.status;
}
