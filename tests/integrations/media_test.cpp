// The now-playing rules: which source is shown, the watcher's message drain,
// the position anchor, covers and media_control.
#include "integrations/media.h"
#include "integrations/media_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kernel/ascii.h"
#include "kernel/base64.h"
#include "kernel/files.h"
#include "kernel/image.h"
#include "support/call.h"
#include "support/event_recorder.h"
#include "support/fifo.h"
#include "support/scratch.h"

namespace venno {
namespace {

using namespace std::chrono_literals;

const Instant t0 = Instant{} + 1000s;

// Cases for player_media_state: a push counts while under 40 s old, so 39 s shows the plain source
// and 40 s does not. Past that, the player is shown only when its executable is known, and then
// with the "(detectado)" label. An empty title shows nothing, even with a fresh push and a known
// executable.
TEST(PlayerMediaState, Merge) {
    struct Case {
        const char* name;
        // Left empty in a case, pushed_at stays unset, as for a record that was never pushed.
        std::optional<std::chrono::seconds> pushed_ago;
        bool exe;
        std::string title;
        std::optional<std::string> source;  // none: the system session is shown
    };
    const Case cases[] = {
        {"push 39 s ago", 39s, false, "T", "Venno Music"},
        {"push 40 s ago, no exe", 40s, false, "T", std::nullopt},
        {"push 40 s ago, exe known", 40s, true, "T", "Venno Music (detectado)"},
        {"push 45 s ago, exe known", 45s, true, "T", "Venno Music (detectado)"},
        {"push 45 s ago, no exe", 45s, false, "T", std::nullopt},
        {"push 10 s ago, empty title", 10s, true, "", std::nullopt},
        {"never pushed, exe known", std::nullopt, true, "T", "Venno Music (detectado)"},
    };
    // Each case starts from a default record, so no field carries over from the case before.
    for (const auto& c : cases) {
        MusicPlayerState p;
        p.title = c.title;
        if (c.pushed_ago) p.pushed_at = t0 - *c.pushed_ago;
        // Any non-empty path will do here; the cases only vary whether an executable is known at
        // all.
        if (c.exe) p.exe = "/x/Venno Music";
        auto shown = player_media_state(p, t0);
        // ASSERT stops the whole test on a mismatch, so the *c.source below is reached only when
        // both sides hold a value.
        ASSERT_EQ(shown.has_value(), c.source.has_value()) << c.name;
        if (!shown) continue;
        EXPECT_EQ(shown->source, *c.source) << c.name;
        // Every shown record is expected to be the music player and unable to seek.
        EXPECT_TRUE(shown->is_music_player) << c.name;
        EXPECT_FALSE(shown->can_seek) << c.name;
        // Next is offered exactly when the executable is known.
        EXPECT_EQ(shown->can_next, c.exe) << c.name;
        // The position counts as approximate for every source except the plain pushed one, which
        // is the only source with an exact anchor.
        EXPECT_EQ(shown->position_approx, *c.source != "Venno Music") << c.name;
    }
}

// Table for pick_media_session: empty input picks nothing; a playing venno session beats a paused
// one; of two playing venno sessions index 0 wins. With allow_others false, a paused venno session
// is chosen over a playing mpv, and a lone other is refused. With others allowed, a playing
// session with the larger third field wins over the paused c, whose field is larger still. Failing
// that, the one with the larger fourth field wins (7 over 2), and failing that, index 0.
TEST(PickSession, Table) {
    using Views = std::vector<SessionView>;
    struct Case {
        const char* name;
        Views sessions;
        bool allow_others;
        std::optional<std::size_t> picked;
    };
    const Case cases[] = {
        {"none", {}, true, std::nullopt},
        {"venno paused then playing", {{"VennoMusic", false}, {"venno.b", true, 1, 1}}, false, 1},
        {"two playing venno: the first", {{"venno.a", true, 2, 2}, {"venno.b", true, 1, 1}}, false, 0},
        {"venno wins over a playing other", {{"mpv", true, 1, 1}, {"venno", false}}, false, 1},
        {"others not allowed", {{"mpv", true, 1, 1}}, false, std::nullopt},
        {"latest to start that still plays", {{"a", true, 1, 5}, {"b", true, 3, 6}, {"c", false, 4, 4}}, true, 1},
        {"else the last to play", {{"a", false, 1, 2}, {"b", false, 3, 7}, {"c", false}}, true, 1},
        {"else the first", {{"a", false}, {"b", false}}, true, 0},
    };
    // Picks are compared as optional indexes, so nullopt and index 0 stay distinct.
    for (const auto& c : cases) EXPECT_EQ(pick_media_session(c.sessions, c.allow_others), c.picked) << c.name;
}

TEST(MediaChannel, DrainMakesOneControlAndOneRebuild) {
    // Refreshes wrapped around one control, as a burst of watcher messages would arrive.
    std::deque<MediaCommand> queue = {MediaCommand::refresh(), MediaCommand::refresh(),
                                      MediaCommand::control("next", 0), MediaCommand::refresh()};
    auto steps = media_steps(queue);
    // With refreshes pending, the control is not applied on the spot; the batch is debounced
    // instead.
    EXPECT_TRUE(steps.controls_now.empty());
    ASSERT_TRUE(steps.debounce);
    // drain_controls takes what media_steps left queued and is expected to yield only the one
    // control, with the refreshes folded into the single rebuild.
    auto controls = drain_controls(steps.left);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].action, "next");

