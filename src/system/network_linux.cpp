// Network facts from NetworkManager over the system bus when it answers, else
// from the kernel's route table and /sys; Bluetooth from BlueZ, else rfkill.
// Changes come from a route netlink socket and NetworkManager's signals.
#include <arpa/inet.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <system_error>

#include "kernel/ascii.h"
#include "kernel/events.h"
#include "kernel/files.h"
#include "kernel/unicode.h"
#include "platform/glib.h"
#include "system/network.h"

namespace venno {
namespace {

// No D-Bus answer is awaited longer than this: a hung service never holds up
// network_state.
constexpr int kBusTimeoutMs = 2000;
// Delay from a change notification to the snapshot sent for it.
constexpr guint kSettleMs = 400;

constexpr const char* kNm = "org.freedesktop.NetworkManager";
constexpr const char* kNmPath = "/org/freedesktop/NetworkManager";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// Reads with a 64 KiB limit; a missing or unreadable file gives an empty string, which each parser
// here treats as no data.
std::string read_small(const std::filesystem::path& path) {
    auto text = read_whole_file(path, 64 * 1024);
    return text ? *text : std::string();
}

// GetAll of one interface: a dictionary of properties, or null.
glib::Variant get_all(GDBusConnection* bus, const char* service, const char* path, const char* interface) {
    // NO_AUTO_START keeps the bus from launching a service that is not running, and the reply type
    // is checked, so a reply of another shape also gives null.
    glib::Variant reply(g_dbus_connection_call_sync(bus, service, path, kProperties, "GetAll",
                                                    g_variant_new("(s)", interface), G_VARIANT_TYPE("(a{sv})"),
                                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr, nullptr));
    if (!reply) return {};
    // The reply is a one-member tuple; its dictionary is returned alone.
    return glib::Variant(g_variant_get_child_value(reply.get(), 0));
}

// A missing key, or one of another type, gives an empty string; object paths are read as text too.
std::string text_prop(const glib::Variant& dict, const char* key, const GVariantType* type = G_VARIANT_TYPE_STRING) {
    glib::Variant v(g_variant_lookup_value(dict.get(), key, type));
    if (!v) return "";
    return g_variant_get_string(v.get(), nullptr);
}

struct NmFacts {
    std::uint32_t connectivity = 0;
    bool has_primary = false;
    std::string id, type, ssid;
};

// Nothing when NetworkManager does not run or does not answer in time.
std::optional<NmFacts> read_network_manager(GDBusConnection* bus) {
    const glib::Variant manager = get_all(bus, kNm, kNmPath, kNm);
    if (!manager) return std::nullopt;
    NmFacts facts;
    // Without this property the value stays 0, which connectivity_from_nm treats as unknown.
    if (glib::Variant c(g_variant_lookup_value(manager.get(), "Connectivity", G_VARIANT_TYPE_UINT32)); c)
        facts.connectivity = g_variant_get_uint32(c.get());
    const std::string primary = text_prop(manager, "PrimaryConnection", G_VARIANT_TYPE_OBJECT_PATH);
    // "/" is the empty object path: no connection carries the default route.
    if (primary.empty() || primary == "/") return facts;
    facts.has_primary = true;
    const glib::Variant active = get_all(bus, kNm, primary.c_str(), "org.freedesktop.NetworkManager.Connection.Active");
    // The primary connection still counts when its details cannot be read; its empty type then
    // maps to "other".
    if (!active) return facts;
    facts.id = text_prop(active, "Id");
    facts.type = text_prop(active, "Type");
    const std::string access_point = text_prop(active, "SpecificObject", G_VARIANT_TYPE_OBJECT_PATH);
    // An SSID is looked for only for Wi-Fi connections that name an access point.
    if (kind_from_nm_type(facts.type) != "wifi" || access_point.empty() || access_point == "/") return facts;
    const glib::Variant ap = get_all(bus, kNm, access_point.c_str(), "org.freedesktop.NetworkManager.AccessPoint");
    if (glib::Variant ssid(ap ? g_variant_lookup_value(ap.get(), "Ssid", G_VARIANT_TYPE_BYTESTRING) : nullptr); ssid) {
        gsize size = 0;
        const void* bytes = g_variant_get_fixed_array(ssid.get(), &size, 1);
        // SSIDs are raw bytes, so they are made valid UTF-8 before use.
        facts.ssid = utf8_lossy(std::string_view(static_cast<const char*>(bytes), size));
    }
    return facts;
}

// BlueZ's adapters: nothing when BlueZ does not answer; null inside when it
// has no adapter.
std::optional<std::optional<bool>> read_bluez(GDBusConnection* bus) {
    // One ObjectManager call lists every BlueZ object with its interfaces and properties.
    glib::Variant reply(g_dbus_connection_call_sync(bus, "org.bluez", "/", "org.freedesktop.DBus.ObjectManager",
                                                    "GetManagedObjects", nullptr, G_VARIANT_TYPE("(a{oa{sa{sv}}})"),
                                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr, nullptr));
    if (!reply) return std::nullopt;
    std::optional<bool> powered;
    glib::Variant objects(g_variant_get_child_value(reply.get(), 0));
    GVariantIter it;
    g_variant_iter_init(&it, objects.get());
    const char* path = nullptr;
    glib::Variant interfaces;  // out() frees the previous object's before the next
    while (g_variant_iter_next(&it, "{&o@a{sa{sv}}}", &path, interfaces.out())) {
        glib::Variant adapter(g_variant_lookup_value(interfaces.get(), "org.bluez.Adapter1", G_VARIANT_TYPE("a{sv}")));
        if (!adapter) continue;
        glib::Variant p(g_variant_lookup_value(adapter.get(), "Powered", G_VARIANT_TYPE_BOOLEAN));
        // Each adapter overwrites the result, so the last one listed decides; an adapter without
        // Powered gives null.
        powered = p ? std::optional<bool>(g_variant_get_boolean(p.get()) != FALSE) : std::nullopt;
    }
    return powered;
}

std::optional<bool> read_rfkill(const std::filesystem::path& sys) {
    std::vector<std::pair<std::string, std::string>> switches;
    std::error_code ec;
    std::vector<std::filesystem::path> entries;
    // A missing rfkill directory leaves the list empty through ec instead of throwing, and the
    // answer is then nothing.
    for (const auto& e : std::filesystem::directory_iterator(sys / "class" / "rfkill", ec)) entries.push_back(e.path());
    // Directory order is unspecified; sorting makes "the last switch decides" give the same answer
    // on each run.
    std::sort(entries.begin(), entries.end());
    for (const auto& p : entries)
        switches.emplace_back(std::string(trim_ascii(read_small(p / "type"))),
                              std::string(trim_ascii(read_small(p / "state"))));
    return bluetooth_from_rfkill(switches);
}

// Without NetworkManager there is no connectivity check, so any default route counts as full
// internet and the interface name becomes the profile.
NetworkFacts facts_from_routes(const NetworkSources& sources) {
    NetworkFacts facts;
    auto iface = default_route_interface(read_small(sources.proc / "net" / "route"));
    if (!iface) return facts;
    facts.has_profile = true;
    facts.level = Connectivity::Full;
    facts.profile = *iface;
    const auto dir = sources.sys / "class" / "net" / *iface;
    std::error_code ec;
    InterfaceFacts i;
    // Errors from exists() count as absent.
    i.wireless = std::filesystem::exists(dir / "wireless", ec) || std::filesystem::exists(dir / "phy80211", ec);
    i.wwan = read_small(dir / "uevent").find("DEVTYPE=wwan") != std::string::npos;
    try {
        // An empty or non-numeric type file throws and gives 0, hence kind "other" unless wireless
        // or wwan.
        i.type = std::stoi(std::string(trim_ascii(read_small(dir / "type"))));
    } catch (...) {
        i.type = 0;
    }
    facts.kind = kind_from_interface(i);
    return facts;
}

glib::Ref<GDBusConnection> system_bus() {
    // GIO keeps the one connection; a machine without a system bus answers
    // at once each time.
    return glib::Ref<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr));
}

}  // namespace

