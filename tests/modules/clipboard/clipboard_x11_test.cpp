// The clipboard on a real X display: xclip and a GTK program copy, the
// listener captures on this process's main loop, and write-backs are read
// back by xclip.
#include <gtest/gtest.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "kernel/events.h"
#include "kernel/paths.h"
#include "kernel/settings/settings.h"
#include "kernel/storage.h"
#include "kernel/threads.h"
#include "modules/clipboard/capture.h"
#include "modules/clipboard/clipboard_service.h"
#include "modules/clipboard/store.h"
#include "support/call.h"
#include "support/glib_main.h"
#include "support/scratch.h"
#include "system/tools.h"

namespace venno {
namespace {

using testing::drop_database;
using testing::ScratchDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::mutex g_events_mutex;
std::vector<json> g_changed;  // every "clipboard://changed" payload

std::vector<json> changed() {
    std::lock_guard lock(g_events_mutex);
    return g_changed;
}

// Runs the main loop until pred holds; false after the limit.
bool pump_until(const std::function<bool()>& pred, std::chrono::seconds limit = 120s) {
    bool expired = false;
    guint timer = g_timeout_add_seconds(
        static_cast<guint>(limit.count()),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!pred() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    return pred();
}

// The process's display, main loop and clipboard service, set up once.
struct Desk {
    bool ready = false;
    ClipboardService service;
    std::vector<CommandEntry> table = service.commands();
    Desk() {
        if (!gtk_init_check(nullptr, nullptr)) return;
        testing::post_main_calls_to_glib();
        install_event_sink([](std::string_view name, const json& payload) {
            if (name != "clipboard://changed") return;
            {
                std::lock_guard lock(g_events_mutex);
                g_changed.push_back(payload);
            }
            g_main_context_wakeup(nullptr);
        });
        try {
            service.start();
        } catch (const std::system_error&) {
            return;
        }
        if (!service.writable()) return;
        // The watch is in place at the server before anything is copied.
        gdk_display_sync(gdk_display_get_default());
        ready = true;
    }
};

Desk& desk() {
    static Desk d;
    return d;
}

testing::Answer call_command(const std::string& name, json args) {
    return testing::call_command(desk().table, name, std::move(args));
}

// Runs a program while the main loop keeps answering selection requests; its
// standard output, byte for byte.
std::string run_pumping(const std::vector<std::string>& argv, const fs::path& output) {
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = testing::spawn_tool(argv, out);
    ::close(out);
    if (pid <= 0) return {};
    std::atomic<bool> done = false;
    std::thread waiter([&] {
        ::waitpid(pid, nullptr, 0);
        done = true;
        g_main_context_wakeup(nullptr);
    });
    // A reader nobody answers waits for ever: end it, so the test fails instead.
    if (!pump_until([&] { return done.load(); }, 90s)) ::kill(pid, SIGKILL);
    waiter.join();
    return testing::read_file(output);
}

class ClipboardX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desk().ready) << "no display, or the listener did not start";
        drop_database();
        ASSERT_TRUE(open_database(dir.path()));
        set_app_data_dir(dir.path());
        settings(false);
    }
    void TearDown() override { drop_database(); }

    void settings(bool paused) {
        testing::write_file(dir / "settings.json", json{{"clipboard", {{"paused", paused}}}}.dump());
        settings_load(dir.path());
    }
    // Copies a text (or a file's bytes under a target) with xclip; xclip stays
    // behind as the owner.
    void xclip_in(const std::string& bytes, const char* target = nullptr) {
        const auto file = dir / ("in" + std::to_string(++copies));
        testing::write_file(file, bytes);
        std::vector<std::string> argv = {"xclip", "-selection", "clipboard"};
        if (target) argv.insert(argv.end(), {"-t", target});
        argv.insert(argv.end(), {"-i", file.string()});
        // Its background half keeps the selection, and any pipe it was given.
        const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t pid = testing::spawn_tool(argv, devnull);
        ::close(devnull);
        ASSERT_GT(pid, 0);
        int status = -1;
        ::waitpid(pid, &status, 0);
        ASSERT_EQ(status, 0);
    }
    std::string xclip_out(const char* target = nullptr) {
        // A write a command queued to the main loop takes the selection
        // before the reader asks for it.
        testing::drain_glib();
        gdk_display_sync(gdk_display_get_default());
        std::vector<std::string> argv = {"xclip", "-selection", "clipboard", "-o"};
        if (target) argv.insert(argv.end(), {"-t", target});
        return run_pumping(argv, dir / "out");
    }
    // The first announced item with that text, waiting for it.
    json item_with_text(const std::string& text, std::size_t skip = 0) {
        json found;
        pump_until([&] {
            std::size_t seen = 0;
            for (const auto& item : changed())
                if (item["text"] == text && seen++ == skip) {
                    found = item;
                    return true;
                }
            return false;
        });
        return found;
    }
    bool listed(const std::string& text) {
        auto answer = call_command("clipboard_list", {{"query", ""}});
        EXPECT_TRUE(answer.ok) << answer.error;
        for (const auto& item : answer.value)
            if (item["text"] == text) return true;
        return false;
    }
    std::size_t picture_files() {
        std::error_code ec;
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(dir / "clipboard", ec); !ec && it != fs::directory_iterator(); ++it) ++n;
        return n;
    }
    ScratchDir dir;
    int copies = 0;
};