    // A control while waiting is applied at once, without a rebuild.
    auto alone = media_steps({MediaCommand::control("toggle", 0)});
    // A queue holding only a control applies it at once and asks for no debounce.
    EXPECT_EQ(alone.controls_now.size(), 1u);
    EXPECT_FALSE(alone.debounce);
}

// An anchor at 10,000 ms stamped 5 s ago predicts 15,000 ms now while playing. A report of 15,300
// is 300 ms off and keeps the anchor; 16,100 is 1,100 ms off and re-anchors at the report. A
// paused, unchanged position keeps the anchor. A change flag, or no earlier anchor, anchors at
// now, and a negative report is clamped to 0.
TEST(Reanchor, KeepsAnchorUnlessMoved) {
    const std::int64_t now = 1'000'000;
    const PositionAnchor anchor{10'000, now - 5'000};
    struct Case {
        const char* name;
        std::optional<PositionAnchor> previous;
        std::int64_t reported;
        bool playing, changed;
        PositionAnchor expected;
    };
    const Case cases[] = {
        {"first sight", std::nullopt, 3'000, true, false, {3'000, now}},
        {"playing, on course", anchor, 15'300, true, false, anchor},
        {"paused, unchanged", anchor, 10'000, false, false, anchor},
        {"strays over a second", anchor, 16'100, true, false, {16'100, now}},
        {"track, playing or seek changed", anchor, 15'000, true, true, {15'000, now}},
        {"negative position", std::nullopt, -4, false, false, {0, now}},
    };
    // The two fields are checked apart, so a failure shows whether the position or the stamp went
    // wrong.
    for (const auto& c : cases) {
        auto got = reanchor(c.previous, c.reported, c.playing, c.changed, now);
        EXPECT_EQ(got.position_ms, c.expected.position_ms) << c.name;
        EXPECT_EQ(got.updated_at, c.expected.updated_at) << c.name;
    }
}