NetworkState network_snapshot(const NetworkSources& sources) {
    NetworkFacts facts;
    // Declared before the BlueZ question, so the connection outlives it.
    const glib::Ref<GDBusConnection> owned_bus = system_bus();
    GDBusConnection* bus = owned_bus.get();
    // BlueZ is asked beside NetworkManager, so two services that never answer
    // still cost one time-out, not two.
    std::future<std::optional<std::optional<bool>>> bluez;
    if (bus) {
        try {
            // std::async throws when no thread can be made; the future then stays invalid and
            // BlueZ is asked later on this thread.
            bluez = std::async(std::launch::async, [bus] { return read_bluez(bus); });
        } catch (const std::system_error&) {
            // no thread to spare: asked after NetworkManager instead
        }
    }
    // No bus, or no answer from NetworkManager, sends the facts to the route table instead.
    std::optional<NmFacts> nm = bus ? read_network_manager(bus) : std::nullopt;
    if (nm) {
        // NetworkManager answering with no primary connection gives an offline record, not the
        // route fallback.
        facts.has_profile = nm->has_primary;
        facts.level = connectivity_from_nm(nm->connectivity, nm->has_primary);
        facts.profile = nm->id;
        facts.kind = kind_from_nm_type(nm->type);
        facts.ssid = nm->ssid;
    } else {
        facts = facts_from_routes(sources);
    }
    // Three cases: the thread's answer, a direct call when no thread was made, or nothing without
    // a bus. get() also waits for the thread before the connection is released.
    auto adapters = bluez.valid() ? bluez.get() : bus ? read_bluez(bus) : std::nullopt;
    // rfkill is read only when BlueZ gave no answer; BlueZ answering with no adapter keeps
    // Bluetooth null.
    facts.bluetooth = adapters ? *adapters : read_rfkill(sources.sys);
    return network_state_from(facts, local_ipv4);
}

