/*
 * Tests how a three-colour palette is taken from a cover image. It checks fixed answers on painted
 * images, the thumbnail size, bucket scoring, the stable sort and hex output. It then checks
 * cover_palette's accepted addresses, its error texts, byte cap and cache; fetch_cover against a
 * local HTTP server; and the cover_palette command run through the dispatcher. Images are painted
 * in memory as RGBA, encoded to PNG, and passed as files or as base64 data URLs.
 */
#include "kernel/palette.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "support/call.h"
#include "support/local_server.h"

namespace venno {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Fills rows top to bottom, so pixel (x, y) starts at byte (y*w + x)*4. Alpha is always 255.
Image paint(int w, int h, const std::function<Rgb(int x, int y)>& color) {
    Image img{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb c = color(x, y);
            img.rgba.insert(img.rgba.end(), {c[0], c[1], c[2], 255});
        }
    return img;
}

Image flat(int w, int h, Rgb c) {
    return paint(w, h, [c](int, int) { return c; });
}

// Black top, white bottom, a red block of 104 of the 1024 pixels.
Rgb red_on_black_and_white(int x, int y) {
    if (y < 13 && x < 8) return {255, 0, 0};
    return y < 16 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
}

// Blue, yellow and grey stripes.
Rgb stripes(int x, int) {
    // The stripes are 20, 6 and 6 columns wide out of 32.
    if (x < 20) return {30, 144, 255};
    return x < 26 ? Rgb{240, 200, 20} : Rgb{128, 128, 128};
}

std::string data_url(const std::string& bytes) {
    // The encoded length counts the NUL that the encoder writes at the end.
    std::string b64(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    b64.pop_back();  // the terminating NUL
    return "data:image/png;base64," + b64;
}

TEST(Palette, KnownAnswersOnSyntheticCovers) {
    struct Case {
        const char* name;
        Image image;
        Palette expected;
    };
    const Case cases[] = {
        // One colour: second falls back to the average, which equals it;
        // dark = 200*0.28 + 200*0.08 ... in single precision, cut.
        {"flat", flat(32, 32, {200, 120, 40}), {"#c87828", "#c87828", "#482b0e"}},
        {"flat near black", flat(32, 32, {25, 25, 25}), {"#191919", "#191919", "#090909"}},
        {"one pixel grows to the thumbnail", flat(1, 1, {200, 120, 40}), {"#c87828", "#c87828", "#482b0e"}},
        {"red beats black and white", paint(32, 32, red_on_black_and_white), {"#ff0000", "#ffffff", "#530a0a"}},
        {"twice the size shrinks to the same",
         paint(64, 64, [](int x, int y) { return red_on_black_and_white(x / 2, y / 2); }),
         {"#ff0000", "#ffffff", "#530a0a"}},
        {"second colour differs clearly", paint(32, 32, stripes), {"#1e90ff", "#f0c814", "#0f3456"}},
    };
    // The "twice the size" case doubles every pixel, so shrinking it to the 32-pixel thumbnail
    // gives the same pixels as the 32x32 case.
    for (const auto& c : cases) EXPECT_EQ(palette_of(c.image), c.expected) << c.name;
}

TEST(Palette, ThumbnailFitsInside32) {
    struct Case {
        int w, h, tw, th;
    };
    // The longer side always becomes 32, even when that means growing the image. The shorter side
    // is scaled and cut, but never drops below 1: 3x2 gives 32*2/3 = 21.33, cut to 21, and 1000x1
    // stays 1 high.
    for (auto c : {Case{1, 1, 32, 32}, Case{64, 16, 32, 8}, Case{16, 64, 8, 32}, Case{3, 2, 32, 21},
                   Case{1000, 1, 32, 1}, Case{1, 100, 1, 32}, Case{3000, 3000, 32, 32}})
        EXPECT_EQ(palette_thumb_size(c.w, c.h), std::make_pair(c.tw, c.th)) << c.w << "x" << c.h;
}

// The float whose division by 255 gives exactly `lightness` in single precision.
float channel_for_lightness(float lightness) {
    // Rounding in the multiply and in the divide can leave x/255 one step off. The loop moves x
    // one float step toward the target, at most 64 times.
    float x = lightness * 255.0f;
    for (int i = 0; i < 64 && x / 255.0f != lightness; ++i)
        x = std::nextafter(x, x / 255.0f < lightness ? 1000.0f : 0.0f);
    return x;
}

TEST(Palette, LightnessLimitsKeepTheFullWeight) {
    // Both limits are inclusive. Exactly at the edge, a grey pixel scores 0.25; one float step
    // outside, the score drops to 0.25 * 0.15.
    for (float edge : {0.12f, 0.92f}) {
        const float x = channel_for_lightness(edge);
        ASSERT_EQ(x / 255.0f, edge);
        EXPECT_FLOAT_EQ(score_bucket({1, {x, x, x}}).score, 0.25f) << edge;
        const float beyond = std::nextafter(x, edge < 0.5f ? 0.0f : 1000.0f);
        EXPECT_FLOAT_EQ(score_bucket({1, {beyond, beyond, beyond}}).score, 0.25f * 0.15f) << edge;
    }
    // Saturation on both sides of the middle lightness.
    EXPECT_FLOAT_EQ(score_bucket({4, {1020, 0, 0}}).score, (1.0f + 0.25f) * 4);
    EXPECT_FLOAT_EQ(score_bucket({2, {510, 255, 255}}).score, (1.0f + 0.25f) * 2);  // (255,127.5,127.5)
}

TEST(Palette, SortKeepsEqualScoresInOrder) {
    std::vector<ScoredColor> entries;
    // Scores repeat 0,1,2, and mean[0] = i records the original order. Scores must come out
    // descending, and equal scores must keep ascending i.
    for (int i = 0; i < 30; ++i) entries.push_back({{float(i), 0, 0}, float(i % 3)});
    palette_sort(entries);
    for (std::size_t i = 1; i < entries.size(); ++i) {
        ASSERT_GE(entries[i - 1].score, entries[i].score);
        if (entries[i - 1].score == entries[i].score) {
            ASSERT_LT(entries[i - 1].mean[0], entries[i].mean[0]);
        }
    }
}

TEST(Palette, HexClampsAndCuts) {
    // Each channel is clamped to 0..255 and cut, not rounded: 255.9 gives ff, 15.99 gives 0f, 300
    // gives ff, 171.5 gives ab, and NaN gives 00.
    EXPECT_EQ(color_hex({255.9f, 0.7f, 15.99f}), "#ff000f");
    EXPECT_EQ(color_hex({-3.0f, 300.0f, 16.0f}), "#00ff10");
    EXPECT_EQ(color_hex({NAN, 171.5f, 0.0f}), "#00ab00");
}

class CoverInputs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run in parallel out of each other's folders.
        dir = std::filesystem::temp_directory_path() / ("venno-palette-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string write(const std::string& name, const std::string& bytes) {
        auto path = dir / name;
        // The temporary stream is flushed and closed at the end of this statement, before the path
        // is handed back.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::filesystem::path dir;
    PaletteCache cache;
};

TEST_F(CoverInputs, UnsupportedAddresses) {
    const std::string png = *encode_png(flat(2, 2, {1, 2, 3}));
    const std::string file = write("cover.png", png);
    // Every one of these, including http addresses, a data URL without base64, a relative path, a
    // missing file and a directory, gets the same refusal.
    for (std::string url : {std::string("http://127.0.0.1/cover.png"), std::string("HTTPS://example.org/a.png"),
                            std::string("data:image/png,abc"), std::string("relative/cover.png"),
                            dir.string() + "/missing.png", dir.string(), std::string("")}) {
        auto r = cover_palette(url, cache);
        ASSERT_FALSE(r) << url;
        EXPECT_EQ(r.error(), "Portada no compatible") << url;
    }
    // The same PNG given as an existing file is accepted.
    EXPECT_TRUE(cover_palette(file, cache));
}

TEST_F(CoverInputs, FailingStepsAnswerTheirOwnTexts) {
    auto bad64 = cover_palette("data:image/png;base64,@@@", cache);
    ASSERT_FALSE(bad64);
    EXPECT_EQ(bad64.error(), "Base64 no válido");

    // This is valid base64, but the bytes are not an image.
    auto text = cover_palette(data_url("<html>no</html>"), cache);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "Formato de imagen no reconocido");

    // 8000 x 8000 declared in a few bytes: refused without decoding.
    std::string png = *encode_png(flat(1, 1, {0, 0, 0}));
    png.replace(16, 8, std::string("\x00\x00\x1f\x40\x00\x00\x1f\x40", 8));  // the header's width and height
    auto huge = cover_palette(data_url(png), cache);
    ASSERT_FALSE(huge);
    EXPECT_TRUE(huge.error().starts_with("Imagen demasiado grande")) << huge.error();
    // Failed decodes leave nothing in the cache.
    EXPECT_TRUE(cache.snapshot().empty());
}

TEST_F(CoverInputs, LocalFilesUpTo8MiB) {
    std::string png = *encode_png(paint(32, 32, stripes));
    // The file is exactly kMaxCoverBytes long and is accepted; one byte more is refused with the
    // general text, not a size text.
    png.resize(kMaxCoverBytes, '\0');  // bytes after the end chunk are ignored by the decoder
    auto at_cap = cover_palette(write("exact.png", png), cache);
    ASSERT_TRUE(at_cap) << at_cap.error();
    EXPECT_EQ(*at_cap, (Palette{"#1e90ff", "#f0c814", "#0f3456"}));

    png.push_back('\0');
    auto over = cover_palette(write("over.png", png), cache);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "Portada no compatible");
}