TEST(Covers, ForPage) {
    // A real one-pixel PNG, so that detecting the picture type from its bytes can be checked.
    Image pixel;
    pixel.width = pixel.height = 1;
    pixel.rgba = {1, 2, 3, 255};
    const std::string kPngHead = *encode_png(pixel);
    testing::ScratchDir dir;
    // The space and the ñ in the folder name force the file URLs to be percent-encoded and then
    // decoded on the way in.
    auto folder = dir / "con espacio ñ";
    std::filesystem::create_directory(folder);
    testing::write_file(folder / "cover.png", kPngHead);
    testing::write_file(folder / "plain.bin", "abc");
    testing::write_file(folder / "empty.png", "");
    // One byte over kCoverMaxBytes, to hit the size limit exactly.
    testing::write_file(folder / "big.png", std::string(kCoverMaxBytes + 1, 'x'));
    // Opening a named pipe with no writer would block; finishes_within below bounds every call, so
    // a hang fails the case instead of the run.
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    auto url = [&](const std::string& name) { return "file://" + percent_encode((folder / name).string(), "/-_.~"); };
    // A data URL whose payload is kCoverMaxDataUrl characters: the session cover drops it, while
    // the player's is passed on as given.
    const std::string big_data = "data:image/png;base64," + std::string(kCoverMaxDataUrl, 'A');
    // What a system session's cover and the music player's cover become for
    // the page: the player's reaches it as given unless it names a local file.
    struct Case {
        const char* name;
        std::string url;
        std::string session;
        std::string player;
        bool unreadable;
    };
    // A readable file becomes a data URL of its own bytes, typed image/png when the bytes are a
    // PNG.
    const auto png = "data:image/png;base64," + base64_encode(kPngHead);
    // Bytes that are not recognized get the image/jpeg type, per the "unknown bytes" case.
    const auto unknown = "data:image/jpeg;base64," + base64_encode("abc");
    // For the session, only https, data and local file URLs survive; file URLs with an empty host
    // or localhost, and schemes in any case, count as local. For the player, anything that is not
    // a local file is kept as given. Unreadable files (missing, empty, too big, a folder, a pipe)
    // give an empty cover and set unreadable on both paths.
    const Case cases[] = {
        {"png by its bytes", url("cover.png"), png, png, false},
        {"unknown bytes", url("plain.bin"), unknown, unknown, false},
        {"localhost names this machine", "file://localhost" + percent_encode((folder / "cover.png").string(), "/"), png,
         png, false},
        {"FILE in capitals", "FILE://" + percent_encode((folder / "cover.png").string(), "/"), png, png, false},
        {"https stays", "https://example.org/c.jpg", "https://example.org/c.jpg", "https://example.org/c.jpg", false},
        {"data stays", "data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo=",
         "data:image/png;base64,iVBORw0KGgo=", false},
        {"data in capitals", "DATA:image/jpeg;base64,/9j/", "DATA:image/jpeg;base64,/9j/",
         "DATA:image/jpeg;base64,/9j/", false},
        {"data beyond a 4,000,000-byte picture", big_data, "", big_data, false},
        {"http", "http://example.org/c.jpg", "", "http://example.org/c.jpg", false},
        {"a bare path", (folder / "cover.png").string(), "", (folder / "cover.png").string(), false},
        {"other text", "cover.png", "", "cover.png", false},
        {"a file on another host", "file://otra/c.png", "", "file://otra/c.png", false},
        {"missing file", url("missing.png"), "", "", true},
        {"empty file", url("empty.png"), "", "", true},
        {"over 4,000,000 bytes", url("big.png"), "", "", true},
        {"a folder", "file://" + percent_encode(folder.string(), "/"), "", "", true},
        {"a named pipe", url("pipe.png"), "", "", true},
    };
    for (const auto& c : cases) {
        for (bool player : {false, true}) {
            // A fresh cache for each run, so an earlier read cannot answer this one.
            CoverCache cache;
            auto answer = testing::finishes_within(
                [&] {
                    return player ? player_cover_for_page(c.url, c.name, cache) : cover_for_page(c.url, c.name, cache);
                },
                {folder / "pipe.png"});
            const auto who = std::string(c.name) + (player ? " (music player)" : " (system session)");
            // An empty optional means the call was still running when finishes_within gave up.
            ASSERT_TRUE(answer) << who << " still waits";
            const auto& got = *answer;
            // Compared without printing: one case is a data URL of megabytes.
            const auto& want = player ? c.player : c.session;
            EXPECT_TRUE(got.cover == want)
                << who << ": got \"" << got.cover.substr(0, 80) << "\", not \"" << want.substr(0, 80) << "\"";
            // Unreadable is checked on both paths: a local file that cannot be read marks both the
            // same way.
            EXPECT_EQ(got.unreadable, c.unreadable) << who;
        }
    }
}

// Twenty-five distinct tracks fill the cache to 25 entries. Asking again for track 0 reads
// nothing, so reads stays 25. A 26th track empties the cache before storing itself, leaving 1
// entry.
TEST(Covers, CacheEmptiesAtTwentyFive) {
    CoverCache cache;
    // Static, because a lambda turned into a plain function pointer cannot capture. It is reset to
    // 0 so a repeated run of the test counts from zero.
    static int reads = 0;
    reads = 0;
    // The unary + converts the capture-less lambda to a function pointer. It returns "x" for every
    // path, so only the read count matters.
    auto reader = +[](const std::string&) -> Result<std::string> {
        ++reads;
        return std::string("x");
    };
    // Only the title varies, so each i gives a distinct key.
    auto track = [](int i) { return cover_track_key("t" + std::to_string(i), "a", "b"); };
    for (int i = 0; i < 25; ++i) cover_for_page("file:///c" + std::to_string(i), track(i), cache, reader);
    EXPECT_EQ(cache.entries.size(), 25u);
    cover_for_page("file:///c0", track(0), cache, reader);
    EXPECT_EQ(reads, 25) << "a cached cover is not read again";
    cover_for_page("file:///c25", track(25), cache, reader);
    EXPECT_EQ(cache.entries.size(), 1u);
}

