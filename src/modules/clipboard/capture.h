#pragma once
// Clipboard capture: what the user copies anywhere on the desktop goes
// through the secret rules, gets a kind and a fingerprint, and is handed to
// the history store. The OS layer watches the clipboard on the main loop and
// queues what it read for the "venno-clipboard" watcher; pictures are decoded
// and written as blocking jobs.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/image.h"
#include "modules/clipboard/store.h"

namespace venno {

// A text of more characters than this is never looked at.
inline constexpr std::size_t kMaxClipTextChars = 100'000;
// Clipboard data of this many bytes or more is dropped unread.
inline constexpr std::size_t kMaxClipBytes = 64u << 20;
// The picture fingerprint reads this much of the canonical bitmap.
inline constexpr std::size_t kFingerprintBytes = 1u << 20;
// Decoded pictures may take at most 512 MiB of pixels.
inline constexpr std::uint64_t kMaxClipPixels = (512ull << 20) / 4;

// The kind of a copied text ("link", "code" or "text"), or nothing when the
// text looks like a secret (one-time code, access token, private key, web
// token, password) or is empty or too long.
std::optional<std::string_view> text_clip_kind(std::string_view text);

// FNV-1a, 64-bit, as 16 lower-case hexadecimal digits.
std::string content_hash(std::string_view bytes);

// The first max_bytes of the picture as a packed 32-bit bottom-up device
// independent bitmap (40-byte header, then rows bottom to top, each pixel
// blue, green, red, alpha), whatever program or format it came from.
std::string canonical_dib_prefix(const Image& image, std::size_t max_bytes);

// The fingerprint of a decoded picture.
std::string image_fingerprint(const Image& image);

// The thumbnail's size: the picture scaled to fit 320 x 200 (smaller ones
// enlarged), each side rounded and at least 1.
PixelSize clip_thumb_size(int width, int height);

// "Imagen " + width + "×" + height.
std::string image_description(int width, int height);

// Runs the text rules and stores an accepted text, announcing it.
void capture_clipboard_text(const std::string& text, ClipFileReader read = read_whole_file);

// The body of a picture's blocking job: decodes the encoded picture (any
// format the codecs read), writes it and its thumbnail as PNG files under the
// data folder's "clipboard" folder and stores it. Files of a capture that
// stored no new row are removed again.
void capture_clipboard_image(const std::string& encoded, ClipFileReader read = read_whole_file);
// The same for a picture the toolkit already decoded.
void capture_clipboard_pixels(Image image, ClipFileReader read = read_whole_file);

// What the OS layer read from one clipboard change, queued for the
// "venno-clipboard" watcher.
struct ClipCapture {
    enum class Kind { Text, Encoded, Pixels } kind = Kind::Text;
    std::string bytes;  // the text, or the encoded picture
    Image pixels;
};

// Stores a text at once; hands a picture to a blocking job.
void run_clip_capture(ClipCapture capture, ClipFileReader read);

// The captures on their way from the main loop to the watcher. Once closed
// (the watcher stops) new captures are dropped and every wait ends.
class ClipCaptureQueue {
public:
    void push(ClipCapture capture);
    // The oldest capture, waiting for one; nothing once closed.
    std::optional<ClipCapture> pop();
    void close();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<ClipCapture> captures_;
    bool closed_ = false;
};

inline constexpr std::string_view kClipboardThread = "venno-clipboard";

}  // namespace venno