TEST_F(CoverInputs, ALocalFileThatCannotBeReadAnswersTheSystemsText) {
    // A regular file whose every read fails (offset 0 of the process's own
    // memory is never mapped): the read error must reach the caller, not
    // an empty cover that then fails to decode.
    auto r = cover_palette("/proc/self/mem", cache);
    ASSERT_FALSE(r);
    // The expected text is the system's message together with its error number.
    EXPECT_EQ(r.error(), "Input/output error (os error 5)");
}

TEST_F(CoverInputs, AnswersAreKeptByAddress) {
    const std::string file = write("cover.png", *encode_png(flat(4, 4, {200, 120, 40})));
    auto first = cover_palette(file, cache);
    ASSERT_TRUE(first);
    std::filesystem::remove(file);
    auto again = cover_palette(file, cache);  // no file any more: only the cache can answer
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *first);

    // Failures are not kept.
    auto missing = cover_palette(dir.string() + "/gone.png", cache);
    EXPECT_FALSE(missing);
    // Only the first successful answer is stored.
    EXPECT_EQ(cache.snapshot().size(), 1u);
}

TEST_F(CoverInputs, CacheIsEmptiedOnceItHolds201) {
    const std::string url = data_url(*encode_png(flat(1, 1, {9, 9, 9})));
    // 200 placeholder entries bring the cache to one below the point where it is emptied.
    cache.with_locked([](auto& entries) {
        for (int i = 0; i < 200; ++i) entries["k" + std::to_string(i)] = {};
    });
    ASSERT_TRUE(cover_palette(url, cache));
    EXPECT_EQ(cache.snapshot().size(), 201u);
    // The same address is a hit: nothing is stored, so nothing is cleared.
    ASSERT_TRUE(cover_palette(url + "", cache));  // a hit changes nothing
    EXPECT_EQ(cache.snapshot().size(), 201u);
    // This miss finds 201 entries, so the cache is emptied before the new answer goes in, which
    // leaves 1.
    ASSERT_TRUE(cover_palette(data_url(*encode_png(flat(1, 1, {8, 8, 8}))), cache));
    EXPECT_EQ(cache.snapshot().size(), 1u);
}

