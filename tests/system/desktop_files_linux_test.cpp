// Opening and revealing through the desktop's real machinery: the default
// handler from mimeapps.list and a FileManager1 service on the private bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "support/call.h"
#include "support/scratch.h"
#include "system/desktop_fixture.h"
#include "system/desktop_files.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using testing::call_command;

// Every test shares one desktop fixture; the first call installs it.
testing::DesktopFixture& fixture() { return testing::desktop_fixture(); }

class Fixture : public ::testing::Environment {
public:
    void SetUp() override { fixture(); }
};
// Registering a global environment installs the fixture before any test runs. The returned pointer
// is kept only so that the registration happens during static initialisation; googletest owns the
// environment.
const auto* const kFixture = ::testing::AddGlobalTestEnvironment(new Fixture);

// Asks GIO for the file URI, percent-escapes included, so the expected value matches what a
// launched handler or a D-Bus caller receives.
std::string uri_of(const fs::path& p) {
    GFile* file = g_file_new_for_path(p.c_str());
    char* uri = g_file_get_uri(file);
    std::string out = uri;
    g_free(uri);
    g_object_unref(file);
    return out;
}

// org.freedesktop.FileManager1 on its own connection and thread, recording
// the URIs each ShowItems call names.
class FileManagerService {
public:
    // Blocks until the worker thread has registered the object and requested the bus name, so a
    // test cannot send its call before the service is in place.
    FileManagerService() {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return ready_; });
    }
    // The loop is quit from the test thread, and run() then closes the connection and frees
    // everything on its own thread before join returns.
    ~FileManagerService() {
        g_main_loop_quit(loop_);
        thread_.join();
    }

    // Waits at most 20 seconds and returns the URIs of the first call, or an empty list if none
    // came, so a missing call fails the comparison instead of hanging the test.
    std::vector<std::string> wait_for_call() {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(20), [&] { return !calls_.empty(); });
        return calls_.empty() ? std::vector<std::string>{} : calls_.front();
    }

private:
    // A private context pushed as the thread default makes this thread's loop dispatch the
    // connection's incoming method calls, apart from any loop in the test thread.
    void run() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        GError* error = nullptr;
        char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        // A connection of its own, not the shared session singleton, so closing it at the end
        // drops the name without touching other users of the bus.
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        // Introspection data for a single method, ShowItems with a string array of URIs and a
        // startup string.
        static const char* kXml =
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
            "</method></interface></node>";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
               GDBusMethodInvocation* invocation, gpointer self) {
                auto* service = static_cast<FileManagerService*>(self);
                GVariantIter* iter = nullptr;
                const char* startup = nullptr;
                // The "&s" borrows the startup string from params instead of copying it; the array
                // iterator is owned here and is freed after the loop below.
                g_variant_get(params, "(as&s)", &iter, &startup);
                std::vector<std::string> uris;
                const char* uri = nullptr;
                while (g_variant_iter_next(iter, "&s", &uri)) uris.emplace_back(uri);
                g_variant_iter_free(iter);
                {
                    std::lock_guard lock(service->mutex_);
                    service->calls_.push_back(std::move(uris));
                }
                service->cv_.notify_all();
                // A null value answers the method with an empty reply, which lets the caller's
                // call complete.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        // The vtable is static and the node is freed only after the loop ends, so both outlive the
        // registration.
        g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this,
                                          nullptr, nullptr);
        // The name is requested synchronously before ready_ is set, so the request has been
        // answered by the time the constructor returns; the reply's result is not checked.
        GVariant* reply =
            g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr) g_variant_unref(reply);
        {
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        cv_.notify_all();
        g_main_loop_run(loop_);
        // Runs only after the loop has quit, that is, once the destructor has asked it to.
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        g_dbus_node_info_unref(node);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    // ready_ and calls_ are written on the D-Bus thread and read on the test thread, so both are
    // guarded by mutex_. loop_ is set before ready_ under the same mutex, which makes it visible
    // to the destructor.
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool ready_ = false;
    std::vector<std::vector<std::string>> calls_;
};

// The handler gets the item as one argument: GIO hands a local file to %U as
// its URI or as its absolute path, either of which no program reads as an
// option.
void expect_one_item(const std::vector<std::string>& args, const fs::path& item) {
    ASSERT_EQ(args.size(), 1u) << item;
    EXPECT_TRUE(args[0] == uri_of(item) || args[0] == item.string()) << args[0];
}

// A blank, a percent sign, a leading dash, and the URI characters # and ? must each reach the
// handler inside a single argument.
TEST(FileOpen, PassesOneUriForAwkwardNames) {
    testing::ScratchDir dir;
    for (std::string name : {"with blanks.txt", "100% sure.txt", "-rf.txt", "#hash?.txt"}) {
        testing::write_file(dir / name, "text");
        auto answer = call_command("file_open", {{"path", (dir / name).string()}});
        ASSERT_TRUE(answer.ok) << answer.error;
        // next_launch waits for the marker that the recorder moves into place and then removes it,
        // so each name reads only its own launch.
        expect_one_item(testing::next_launch(fixture()), dir / name);
    }
}

// The path never existed, so the command fails instead of launching anything.
TEST(FileOpen, AFileGoneSinceListingSaysSo) {
    testing::ScratchDir dir;
    auto answer = call_command("file_open", {{"path", (dir / "gone.txt").string()}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "El archivo ya no existe");
}

// No FileManager1 service is running here, so reveal falls back to launching the default folder
// handler on the parent folder.
TEST(FileReveal, WithoutAFileManagerOpensTheFolder) {
    testing::ScratchDir dir;
    // No existence check: a deleted file still shows its folder.
    auto answer = call_command("file_reveal", {{"path", (dir / "-gone file.txt").string()}});
    ASSERT_TRUE(answer.ok) << answer.error;
    expect_one_item(testing::next_launch(fixture()), dir.path());
}

// While this service owns the name, reveal is expected to call ShowItems with the single URI of
// the file.
TEST(FileReveal, AsksFileManager1ToShowTheItem) {
    FileManagerService service;
    testing::ScratchDir dir;
    testing::write_file(dir / "50% off.txt", "x");
    auto answer = call_command("file_reveal", {{"path", (dir / "50% off.txt").string()}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(service.wait_for_call(), std::vector<std::string>{uri_of(dir / "50% off.txt")});
    // This is checked as soon as the call arrives; the marker is absent only if no launch finished
    // by then.
    EXPECT_FALSE(fs::exists(fixture().marker));  // the folder was not opened as well
}

}  // namespace
}  // namespace venno
