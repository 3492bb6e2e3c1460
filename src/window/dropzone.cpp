#include "window/dropzone.h"

#include <system_error>

#include "kernel/events.h"
#include "kernel/guarded.h"
#include "kernel/unicode.h"
#include "window/island.h"

namespace venno {
namespace {

// Returns 0–15 for a hex digit and -1 for anything else, which percent_decoded then copies as a
// literal.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        int hi = -1, lo = -1;
        // A '%' is decoded only when two hex digits follow it, so "%zz" or a trailing "%2" stay as
        // written. Example: "a%20b" gives "a b".
        if (s[i] == '%' && i + 2 < s.size() && (hi = hex_value(s[i + 1])) >= 0 && (lo = hex_value(s[i + 2])) >= 0) {
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        // Only the input is folded to lower case, so the prefix must already be given in lower
        // case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool DropZone::set(const DropZoneRequest& request) {
    // The compare and the store share one lock, so of two callers passing the same new request,
    // only the first sees changed.
    const bool changed = request_.with_locked([&](DropZoneRequest& stored) {
        if (stored == request) return false;
        stored = request;
        return true;
    });
    // window_ is nonzero only while the thread's window and eventfd exist, so no wake goes to a
    // thread that has nothing to apply the request to.
    if (changed && window_.load() != 0) dropzone_os::wake(wake_fd_);
    return changed;
}

std::vector<std::string> paths_from_uri_list(std::string_view list) {
    std::vector<std::string> paths;
    while (!list.empty() && paths.size() < kMaxDropPaths) {
        auto end = list.find('\n');
        std::string_view line = list.substr(0, end);
        // When no newline is left, the last line is the whole rest and list becomes empty, which
        // ends the loop.
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (!starts_with_ci(line, "file:")) continue;
        std::string_view rest = line.substr(5);
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
            auto slash = rest.find('/');
            if (slash == std::string_view::npos) continue;
            std::string_view host = rest.substr(0, slash);
            // Only files of this machine can be opened by path.
            if (!host.empty() && host != "localhost") continue;
            rest = rest.substr(slash);
        }
        if (!rest.starts_with("/")) continue;
        auto query = rest.find_first_of("?#");
        // Query and fragment are cut before decoding, so an encoded "%3F" stays part of the file
        // name.
        if (query != std::string_view::npos) rest = rest.substr(0, query);
        std::string path = percent_decoded(rest);
        // A decoded "%00" would put a NUL inside the path, so that entry is dropped.
        if (path.find('\0') != std::string::npos) continue;
        paths.push_back(utf8_lossy(path));
    }
    return paths;
}

json drop_event(std::string_view kind, const std::vector<std::string>& paths, double x, double y) {
    return json{{"kind", kind}, {"paths", paths}, {"x", x}, {"y", y}};
}

void emit_drop(std::string_view kind, const std::vector<std::string>& paths, double x, double y) {
    emit_json("island://drop", drop_event(kind, paths, x, y));
}

void DropZone::emit_at(std::string_view kind, const std::vector<std::string>& paths, double sx, double sy) const {
    // The screen point is mapped with the island's current geometry at the moment of the event.
    auto [x, y] = island_point(island_.geometry(), sx, sy);
    emit_drop(kind, paths, x, y);
}

Result<void> DropZone::start() {
    // A second start while the thread exists does nothing and succeeds.
    if (watch_) return {};
    try {
        watch_ = std::make_unique<BackgroundWatch>(
            [this](WatchControl& control) { dropzone_os::run(*this, control, window_, wake_fd_); },
            std::string(kDropzoneThread));
    } catch (const std::system_error& e) {
        // A failure to create the thread is returned as an error instead of escaping as an
        // exception.
        return fail(e.what());
    }
    return {};
}

// Resetting the BackgroundWatch is what stops and joins the thread.
void DropZone::stop() { watch_.reset(); }

}  // namespace venno
