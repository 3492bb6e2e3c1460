// The capture rules and picture handling, without a display: texts through
// the secret rules, fingerprints, thumbnails, and pictures written beside a
// real database.
#include "modules/clipboard/capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kernel/paths.h"
#include "kernel/storage.h"
#include "modules/clipboard/clipboard_service.h"
#include "modules/clipboard/store.h"
#include "support/call.h"
#include "support/event_recorder.h"
#include "support/scratch.h"

namespace venno {
namespace {

using testing::drop_database;
using testing::EventRecorder;
using testing::ScratchDir;
namespace fs = std::filesystem;

struct TextCase {
    std::string text;
    const char* kind;  // nullptr: refused
};

TEST(ClipTextRules, KindsAndSecrets) {
    const std::string b64_32 = std::string(32, 'a');
    const TextCase cases[] = {
        // One-time codes: 6 to 8 digits, blanks around them too; 5 and 9 pass.
        {"123456", nullptr},
        {"  1234567 \n", nullptr},
        {"12345678", nullptr},
        {"12345", "text"},
        {"123456789", "text"},
        // Token prefixes in any case: refused past 15 bytes, checked no further below.
        {"sk-abcdefghijklm", nullptr},     // 16 bytes
        {"sk-abcdefghijkl", "text"},       // 15 bytes
        {"GHP_abcdefghijkl", nullptr},     // 16 bytes
        {"ghp_abcdefghijk", "text"},       // 15 bytes
        {"sk-abc defghijklmnop", "text"},  // a blank: not a token
        // Passwords: mixed classes, 8 to 64 bytes, no blank, no "/".
        {"Abcdef1!", nullptr},
        {"A" + std::string(61, 'b') + "1!", nullptr},  // 64 bytes
        {"A" + std::string(62, 'b') + "1!", "text"},   // 65 bytes
        {"Abcdefg1", "text"},                          // no symbol
        {"Añcdefg1", nullptr},                         // a non-ASCII letter counts as a symbol
        {"https://Abc1!x.example", "link"},
        {"Ab1!/xyz9", "text"},
        // Web tokens: "eyJ", two dots, no blank.
        {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig", nullptr},
        {"eyJ.a.b", nullptr},
        {"eyJhbGci OiJ.x.y", "text"},
        {"eyJ" + std::string(70, 'a') + ".b.c.d", "text"},
        // PEM: private keys refused, certificates kept.
        {"-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----", nullptr},
        {"-----BEGIN RSA PRIVATE KEY-----\nMIIB\n-----END RSA PRIVATE KEY-----", nullptr},
        {"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----", "text"},
        // Links, code and text.
        {"https://example.com/a?b=c", "link"},
        {"http://example.com", "link"},
        {"https://example.com and more", "text"},
        {"https://example.com {\nx", "code"},
        {"const x = 1;", "text"},
        {"const x = 1;\nlet y = 2;", "code"},
        {"hola\nmundo", "text"},
        {"   ", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto kind = text_clip_kind(c.text);
        if (c.kind == nullptr)
            EXPECT_FALSE(kind) << c.text;
        else
            EXPECT_EQ(kind.value_or("(refused)"), c.kind) << c.text;
    }
    EXPECT_TRUE(text_clip_kind(std::string(kMaxClipTextChars, 'x')));
    EXPECT_FALSE(text_clip_kind(std::string(kMaxClipTextChars + 1, 'x')));
}

TEST(ClipFingerprint, FnvAndUntrimmedText) {
    EXPECT_EQ(content_hash(""), "cbf29ce484222325");
    EXPECT_EQ(content_hash("a"), "af63dc4c8601ec8c");
    EXPECT_NE(content_hash("word"), content_hash(" word "));
    EXPECT_EQ(content_hash("word").size(), 16u);
}

TEST(ClipFingerprint, CanonicalBitmapIsBottomUpBgra) {
    Image image{1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};  // top pixel, bottom pixel
    const std::string dib = canonical_dib_prefix(image, 1 << 20);
    ASSERT_EQ(dib.size(), 48u);
    EXPECT_EQ(static_cast<unsigned char>(dib[0]), 40);
    EXPECT_EQ(static_cast<unsigned char>(dib[8]), 2);    // height, positive: bottom-up
    EXPECT_EQ(static_cast<unsigned char>(dib[14]), 32);  // bits per pixel
    EXPECT_EQ(dib.substr(40), std::string("\x07\x06\x05\x08\x03\x02\x01\x04", 8));
    EXPECT_EQ(canonical_dib_prefix(image, 44).size(), 44u);
}

TEST(ClipThumbnail, FitsTheBox) {
    EXPECT_EQ(clip_thumb_size(16, 16).width, 200);
    EXPECT_EQ(clip_thumb_size(16, 16).height, 200);
    EXPECT_EQ(clip_thumb_size(4000, 1000).width, 320);
    EXPECT_EQ(clip_thumb_size(4000, 1000).height, 80);
    EXPECT_EQ(clip_thumb_size(10000, 1).height, 1);
    EXPECT_EQ(image_description(4000, 1000), "Imagen 4000×1000");
}

Image flat(int w, int h, std::uint8_t shade) {
    Image image{w, h, {}};
    image.rgba.assign(static_cast<std::size_t>(w) * h * 4, shade);
    return image;
}

class ClipPictures : public ::testing::Test {
protected:
    void SetUp() override {
        drop_database();
        ASSERT_TRUE(open_database(dir.path()));
        set_app_data_dir(dir.path());
    }
    void TearDown() override { drop_database(); }
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir.path() / "clipboard", ec)) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    ScratchDir dir;
    EventRecorder events;
};

TEST_F(ClipPictures, StoresFilesAndAnnounces) {
    capture_clipboard_image(encode_png(flat(16, 16, 90)).value());
    auto item = events.wait_for("clipboard://changed");
    ASSERT_TRUE(item);
    EXPECT_EQ((*item)["kind"], "image");
    EXPECT_EQ((*item)["text"], "Imagen 16×16");
    EXPECT_TRUE((*item)["thumb"].get<std::string>().starts_with("data:image/png;base64,"));
    auto stored = files();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].string(), stored[0].string() + ".thumb.png");
    auto thumb = decode_image(testing::read_file(stored[1])).value();
    EXPECT_EQ(thumb.width, 200);