// Connecting a UDP socket makes the kernel choose the route and source address without sending a
// packet; getsockname then reads that address. Any failed step gives nothing, and the socket is
// closed on every path.
std::optional<std::string> local_ipv4() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    sockaddr_in doc{};
    doc.sin_family = AF_INET;
    doc.sin_port = htons(9);
    inet_pton(AF_INET, "192.0.2.1", &doc.sin_addr);  // TEST-NET-1: only picks the route
    sockaddr_in local{};
    socklen_t len = sizeof local;
    char text[INET_ADDRSTRLEN] = {};
    // The zeroed address binds to any interface on a kernel-chosen port before the connect.
    if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
        connect(fd, reinterpret_cast<sockaddr*>(&doc), sizeof doc) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
        out = text;
    close(fd);
    return out;
}

namespace {

struct NetworkWatch {
    GMainContext* context = nullptr;
};

// Runs on the watcher's thread and takes a full snapshot, which can block for the D-Bus time-outs;
// G_SOURCE_REMOVE makes each timer fire once.
gboolean send_network_changed(gpointer) {
    emit_json("network://changed", network_snapshot());
    return G_SOURCE_REMOVE;
}

// Each notification gets its own timer and its own event, 400 ms later.
void network_notified(NetworkWatch* watch) {
    GSource* timer = g_timeout_source_new(kSettleMs);
    g_source_set_callback(timer, send_network_changed, nullptr, nullptr);
    g_source_attach(timer, watch->context);
    // Once attached, the context holds the timer, so this reference can go.
    g_source_unref(timer);
}

// Drains every queued message without blocking and ignores their content; one burst gives one
// notification however many messages it held.
gboolean on_route_message(gint fd, GIOCondition, gpointer data) {
    char buffer[8192];
    bool any = false;
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) any = true;
    if (any) network_notified(static_cast<NetworkWatch*>(data));
    return G_SOURCE_CONTINUE;
}

// Any NetworkManager signal on its main object counts as a change, whatever the interface or
// member.
void on_manager_signal(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer data) {
    network_notified(static_cast<NetworkWatch*>(data));
}

int open_route_socket() {
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    // Link changes and IPv4 and IPv6 address and route changes wake the watcher; the socket is
    // non-blocking so the drain loop ends.
    addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void network_watch_loop(WatchControl& control) {
    NetworkWatch watch;
    watch.context = g_main_context_new();
    // Made the thread default before subscribing, so GDBus delivers the signal callbacks to this
    // context, which only this loop runs.
    g_main_context_push_thread_default(watch.context);

    GSource* routes = nullptr;
    const int fd = open_route_socket();
    // Without a netlink socket only NetworkManager's signals report changes.
    if (fd >= 0) {
        routes = g_unix_fd_source_new(fd, G_IO_IN);
        g_source_set_callback(routes, G_SOURCE_FUNC(on_route_message), &watch, nullptr);
        g_source_attach(routes, watch.context);
    }
    const glib::Ref<GDBusConnection> bus = system_bus();
    guint subscription = 0;
    if (bus) {
        // Matches signals sent by NetworkManager on its main path, for any interface and member.
        subscription = g_dbus_connection_signal_subscribe(bus.get(), kNm, nullptr, nullptr, kNmPath, nullptr,
                                                          G_DBUS_SIGNAL_FLAGS_NONE, on_manager_signal, &watch, nullptr);
        // The match rule goes out unanswered; one round trip after it means
        // the bus applies it before the watcher counts as listening.
        glib::Variant(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, nullptr));
    }

    // The waker interrupts the blocking iteration so a stop request is noticed at once.
    control.set_waker([context = watch.context] { g_main_context_wakeup(context); });
    control.mark_ready();
    while (!control.stopping()) g_main_context_iteration(watch.context, TRUE);
    // Cleared before the context is released, so no waker reaches a freed context.
    control.set_waker({});

    // The subscription and the netlink source are removed before the context goes, since the
    // &watch they were given lives only in this frame.
    if (subscription) g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
    if (routes) {
        g_source_destroy(routes);
        g_source_unref(routes);
    }
    if (fd >= 0) close(fd);
    g_main_context_pop_thread_default(watch.context);
    // Timers still pending go with the context.
    g_main_context_unref(watch.context);
}

}  // namespace venno