// Runs a local HTTP server with fixed routes. Handlers run on server threads, so note records each
// request's User-Agent under the mutex.
class RemoteCover : public ::testing::Test {
protected:
    void SetUp() override {
        auto& r = server.routes();
        r.Get("/cover.png", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            res.set_content(*encode_png(paint(32, 32, stripes)), "image/png");
        });
        r.Get("/exact", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            res.set_content(std::string(kMaxCoverBytes, 'x'), "application/octet-stream");
        });
        // Announces one byte too many, then sends a little and hangs up: only a
        // client that trusts the announced length answers "too large" here.
        r.Get("/declared-over", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            res.set_content_provider(kMaxCoverBytes + 1, "image/png", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("\x89PNG", 4);
                return false;
            });
        });
        // No length announced: the cap must hold while reading.
        r.Get("/streamed-over", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            res.set_chunked_content_provider("image/png", [](size_t offset, httplib::DataSink& sink) {
                // Sends 64 KiB chunks until the offset passes the cap, so a client that kept
                // reading would receive more than kMaxCoverBytes.
                if (offset > kMaxCoverBytes) {
                    sink.done();
                    return true;
                }
                std::string chunk(64 * 1024, 'x');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // This route calls no note, so it adds no entry to agents.
        r.Get("/error-page", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html>Not found</html>", "text/html");
        });
        // The server is started only after all routes are registered.
        server.start();
    }

    void note(const httplib::Request& req) {
        std::lock_guard lock(mutex);
        agents.push_back(req.has_header("User-Agent") ? req.get_header_value("User-Agent") : "(none)");
    }

    testing::LocalServer server;
    std::mutex mutex;
    std::vector<std::string> agents;
};

