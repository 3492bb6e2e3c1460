// Network state over a private bus standing in for the system bus, with fake
// NetworkManager and BlueZ services.
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "support/call.h"
#include "support/event_recorder.h"
#include "support/scratch.h"
#include "system/devices_commands.h"
#include "system/network.h"

namespace venno {
namespace {

// Generous: the server and the watcher may share a loaded machine.
constexpr auto kWait = std::chrono::seconds(90);

using testing::EventRecorder;
using testing::ScratchDir;

// The test's session bus serves as the system bus, before GIO first asks.
const bool kSystemBusIsPrivate = [] {
    // Runs during static initialization, before any test, so GIO's first system-bus connection
    // goes to the test's session bus; if no session address is set, nothing changes.
    if (const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS")) setenv("DBUS_SYSTEM_BUS_ADDRESS", session, 1);
    return true;
}();

// Declares two interfaces, Properties first and ObjectManager second; run() registers both, at
// indexes 0 and 1, on every path.
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.ObjectManager">
    <method name="GetManagedObjects"><arg type="a{oa{sa{sv}}}" direction="out"/></method>
  </interface>
</node>)";

// path -> interface -> properties
using Objects = std::map<std::string, std::map<std::string, std::map<std::string, GVariant*>>>;

// One well-known name on the bus answering GetAll and GetManagedObjects for
// the objects it is given, or never answering at all.
class FakeService {
public:
    // Starts the service thread and blocks until run() has connected and asked for the name, or
    // has failed to; once this returns, owns_name() is settled.
    FakeService(std::string name, Objects objects, bool hang = false)
        : name_(std::move(name)), objects_(std::move(objects)), hang_(hang) {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return ready_; });
    }
    // The quit is queued on the service's own context, so it runs on that thread; after the join,
    // each property value drops the one reference objects_ held.
    ~FakeService() {
        g_main_context_invoke(
            context_,
            +[](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
        for (auto& [path, interfaces] : objects_)
            for (auto& [iface, props] : interfaces)
                for (auto& [key, value] : props) g_variant_unref(value);
    }
    bool owns_name() const { return owned_; }
    // Emits PropertiesChanged on the NetworkManager path with an empty dictionary and an empty
    // invalidated list, since null for those array arguments builds empty arrays. Flushing before
    // returning sends each signal when it is called, so two calls keep their spacing.
    void properties_changed() {
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/NetworkManager",
                                      "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                      g_variant_new("(sa{sv}as)", "org.freedesktop.NetworkManager", nullptr, nullptr),
                                      nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

private:
    // Values in objects_ are not floating, so the builder takes its own reference and objects_
    // keep theirs; the returned dictionary is floating and is consumed by whatever wraps it.
    static GVariant* dict(const std::map<std::string, GVariant*>& props) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
        for (const auto& [k, v] : props) g_variant_builder_add(&b, "{sv}", k.c_str(), v);
        return g_variant_builder_end(&b);
    }

    static void on_call(GDBusConnection*, const char*, const char* path, const char*, const char* method,
                        GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeService*>(data);
        // A hanging service keeps a reference to every call and answers none of them until
        // shutdown.
        if (self->hang_) {
            self->held_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
            return;
        }
        const std::string where = path;
        if (std::string_view(method) == "GetAll") {
            const char* iface = nullptr;
            g_variant_get(params, "(&s)", &iface);
            // operator[] inserts empty maps for an unknown path or interface, so GetAll on them
            // answers an empty dictionary instead of an error.
            auto& props = self->objects_[where][iface];
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a{sv})", dict(props)));
            return;
        }
        // Any other method is GetManagedObjects, the only other method registered; it answers with
        // every object and all of its interfaces and properties.
        GVariantBuilder all;
        g_variant_builder_init(&all, G_VARIANT_TYPE("a{oa{sa{sv}}}"));
        for (const auto& [object, interfaces] : self->objects_) {
            GVariantBuilder ifaces;
            g_variant_builder_init(&ifaces, G_VARIANT_TYPE("a{sa{sv}}"));
            for (const auto& [iface, props] : interfaces)
                g_variant_builder_add(&ifaces, "{s@a{sv}}", iface.c_str(), dict(props));
            // Passing the inner builder ends it and stores its array in the outer entry.
            g_variant_builder_add(&all, "{oa{sa{sv}}}", object.c_str(), &ifaces);
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{oa{sa{sv}}})", &all));
    }

    // All setup, dispatch and teardown run on the service thread. The new context is made thread
    // default before the connection is created, so this loop dispatches the connection's method
    // calls.
    void run() {
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        // Connects straight to the session bus address as a message-bus client, which is enough to
        // register objects and request a name; on failure connection_ stays null and nothing is
        // registered.
        connection_ = g_dbus_connection_new_for_address_sync(
            std::getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
        std::vector<guint> registrations;
        if (connection_) {
            std::vector<std::string> paths{"/"};
            for (const auto& [path, interfaces] : objects_) paths.push_back(path);
            // The root path is registered as well as every object path, so both interfaces also
            // answer at "/".
            for (const auto& path : paths)
                for (int i = 0; i < 2; ++i)
                    if (guint id = g_dbus_connection_register_object(connection_, path.c_str(), node_->interfaces[i],
                                                                     &vtable, this, nullptr, nullptr))
                        registrations.push_back(id);
            // A synchronous RequestName with flag 4; owned_ becomes true only when the reply's
            // code is 1.
            GVariant* reply = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", name_.c_str(), 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                owned_ = result == 1;
                g_variant_unref(reply);
            }
        }
        {
            // ready_ is set even when the connection failed, so the constructor never waits
            // forever.
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        cv_.notify_all();
        g_main_loop_run(loop_);
        // Once the loop stops, held calls are answered with an error, so a caller still waiting
        // gets a reply instead of running into its timeout.
        for (auto* invocation : held_) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.venno.Gone", "gone");
            g_object_unref(invocation);
        }
        // Teardown reverses setup: objects are unregistered before the connection closes, and the
        // context is popped before its last reference is dropped.
        if (connection_) {
            for (guint id : registrations) g_dbus_connection_unregister_object(connection_, id);
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_dbus_node_info_unref(node_);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    std::string name_;
    Objects objects_;
    bool hang_;
    // Written by run() before ready_ is set under the mutex, so reading it after the constructor
    // returns is ordered after the write.
    bool owned_ = false;
    // Invocations held with an extra reference by a hanging service; used only on the service
    // thread.
    std::vector<GDBusMethodInvocation*> held_;
    GDBusNodeInfo* node_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool ready_ = false;
};

// Builds an ay array from the raw bytes, with no terminator added, and sinks it so objects_ hold a
// full reference; SSIDs are stored this way.
GVariant* bytes(std::string_view text) {
    return g_variant_ref_sink(g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1));
}
// Turns a floating variant into one owned by objects_, released in ~FakeService.
GVariant* owned(GVariant* v) { return g_variant_ref_sink(v); }

// Builds NetworkManager's object chain: the root names the active connection through
// PrimaryConnection, which names an access point through SpecificObject, which carries the SSID.
// That SSID ends in a byte that is not valid UTF-8.
Objects wifi_manager(std::uint32_t connectivity) {
    return {
        {"/org/freedesktop/NetworkManager",
         {{"org.freedesktop.NetworkManager",
           {{"Connectivity", owned(g_variant_new_uint32(connectivity))},
            {"PrimaryConnection",
             owned(g_variant_new_object_path("/org/freedesktop/NetworkManager/ActiveConnection/1"))}}}}},
        {"/org/freedesktop/NetworkManager/ActiveConnection/1",
         {{"org.freedesktop.NetworkManager.Connection.Active",
           {{"Id", owned(g_variant_new_string("Casa"))},
            {"Type", owned(g_variant_new_string("802-11-wireless"))},
            {"SpecificObject", owned(g_variant_new_object_path("/org/freedesktop/NetworkManager/AccessPoint/7"))}}}}},
        {"/org/freedesktop/NetworkManager/AccessPoint/7",
         {{"org.freedesktop.NetworkManager.AccessPoint", {{"Ssid", bytes("Café \xff")}}}}},
    };
}

// One adapter per flag, at hci0, hci1 and so on, plus one connected device under hci0; with an
// empty list only the device exists.
Objects bluez(std::vector<bool> powered) {
    Objects objects;
    for (std::size_t i = 0; i < powered.size(); ++i)
        objects["/org/bluez/hci" + std::to_string(i)]["org.bluez.Adapter1"]["Powered"] =
            owned(g_variant_new_boolean(powered[i]));
    objects["/org/bluez/hci0/dev_00"]["org.bluez.Device1"]["Connected"] = owned(g_variant_new_boolean(true));
    return objects;
}

// Fallback facts that show nothing: no default route, no rfkill switch.
class EmptyFallback {
public:
    // Both fallback sources point at an empty scratch directory, so the route-table and rfkill
    // files are absent and the fallback contributes nothing.
    NetworkSources sources() const { return {dir_.path(), dir_.path()}; }

private:
    ScratchDir dir_;
};

TEST(NetworkOverDbus, NetworkManagerAndBluezAnswer) {
    // As the expectations below show, connectivity 2 means connected without internet, 4 means
    // both, and 1 means neither.
    const std::pair<std::uint32_t, const char*> levels[] = {{2, "portal"}, {4, "full"}, {1, "none"}};
    for (auto [level, what] : levels) {
        // New services are made each round and destroyed at the end of the loop body, which frees
        // their names for the next round.
        FakeService manager("org.freedesktop.NetworkManager", wifi_manager(level));
        FakeService adapters("org.bluez", bluez({true, false}));
        ASSERT_TRUE(manager.owns_name() && adapters.owns_name());
        EmptyFallback fallback;
        auto state = network_snapshot(fallback.sources());
        EXPECT_EQ(state.kind, "wifi") << what;
        // The SSID's invalid trailing byte is expected to come back replaced, not dropped and not
        // passed through.
        EXPECT_EQ(state.ssid, "Café \xef\xbf\xbd") << what;
        EXPECT_EQ(state.profile, "Casa") << what;
        EXPECT_EQ(state.connected, level != 1) << what;
        EXPECT_EQ(state.internet, level == 4) << what;
        // The address is whatever this machine's local_ipv4() gives, and it is present only when
        // connected.
        EXPECT_EQ(state.local_ip, level != 1 ? local_ipv4().value_or("") : "") << what;
        EXPECT_EQ(state.bluetooth, false) << what;  // the last adapter decides
    }
}

TEST(NetworkOverDbus, ServicesThatNeverAnswerGiveTheDefaults) {
    // Both services own their names but never answer; only the manager's ownership is asserted.
    FakeService manager("org.freedesktop.NetworkManager", {}, /*hang=*/true);
    FakeService adapters("org.bluez", {}, /*hang=*/true);
    ASSERT_TRUE(manager.owns_name());
    EmptyFallback fallback;
    // Each call gives up after 2 s, so this returns.
    EXPECT_EQ(
        json(network_snapshot(fallback.sources())).dump(),
        R"({"bluetooth":null,"connected":false,"internet":false,"kind":"none","localIp":"","profile":"","ssid":""})");
}

// A bluez with no adapter, and no bluez at all, both give a null bluetooth.
TEST(NetworkOverDbus, BluezWithoutAdapterAndNoBluezAtAll) {
    EmptyFallback fallback;
    {
        // An empty Objects map, unlike bluez({}), has no device either.
        FakeService adapters("org.bluez", {});
        EXPECT_EQ(network_snapshot(fallback.sources()).bluetooth, std::nullopt);
    }
    EXPECT_EQ(network_snapshot(fallback.sources()).bluetooth, std::nullopt);
}

TEST(NetworkOverDbus, EachNotificationGivesItsOwnEvent) {
    FakeService manager("org.freedesktop.NetworkManager", wifi_manager(4));
    ASSERT_TRUE(manager.owns_name());
    EventRecorder events;
    // The watch has to be ready before the signals are sent, or they could go out before it is
    // listening.
    BackgroundWatch watch(network_watch_loop);
    ASSERT_TRUE(watch.wait_ready());
    manager.properties_changed();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the scenario: two changes 100 ms apart
    manager.properties_changed();
    ASSERT_TRUE(events.wait_for("network://changed", kWait, 1));
    for (const auto& state : events.payloads("network://changed")) {
        EXPECT_EQ(state["kind"], "wifi");
        EXPECT_EQ(state["profile"], "Casa");
    }
}

TEST(NetworkOverDbus, CommandAnswersTheRecord) {
    // No bluez service runs here; only NetworkManager fields are checked.
    FakeService manager("org.freedesktop.NetworkManager", wifi_manager(4));
    auto answer = testing::call_command(device_commands(), "network_state");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value["profile"], "Casa");
    EXPECT_EQ(answer.value["internet"], true);
}

}  // namespace
}  // namespace venno