std::string png_bytes(int w, int h, std::uint8_t shade) {
    Image image{w, h, {}};
    image.rgba.assign(static_cast<std::size_t>(w) * h * 4, shade);
    image.rgba[3] = 128;  // one half-transparent pixel survives the round trip
    return encode_png(image).value();
}

// A clip_source run: its lines arrive on the main loop.
struct ClipSource {
    pid_t pid = -1;
    int out = -1;
    std::string lines;
    bool ended = false;  // its output closed: it has exited
    guint watch = 0;
    explicit ClipSource(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {std::string(std::getenv("VENNO_BINARY_DIR")) + "/tests/clip_source"};
        argv.insert(argv.end(), args.begin(), args.end());
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        pid = testing::spawn_tool(argv, fds[1]);
        ::close(fds[1]);
        out = fds[0];
        watch = g_unix_fd_add(
            out, G_IO_IN,
            [](int fd, GIOCondition, gpointer self) -> gboolean {
                auto* source = static_cast<ClipSource*>(self);
                char buffer[256];
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) {
                    source->ended = true;
                    source->watch = 0;
                    return G_SOURCE_REMOVE;
                }
                source->lines.append(buffer, static_cast<std::size_t>(n));
                return G_SOURCE_CONTINUE;
            },
            this);
    }
    bool said(const std::string& line) {
        return pump_until([&] { return lines.find(line + "\n") != std::string::npos; });
    }
    bool ends() {
        return pump_until([&] { return ended; });
    }
    ~ClipSource() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (watch) g_source_remove(watch);
        if (out >= 0) ::close(out);
    }
};

TEST_F(ClipboardX11, TextFromAnotherProgramIsStoredAndAnnounced) {
    xclip_in("hola desde xclip");
    auto item = item_with_text("hola desde xclip");
    ASSERT_TRUE(item.is_object());
    EXPECT_EQ(item["kind"], "text");
    EXPECT_EQ(item["pinned"], false);
    EXPECT_TRUE(listed("hola desde xclip"));
}

TEST_F(ClipboardX11, APasswordManagersCopyIsLeftOut) {
    ClipSource source({"--text", "contraseña marcada", "--hint", "secret"});
    ASSERT_TRUE(source.said("served x-kde-passwordManagerHint"));
    xclip_in("después del gestor");
    ASSERT_TRUE(item_with_text("después del gestor").is_object());
    EXPECT_FALSE(listed("contraseña marcada"));
}

// A password manager's marker that cannot be read (refused, or given up on
// by a busy desktop) leaves the copy out as "secret" would.
TEST_F(ClipboardX11, ACopyWhoseMarkerIsRefusedIsLeftOut) {
    ClipSource source(
        {"--text", "contraseña sin marca legible", "--hint", "secret", "--refuse", "x-kde-passwordManagerHint"});
    ASSERT_TRUE(source.said("refused x-kde-passwordManagerHint"));
    // Absence can only be shown over a while: long enough for the text to be
    // asked for and stored, were it to be.
    EXPECT_FALSE(pump_until([&] { return source.lines.find("served ") != std::string::npos; }, 5s)) << source.lines;
    xclip_in("después del rechazo");
    ASSERT_TRUE(item_with_text("después del rechazo").is_object());
    EXPECT_FALSE(listed("contraseña sin marca legible"));
    ASSERT_TRUE(source.ends());
    EXPECT_EQ(source.lines.find("served "), std::string::npos) << source.lines;
}

// Everything the display sent so far has been handled on the main loop, and
// every request that handling made has reached the display.
void settle() {
    gdk_display_sync(gdk_display_get_default());
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    gdk_display_sync(gdk_display_get_default());
}