TEST_F(RemoteCover, FetchedWithoutAUserAgentAndDecoded) {
    auto bytes = fetch_cover(server.url("/cover.png"));
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(palette_of(*decode_image(*bytes)), (Palette{"#1e90ff", "#f0c814", "#0f3456"}));
    std::lock_guard lock(mutex);
    // Exactly one request reached the server, and it had no User-Agent header.
    EXPECT_EQ(agents, (std::vector<std::string>{"(none)"}));
}

TEST_F(RemoteCover, BodiesOver8MiBAreRefused) {
    // 8 MiB through a sanitizer build on a busy machine may take longer than
    // the cover's own 8 s; the cap is what is looked at here.
    constexpr std::chrono::minutes kPatient{2};
    auto exact = fetch_cover(server.url("/exact"), kPatient);
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_EQ(exact->size(), kMaxCoverBytes);

    for (const char* path : {"/declared-over", "/streamed-over"}) {
        auto r = fetch_cover(server.url(path), kPatient);
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(r.error(), "Portada demasiado grande") << path;
    }
}

TEST_F(RemoteCover, StatusIsNotLookedAtAndFailuresPassThrough) {
    auto page = fetch_cover(server.url("/error-page"));
    // A 404 body is handed back as cover bytes like any other.
    ASSERT_TRUE(page);
    EXPECT_EQ(*page, "<html>Not found</html>");

    const std::string gone = server.url("/cover.png");
    // The server is stopped first, so the fetch fails to connect; the error text includes the
    // address.
    server.stop();
    auto down = fetch_cover(gone);
    ASSERT_FALSE(down);
    EXPECT_TRUE(down.error().starts_with("error sending request for url (" + gone + ")")) << down.error();
}

TEST(PaletteCommand, AnswersThreeColoursThroughTheDispatcher) {
    // call_command takes a command name and JSON arguments and answers ok, value or error.
    auto ok = testing::call_command("cover_palette", {{"url", data_url(*encode_png(flat(3, 3, {200, 120, 40})))}});
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.value, json::parse(R"(["#c87828","#c87828","#482b0e"])"));

    auto bad = testing::call_command("cover_palette", {{"url", "ftp://x"}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, "Portada no compatible");
    auto missing = testing::call_command("cover_palette", json::object());
    EXPECT_FALSE(missing.ok);
    // A call without arguments gets an error that names the missing `url` field.
    EXPECT_NE(missing.error.find("`url`"), std::string::npos);
}

}  // namespace
}  // namespace venno