    // The same picture again, even as another format: one row, no stray files.
    capture_clipboard_pixels(flat(16, 16, 90));
    auto again = events.wait_for("clipboard://changed", std::chrono::seconds(5), 1);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["id"], (*item)["id"]);
    EXPECT_EQ(files(), stored);
    EXPECT_EQ(clip_list("").value().size(), 1u);
}

// Above the general decoding bound yet within the clipboard's: a picture
// the history took must come back from it. Encoding and decoding 41 million
// pixels in a sanitized build takes minutes on a busy machine.
TEST_F(ClipPictures, ALargePictureTakenComesBack) {
    capture_clipboard_pixels(flat(8000, 5100, 40));
    auto item = events.wait_for("clipboard://changed", std::chrono::seconds(300));
    ASSERT_TRUE(item);
    auto shown = testing::call_command("clipboard_image", {{"id", (*item)["id"]}}, std::chrono::seconds(300));
    EXPECT_TRUE(shown.ok) << shown.error;
}

TEST_F(ClipPictures, UndecodableOrStorelessCapturesLeaveNothing) {
    capture_clipboard_image("not a picture");
    EXPECT_TRUE(files().empty());
    drop_database();  // no database: nothing stored, so nothing kept
    capture_clipboard_pixels(flat(4, 4, 1));
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(events.payloads("clipboard://changed").empty());
}

// The service's watcher stores what the desk's watch hands it, a text at once
// and a picture by a job; the service goes while its watcher waits for more.
TEST_F(ClipPictures, TheWatcherStoresWhatTheWatchBrings) {
    std::shared_ptr<ClipCaptureQueue> watched;
    ClipboardService service(ClipboardDesk{[&](std::shared_ptr<ClipCaptureQueue> queue) {
                                               watched = std::move(queue);
                                               return 1ul;
                                           },
                                           [](unsigned long) {}, [](ClipboardWrite) {}});
    service.start();
    ASSERT_TRUE(watched);
    watched->push(ClipCapture{ClipCapture::Kind::Text, "desde el portapapeles", {}});
    auto text = events.wait_for("clipboard://changed");
    ASSERT_TRUE(text);
    EXPECT_EQ((*text)["text"], "desde el portapapeles");
    watched->push(ClipCapture{ClipCapture::Kind::Pixels, {}, flat(8, 8, 30)});
    auto picture = events.wait_for("clipboard://changed", std::chrono::seconds(30), 1);
    ASSERT_TRUE(picture);
    EXPECT_EQ((*picture)["text"], "Imagen 8×8");
    EXPECT_EQ(files().size(), 2u);
}

}  // namespace
}  // namespace venno
