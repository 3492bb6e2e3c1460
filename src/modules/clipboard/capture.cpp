/*
 * Decides which clipboard contents enter the history and stores them. Texts are classified as
 * link, code or text, and one-time codes, credential-like strings, private keys, web tokens and
 * password-like strings are skipped. Pictures are fingerprinted from their pixels, saved as PNG
 * with a thumbnail, and recorded. run_clip_capture stores texts on the caller's thread and
 * pictures on a blocking job thread. ClipCaptureQueue hands captures between threads under a mutex
 * and condition variable, and closing it drops whatever is still queued.
 */
#include "modules/clipboard/capture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "kernel/ascii.h"
#include "kernel/clock.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "kernel/threads.h"
#include "kernel/unicode.h"
#include "modules/clipboard/store.h"

namespace venno {
namespace {

// Prefixes that begin access tokens and API keys of widely used services.
constexpr std::array<std::string_view, 14> credential_prefixes = {
    "sk-",   "sk_live_", "rk_live_", "ghp_", "gho_",   "ghs_", "github_pat_",
    "xoxb-", "xoxp-",    "akia",     "aiza", "glpat-", "npm_", "hf_",
};

// Texts that mark code once the text spans lines.
constexpr std::array<std::string_view, 14> code_markers = {
    "{",      "};",       "=>", "fn ",     "def ",   "function ", "import ",
    "const ", "#include", "</", "SELECT ", "class ", "pub ",      "let ",
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Six to eight ASCII digits, such as "482913", count as a one-time code.
bool is_one_time_code(std::string_view trimmed) {
    return trimmed.size() >= 6 && trimmed.size() <= 8 &&
           std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return is_ascii_digit(c); });
}

bool is_web_token(std::string_view trimmed) {
    return trimmed.starts_with("eyJ") && std::count(trimmed.begin(), trimmed.end(), '.') == 2 &&
           !contains(trimmed, " ");
}

// A match needs 8 to 64 characters, no space, neither a link nor a slash, and at least one ASCII
// upper, lower, digit and other byte. "Passw0rd!" matches while "password1" does not, and any
// non-ASCII byte counts as other.
bool is_password_like(std::string_view trimmed, std::string_view lowered, bool has_space) {
    if (has_space || trimmed.size() < 8 || trimmed.size() > 64) return false;
    if (lowered.starts_with("http") || contains(trimmed, "/")) return false;
    bool upper = false, lower = false, digit = false, other = false;
    for (unsigned char c : trimmed) {
        if (c >= 'A' && c <= 'Z')
            upper = true;
        else if (c >= 'a' && c <= 'z')
            lower = true;
        else if (is_ascii_digit(c))
            digit = true;
        else
            other = true;
    }
    return upper && lower && digit && other;
}

std::string_view kind_of(std::string_view trimmed, bool has_space) {
    if ((trimmed.starts_with("http://") || trimmed.starts_with("https://")) && !has_space) return "link";
    if (contains(trimmed, "\n") &&
        std::any_of(code_markers.begin(), code_markers.end(), [&](std::string_view m) { return contains(trimmed, m); }))
        return "code";
    return "text";
}

// Writes the picture under a name no other capture holds: the time, then the
// time and a counter when two captures meet in one millisecond.
std::optional<std::filesystem::path> write_new_picture(const std::filesystem::path& folder, std::string_view png) {
    // Names are tried in turn: stamp.png, then stamp-1.png up to stamp-999.png. A taken name makes
    // write_if_missing answer false, while a write error, or 1000 taken names, gives nothing.
    const auto stamp = now_unix_ms();
    for (int counter = 0; counter < 1000; ++counter) {
        auto name = counter == 0 ? fmt::format("{}.png", stamp) : fmt::format("{}-{}.png", stamp, counter);
        auto written = write_if_missing(folder / name, png);
        if (!written) return std::nullopt;
        if (*written) return folder / name;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> text_clip_kind(std::string_view text) {
    // The length limit is checked by character count on the untrimmed text, before anything else.
    if (utf8_length(text) > kMaxClipTextChars) return std::nullopt;
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty() || is_one_time_code(trimmed)) return std::nullopt;
    const std::string lowered = unicode_lower(trimmed);
    const bool has_space = contains_unicode_space(trimmed);
    // The prefixes are lowercase and compared with the lowered text, so "AKIA..." matches "akia".
    // A match rejects only a space-free text longer than 15 bytes. The loop stops at the first
    // matching prefix, so a short "sk-test" goes on to the checks below.
    if (!has_space) {
        for (auto prefix : credential_prefixes) {
            if (!std::string_view(lowered).starts_with(prefix)) continue;
            if (trimmed.size() > 15) return std::nullopt;
            break;
        }
    }
    // A PEM private-key block is refused wherever it appears in the text.
    if (contains(trimmed, "-----BEGIN") && contains(trimmed, "PRIVATE KEY")) return std::nullopt;
    if (is_web_token(trimmed)) return std::nullopt;
    if (is_password_like(trimmed, lowered, has_space)) return std::nullopt;
    return kind_of(trimmed, has_space);
}

// 64-bit FNV-1a over the bytes, printed as 16 lowercase hex digits.
std::string content_hash(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return fmt::format("{:016x}", hash);
}

// Builds the start of a 32-bit bottom-up DIB: a 40-byte little-endian header, then rows from last
// to first, with each pixel written as B, G, R, A. The result depends only on the size and the
// pixels, not on how the picture was encoded.
std::string canonical_dib_prefix(const Image& image, std::size_t max_bytes) {
    std::string out;
    auto put32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&out](std::uint16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    const auto width = static_cast<std::size_t>(image.width);
    const auto height = static_cast<std::size_t>(image.height);
    // The reservation is capped at max_bytes, so a large picture does not reserve its full size.
    out.reserve(std::min(max_bytes, 40 + width * height * 4));
    put32(40);
    put32(static_cast<std::uint32_t>(image.width));
    put32(static_cast<std::uint32_t>(image.height));
    put16(1);
    put16(32);
    for (int i = 0; i < 6; ++i) put32(0);  // BI_RGB, size, resolutions, colours
    // The loops stop once max_bytes is reached. A pixel can pass the limit by up to 3 bytes, and
    // the resize below trims that, as it also does when max_bytes is under the 40-byte header.
    for (std::size_t row = height; row-- > 0 && out.size() < max_bytes;) {
        const std::uint8_t* px = image.rgba.data() + row * width * 4;
        for (std::size_t x = 0; x < width && out.size() < max_bytes; ++x, px += 4) {
            out.push_back(static_cast<char>(px[2]));
            out.push_back(static_cast<char>(px[1]));
            out.push_back(static_cast<char>(px[0]));
            out.push_back(static_cast<char>(px[3]));
        }
    }
    if (out.size() > max_bytes) out.resize(max_bytes);
    return out;
}

std::string image_fingerprint(const Image& image) {
    // Only the first kFingerprintBytes of that layout are hashed, so pictures of the same size
    // that differ only past that point share a fingerprint.
    return content_hash(canonical_dib_prefix(image, kFingerprintBytes));
}

PixelSize clip_thumb_size(int width, int height) { return fit_inside(width, height, 320, 200); }

std::string image_description(int width, int height) { return fmt::format("Imagen {}×{}", width, height); }

// Skipped texts are dropped without a report. The change event fires only when store_clip returns
// an item.
void capture_clipboard_text(const std::string& text, ClipFileReader read) {
    auto kind = text_clip_kind(text);
    if (!kind) return;
    auto stored = store_clip(*kind, text, std::nullopt, content_hash(text), read);
    if (stored.item) emit_clip_changed(*stored.item);
}

void capture_clipboard_image(const std::string& encoded, ClipFileReader read) {
    // Data of kMaxClipBytes or more, or data that will not decode within kMaxClipPixels, is
    // dropped without a report.
    if (encoded.size() >= kMaxClipBytes) return;
    auto image = decode_image(encoded, kMaxClipPixels);
    if (!image) return;
    capture_clipboard_pixels(std::move(*image), read);
}

void capture_clipboard_pixels(Image image, ClipFileReader read) {
    if (image.width < 1 || image.height < 1) return;
    // The fingerprint comes from the pixels before any encoding, so a picture already known is
    // only refreshed and no file is written.
    const std::string hash = image_fingerprint(image);
    // A picture already in the history only moves up: nothing to encode.
    if (auto known = refresh_clip(hash, read)) {
        emit_clip_changed(*known);
        return;
    }
    const auto folder = app_data_dir() / "clipboard";
    std::error_code ec;
    // A failure to create the folder is ignored here. It shows up when the write below fails, and
    // the capture is then dropped.
    std::filesystem::create_directories(folder, ec);
    auto png = encode_png(image);
    if (!png) return;
    auto path = write_new_picture(folder, *png);
    if (!path) return;
    const std::string full = utf8_lossy(path->native());
    const auto size = clip_thumb_size(image.width, image.height);
    // The thumbnail is best effort: a failed encode or write leaves the picture stored without
    // one.
    if (auto thumb = encode_png(resize_image(image, size.width, size.height, ResizeFilter::Area)))
        (void)write_if_missing(path->native() + ".thumb.png", *thumb);
    auto stored = store_clip("image", image_description(image.width, image.height), full, hash, read);
    // A picture already in the history only moved its row: these files are
    // nobody's, and neither are those of a capture that stored nothing.
    if (!stored.inserted) {
        std::filesystem::remove(*path, ec);
        std::filesystem::remove(path->native() + ".thumb.png", ec);
    }
    if (stored.item) emit_clip_changed(*stored.item);
}

void run_clip_capture(ClipCapture capture, ClipFileReader read) {
    // Text captures run on the caller's thread. Encoded and pixel captures move their data into a
    // job, so the caller returns at once.
    switch (capture.kind) {
        case ClipCapture::Kind::Text: capture_clipboard_text(capture.bytes, read); break;
        case ClipCapture::Kind::Encoded:
            // Pictures are decoded off the watcher; with no job thread free
            // the picture is dropped.
            (void)spawn_blocking([bytes = std::move(capture.bytes), read] { capture_clipboard_image(bytes, read); });
            break;
        case ClipCapture::Kind::Pixels:
            (void)spawn_blocking([image = std::move(capture.pixels), read]() mutable {
                capture_clipboard_pixels(std::move(image), read);
            });
            break;
    }
}

// Captures pushed after close are dropped. The notify comes after the lock is released, so the
// woken consumer does not block on the mutex.
void ClipCaptureQueue::push(ClipCapture capture) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        captures_.push_back(std::move(capture));
    }
    ready_.notify_one();
}

std::optional<ClipCapture> ClipCaptureQueue::pop() {
    std::unique_lock lock(mutex_);
    // Waits for a capture or for close. Once closed, pop returns nothing even if captures were
    // pushed earlier.
    ready_.wait(lock, [&] { return closed_ || !captures_.empty(); });
    if (closed_) return std::nullopt;
    ClipCapture capture = std::move(captures_.front());
    captures_.pop_front();
    return capture;
}

void ClipCaptureQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Close discards queued captures, and notify_all wakes every waiting pop so each one
        // returns nothing.
        captures_.clear();
    }
    ready_.notify_all();
}

}  // namespace venno