// A player that writes every track's picture to one file: each track shows
// its own picture, and a track seen before is not read again.
TEST(Covers, OneFileRewrittenForEachTrack) {
    // A one-pixel gray PNG; a different shade gives different bytes and so a different data URL.
    auto png = [](std::uint8_t shade) {
        Image pixel;
        pixel.width = pixel.height = 1;
        pixel.rgba = {shade, shade, shade, 255};
        return *encode_png(pixel);
    };
    testing::ScratchDir dir;
    const auto file = dir / "cover.png";
    const std::string url = "file://" + file.string();
    // The two keys differ only in the title.
    const auto first = cover_track_key("Uno", "Ana", "Disco");
    const auto second = cover_track_key("Dos", "Ana", "Disco");
    CoverCache cache;

    // The first track reads the file as it stands: shade 10.
    testing::write_file(file, png(10));
    EXPECT_EQ(cover_for_page(url, first, cache).cover, "data:image/png;base64," + base64_encode(png(10)));
    // The file is rewritten for the second track; its key is new, so the file is read again and
    // gives shade 200.
    testing::write_file(file, png(200));
    EXPECT_EQ(cover_for_page(url, second, cache).cover, "data:image/png;base64," + base64_encode(png(200)));
    // With the file gone, the first track is still answered with shade 10, which shows the cache
    // is keyed by the track and its URL, not by the URL alone.
    std::filesystem::remove(file);
    EXPECT_EQ(cover_for_page(url, first, cache).cover, "data:image/png;base64," + base64_encode(png(10)));

    // The same track given another picture's address reads that one.
    const auto other = dir / "other.png";
    // The same track at a new address is a cache miss, so the new file is read and gives shade 90.
    testing::write_file(other, png(90));
    EXPECT_EQ(cover_for_page("file://" + other.string(), first, cache).cover,
              "data:image/png;base64," + base64_encode(png(90)));
}

TEST(MediaControl, Commands) {
    MediaService media;
    // An action spelled "Play" is refused with kBadAction.
    auto bad = testing::call_command(media.commands(), "media_control", {{"action", "Play"}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, kBadAction);
    // Before the watcher built anything, media_state is the empty record.
    auto state = testing::call_command(media.commands(), "media_state");
    ASSERT_TRUE(state.ok);
    EXPECT_EQ(state.value, json(MediaState{}));
    // The empty record still serializes to 15 members.
    EXPECT_EQ(state.value.size(), 15u);
}

TEST(MediaControl, PlayerPathStartsThePlayer) {
    testing::ScratchDir dir;
    auto log = dir / "log";
    auto exe = dir / "Venno Music";
    // The log is a FIFO, so the read_fifo below blocks until the script writes; the check thus
    // waits for the player to have actually run.
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    // The script writes its first argument, followed by a newline, into the log.
    testing::write_file(exe, "#!/bin/sh\necho \"$1\" > '" + log.string() + "'\n");
    // owner_all gives read, write and execute to the owner, so the script can be run.
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);

    // The shown state names the detected music player as the source, and the player record has an
    // executable and is paused.
    MediaService media;
    MediaState shown;
    shown.available = true;
    shown.is_music_player = true;
    shown.source = "Venno Music (detectado)";
    media.stored_state().set(shown);
    MusicPlayerState p;
    p.exe = exe.string();
    p.playing = false;
    media.player().set(p);

    // A pause sent while the record is paused is turned into a toggle, and the record flips to
    // playing.
    ASSERT_TRUE(testing::call_command(media.commands(), "media_control", {{"action", "pause"}}).ok);
    // The record turns to playing at once, with its hold.
    auto after = media.player().snapshot();
    ASSERT_TRUE(after.playing) << "the player did not start";
    EXPECT_TRUE(after.hold_until.has_value());
    // The player got "--cmd=toggle": reading the FIFO waits for its line.
    EXPECT_EQ(testing::read_fifo(log), "--cmd=toggle\n");

    // Once its executable is no longer known, the action goes to the session.
    media.player().set({});
    // With no executable known, the command still succeeds, but the player record stays not
    // playing.
    ASSERT_TRUE(testing::call_command(media.commands(), "media_control", {{"action", "next"}}).ok);
    EXPECT_FALSE(media.player().snapshot().playing);
}

}  // namespace
}  // namespace venno
