#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>

#include "kernel/fd.h"
#include "kernel/image.h"
#include "kernel/threads.h"
#include "platform/glib.h"
#include "platform/pixbuf.h"
#include "system/gio_linux.h"
#include "system/thumbs.h"

namespace venno::thumbs_os {
namespace {

// An image file is read in pieces and at most this much of it: a loader
// that cannot tell the format from the first piece stops the read at once.
constexpr std::size_t kMaxImageBytes = 64u << 20;
constexpr std::size_t kChunk = 64u << 10;

struct Prepared {
    int side = 0;  // 0: the image's own size
    bool refused = false;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* prepared = static_cast<Prepared*>(data);
    if (width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxImagePixels) {
        // Asking for no pixels makes the loader stop before it allocates.
        prepared->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    const int side = prepared->side;
    if (side <= 0 || (width <= side && height <= side)) return;
    const auto size = fit_inside(width, height, side, side);
    gdk_pixbuf_loader_set_size(loader, size.width, size.height);
}

// The picture in a file, decoded by GdkPixbuf straight to at most side x side
// (0: its own size). Only regular files are read, so a named pipe cannot hang
// the job.
glib::Ref<GdkPixbuf> load_pixbuf(const std::string& path, int side) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    glib::Ref<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    Prepared prepared{side, false};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &prepared);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
    std::size_t total = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer.get(), kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
        if (total > kMaxImageBytes) {
            ok = false;
            break;
        }
        if (!gdk_pixbuf_loader_write(loader.get(), buffer.get(), static_cast<gsize>(n), glib::Error().out())) {
            ok = false;
            break;
        }
        if (prepared.refused) {
            ok = false;
            break;
        }
    }
    const bool closed = gdk_pixbuf_loader_close(loader.get(), glib::Error().out());
    if (!ok || !closed || prepared.refused) return {};
    return glib::Ref<GdkPixbuf>::share(gdk_pixbuf_loader_get_pixbuf(loader.get()));  // the loader keeps its own
}

// A copy that fits side x side; the same pixbuf when it already does.
glib::Ref<GdkPixbuf> fitted(glib::Ref<GdkPixbuf> pixbuf, int side) {
    const int w = gdk_pixbuf_get_width(pixbuf.get()), h = gdk_pixbuf_get_height(pixbuf.get());
    if (w <= side && h <= side) return pixbuf;
    const double scale = std::min(static_cast<double>(side) / w, static_cast<double>(side) / h);
    return glib::Ref<GdkPixbuf>(
        gdk_pixbuf_scale_simple(pixbuf.get(), std::max(1, static_cast<int>(std::lround(w * scale))),
                                std::max(1, static_cast<int>(std::lround(h * scale))), GDK_INTERP_BILINEAR));
}

std::optional<std::string> png_of(const glib::Ref<GdkPixbuf>& pixbuf) {
    auto image = image_of_pixbuf(pixbuf.get());
    if (!image) return std::nullopt;
    auto png = encode_png(*image);
    if (!png) return std::nullopt;
    return std::move(*png);
}

std::string cache_home() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return std::string(home) + "/.cache";
    return {};
}

// The desktop's thumbnail of the file from the shared cache, when one was
// made for the file as it is now (its recorded modification time matches).
glib::Ref<GdkPixbuf> cached_thumbnail(const std::string& path, int side, const struct stat& st) {
    const std::string root = cache_home();
    if (root.empty()) return {};
    const std::string uri = gio::uri_of(path);
    const std::string name = glib::Chars(g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1)).str() + ".png";
    struct Flavour {
        int size;
        const char* dir;
    };
    static constexpr std::array<Flavour, 4> kFlavours = {
        {{128, "normal"}, {256, "large"}, {512, "x-large"}, {1024, "xx-large"}}};
    // The smallest that is big enough first, then the bigger, then the smaller.
    std::vector<const Flavour*> order;
    for (const auto& f : kFlavours)
        if (f.size >= side) order.push_back(&f);
    for (auto it = kFlavours.rbegin(); it != kFlavours.rend(); ++it)
        if (it->size < side) order.push_back(&*it);
    for (const Flavour* f : order) {
        auto pixbuf = load_pixbuf(root + "/thumbnails/" + f->dir + "/" + name, 0);
        if (!pixbuf) continue;
        const char* mtime = gdk_pixbuf_get_option(pixbuf.get(), "tEXt::Thumb::MTime");
        if (mtime == nullptr) continue;
        char* end = nullptr;
        const long long recorded = std::strtoll(mtime, &end, 10);
        if (end == mtime || *end != '\0' || recorded != static_cast<long long>(st.st_mtim.tv_sec)) continue;
        const char* recorded_uri = gdk_pixbuf_get_option(pixbuf.get(), "tEXt::Thumb::URI");
        if (recorded_uri != nullptr && uri != recorded_uri) continue;
        return fitted(std::move(pixbuf), side);
    }
    return {};
}

// The icon theme belongs to the main thread: the lookup runs there and gives
// back a file name; the file is read here, in the job.
std::string icon_file(GIcon* icon, int side) {
    if (icon == nullptr) return {};
    auto promise = std::make_shared<std::promise<std::string>>();
    auto answer = promise->get_future();
    g_object_ref(icon);
    run_on_main([icon, side, promise] {
        std::string file;
        if (gdk_display_get_default() != nullptr) {
            if (GtkIconTheme* theme = gtk_icon_theme_get_default()) {
                glib::Ref<GtkIconInfo> info(gtk_icon_theme_lookup_by_gicon(theme, icon, side, GtkIconLookupFlags{}));
                if (const char* name = info ? gtk_icon_info_get_filename(info.get()) : nullptr) file = name;
            }
        }
        g_object_unref(icon);
        promise->set_value(std::move(file));
    });
    try {
        if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {};
        return answer.get();
    } catch (const std::future_error&) {
        return {};  // the main loop ended before it ran the lookup
    }
}

glib::Ref<GdkPixbuf> icon_pixbuf(GIcon* icon, int side) {
    if (icon == nullptr) return {};
    if (G_IS_FILE_ICON(icon)) {
        glib::Chars path(g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon))));
        if (!path) return {};
        return load_pixbuf(path.get(), side);
    }
    const std::string file = icon_file(icon, side);
    if (file.empty()) return {};
    return load_pixbuf(file, side);
}

}  // namespace

std::optional<std::string> file_png(std::string_view path, int side) {
    const std::string text(path);
    struct stat st {};
    if (text.empty() || ::stat(text.c_str(), &st) != 0) return std::nullopt;
    if (S_ISREG(st.st_mode)) {
        if (auto own = load_pixbuf(text, side)) return png_of(own);
        if (auto cached = cached_thumbnail(text, side, st)) return png_of(cached);
    }
    glib::Ref<GFile> file(g_file_new_for_path(text.c_str()));
    glib::Ref<GFileInfo> info(
        g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info) return std::nullopt;
    return png_of(icon_pixbuf(g_file_info_get_icon(info.get()), side));
}

std::optional<std::string> app_icon_png(std::string_view id, int side) {
    const std::string text(id);
    glib::Ref<GDesktopAppInfo> app(g_desktop_app_info_new(text.c_str()));
    if (!app) return std::nullopt;
    return png_of(icon_pixbuf(g_app_info_get_icon(G_APP_INFO(app.get())), side));
}

}  // namespace venno::thumbs_os