TEST_F(ClipboardX11, ACopyOvertakenWhileBeingReadIsNotReadFromTheNextOwner) {
    // The first owner is still being read (its marker asked, not answered)
    // when a password manager takes the clipboard: the first copy's content,
    // asked for next, would come from the password manager.
    const auto hold = dir / "hold";
    ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
    ClipSource first({"--text", "texto corriente", "--hint", "public", "--hold", hold.string()});
    ASSERT_TRUE(first.said("asked x-kde-passwordManagerHint"));
    ClipSource manager({"--text", "contraseña recién copiada", "--hint", "secret"});
    ASSERT_TRUE(manager.said("served x-kde-passwordManagerHint"));
    testing::write_file(hold, "");
    // The first owner answers, then sees it lost the clipboard and ends.
    ASSERT_TRUE(first.ends());
    settle();
    // The password manager answers whatever it was asked before it ends.
    xclip_in("después del gestor");
    ASSERT_TRUE(manager.ends());
    settle();
    xclip_in("al final");
    ASSERT_TRUE(item_with_text("al final").is_object());
    // The password manager was asked for its marker only.
    EXPECT_EQ(manager.lines, "owner\nserved x-kde-passwordManagerHint\n");
    EXPECT_FALSE(listed("contraseña recién copiada"));
}

TEST_F(ClipboardX11, TextWithAPictureIsStoredAsTextOnly) {
    const auto png = dir / "pic.png";
    testing::write_file(png, png_bytes(4, 4, 200));
    ClipSource source({"--text", "texto con foto", "--png", png.string()});
    auto item = item_with_text("texto con foto");
    ASSERT_TRUE(item.is_object());
    EXPECT_EQ(item["kind"], "text");
    EXPECT_EQ(picture_files(), 0u);
}

TEST_F(ClipboardX11, PausedCapturesNothingThenOnlyTheNextCopy) {
    settings(true);
    xclip_in("copiado en pausa");
    // Reading the new content back means the change that brought it has been
    // handled (events arrive before the reply that follows them).
    ASSERT_TRUE(pump_until([] {
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        const bool current = text != nullptr && std::string(text) == "copiado en pausa";
        g_free(text);
        return current;
    }));
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    settings(false);
    xclip_in("copiado después");
    ASSERT_TRUE(item_with_text("copiado después").is_object());
    EXPECT_FALSE(listed("copiado en pausa"));
}

TEST_F(ClipboardX11, APictureIsStoredOnceWithItsThumbnail) {
    const std::string png = png_bytes(30, 20, 77);
    xclip_in(png, "image/png");
    auto item = item_with_text("Imagen 30×20");
    ASSERT_TRUE(item.is_object());
    EXPECT_EQ(item["kind"], "image");
    EXPECT_TRUE(item["thumb"].get<std::string>().starts_with("data:image/png;base64,"));
    EXPECT_EQ(picture_files(), 2u);

    // The same picture again: the same row moves up, no file stays behind.
    xclip_in(png, "image/png");
    auto again = item_with_text("Imagen 30×20", 1);
    ASSERT_TRUE(again.is_object());
    EXPECT_EQ(again["id"], item["id"]);
    EXPECT_EQ(picture_files(), 2u);

    // Written back from the history, it reads as the same picture and comes
    // back as the same item.
    ASSERT_TRUE(call_command("clipboard_copy", {{"id", item["id"]}}).ok);
    auto read = decode_image(xclip_out("image/png"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->rgba, decode_image(png)->rgba);
    EXPECT_EQ(item_with_text("Imagen 30×20", 2)["id"], item["id"]);
    EXPECT_EQ(picture_files(), 2u);
}

TEST_F(ClipboardX11, AnOlderItemGoesBackOnTheClipboard) {
    xclip_in("primero");
    const auto first = item_with_text("primero");
    xclip_in("segundo");
    ASSERT_TRUE(item_with_text("segundo").is_object());
    ASSERT_TRUE(call_command("clipboard_copy", {{"id", first["id"]}}).ok);
    EXPECT_EQ(xclip_out(), "primero");
}

TEST_F(ClipboardX11, ALongTextIsWrittenCut) {
    auto answer = call_command("clipboard_write_text", {{"text", std::string(1'000'001, 'a')}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(xclip_out().size(), 1'000'000u);
}

TEST_F(ClipboardX11, ACopyOfAPictureWhoseFileIsGoneKeepsTheClipboard) {
    xclip_in("sigue aquí");
    ASSERT_TRUE(item_with_text("sigue aquí").is_object());
    auto stored = store_clip("image", "Imagen 1×1", (dir / "gone.png").string(), "00000000000000ff");
    ASSERT_TRUE(stored.item);
    auto answer = call_command("clipboard_copy", {{"id", stored.item->id}});
    EXPECT_EQ(answer.error, "Imagen no encontrada");
    EXPECT_EQ(xclip_out(), "sigue aquí");
}

}  // namespace
}  // namespace venno
