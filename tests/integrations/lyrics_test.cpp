/*
 * Checks the lyrics code in three layers: parse_lrc on a table of LRC texts, the JSON form of a
 * LyricsResult, and find_lyrics against two FakeService instances that VENNO_LYRICS_URL and
 * VENNO_LRCLIB_URL point it at. The fixture makes both services answer "not found" by default, so
 * each test sets only the answers it needs and then reads what each service was asked. The player
 * service is asked first, and LRCLIB only when the player's answer is empty or unusable. Cache
 * tests count requests after forget(): zero requests on a second lookup means the answer came from
 * the LyricsCache.
 */
#include "integrations/lyrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "integrations/fake_service.h"
#include "support/call.h"

namespace venno {
namespace {

using testing::Canned;
using testing::FakeService;
using testing::read_fixture;

// The routes each fake serves; find_lyrics requests these paths under the fakes' base addresses.
constexpr const char* kPlayerPath = "/ytm/api/lyrics";
constexpr const char* kLrclibPath = "/api/get";

// Pairs of time and text let EXPECT_EQ compare whole line lists and print both fields on a
// mismatch.
std::vector<std::pair<double, std::string>> flat(const std::vector<LyricLine>& lines) {
    std::vector<std::pair<double, std::string>> out;
    for (const auto& l : lines) out.emplace_back(l.t, l.text);
    return out;
}

// Times read as minutes and seconds: "[01:02.5]" gives 62.5, "[+1:00]" gives 60, and "[2:3]" gives
// 2 × 60 + 3 = 123.
TEST(ParseLrc, Table) {
    using Lines = std::vector<std::pair<double, std::string>>;
    struct Case {
        const char* name;
        std::string lrc;
        Lines expected;
    };
    const Case cases[] = {
        {"two tags share a text", "[00:12.00][01:05.50] Chorus", {{12, "Chorus"}, {65.5, "Chorus"}}},
        {"fractional seconds", "[01:02.5]x", {{62.5, "x"}}},
        {"whole numbers and a plus sign", "[+1:00]x\n[2:3]y", {{60, "x"}, {123, "y"}}},
        {"a later bracket is text", "[00:10.00]Hello [live]", {{10, "Hello [live]"}}},
        {"metadata tags are skipped", "[ar:Artist]\n[ti:Title]\n[offset:+500]\n[length:3:20]", {}},
        {"a metadata tag before a time", "[offset:+500][00:02]x", {{2, "x"}}},
        {"three parts do not read", "[01:02:03]x", {}},
        {"a tag without a colon", "[intro]x", {}},
        {"a blank before the tag", " [00:01.00]x", {}},
        {"unclosed tag", "[00:01.00 x", {}},
        {"unclosed tag after a time", "[00:01][00:02 x", {{1, "[00:02 x"}}},
        {"blank line with a time", "[00:21.00]\r", {{21, ""}}},
        {"carriage returns and blanks trimmed", "[00:01]  spaced out \r\n", {{1, "spaced out"}}},
        {"Unicode blanks trimmed", "[00:01]\u3000全角\u00a0", {{1, "全角"}}},
        {"no tags at all", "just words\n\n", {}},
        {"empty text", "", {}},
        {"sorted, equal times keep their order",
         "[00:03]c\n[00:01]a\n[00:03]d\n[00:02]b",
         {{1, "a"}, {2, "b"}, {3, "c"}, {3, "d"}}},
    };
    // The case's name is printed with any mismatch, so a failure names its row.
    for (const auto& c : cases) EXPECT_EQ(flat(parse_lrc(c.lrc)), c.expected) << c.name;
}

// A NaN time compares false against every time, so only the lines with real times are checked for
// order, and the NaN line is still kept among the three.
TEST(ParseLrc, ATimeThatDoesNotCompareLeavesTheOthersInOrder) {
    auto lines = parse_lrc("[00:02]b\n[nan:00]n\n[00:01]a");
    ASSERT_EQ(lines.size(), 3u);
    std::vector<std::string> order;
    for (const auto& l : lines)
        if (!std::isnan(l.t)) order.push_back(l.text);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
}

TEST(LyricsResultJson, HasTheFrontEndsKeys) {
    // Fields in order are synced lines, plain text, the instrumental flag and the source, which is
    // expected to write out as "LRCLIB".
    LyricsResult r{{{12.0, "Chorus"}}, "plain", true, std::string(kLrclibSource)};
    EXPECT_EQ(json(r), json::parse(R"({"synced":[{"t":12.0,"text":"Chorus"}],"plain":"plain",
                                      "instrumental":true,"source":"LRCLIB"})"));
}

class LyricsLookup : public ::testing::Test {
protected:
    // setenv overwrites on every test, so each test's lookups reach this fixture's own fakes.
    void SetUp() override {
        setenv("VENNO_LYRICS_URL", player.base().c_str(), 1);
        setenv("VENNO_LRCLIB_URL", lrclib.base().c_str(), 1);
        player.answer(kPlayerPath, {404, R"({"error":"not found"})"});
        lrclib.answer(kLrclibPath, {404, read_fixture("lrclib_not_found.json")});
    }

    // The sum over both fakes; zero after forget() means a lookup asked neither service.
    std::size_t requests() { return player.requests() + lrclib.requests(); }
    void forget() {
        player.forget();
        lrclib.forget();
    }

    FakeService player{{kPlayerPath}};
    FakeService lrclib{{kLrclibPath}};
    // One cache for the whole test; table tests make a fresh one per case instead.
    LyricsCache cache;
};

TEST_F(LyricsLookup, PlayerServiceAnswerIsTakenAsReceived) {
    player.answer(kPlayerPath, {200, read_fixture("venno_lyrics.json")});
    // The title's "ó" must reach the service percent-encoded as UTF-8, which the checked target
    // shows as %C3%B3.
    auto r = find_lyrics({"Canción", "Artista", "Disco", 215}, cache);

    // Lines stay in the service's order; its own source name is replaced.
    EXPECT_EQ(flat(r.synced),
              (std::vector<std::pair<double, std::string>>{{1.5, "Línea uno"}, {0.75, "Antes"}, {4, "Línea dos"}}));
    // The plain text comes from the service's answer as is, and LRCLIB is never asked once the
    // player answered.
    EXPECT_EQ(r.plain, "Línea uno\nLínea dos");
    EXPECT_EQ(r.source, "Venno Music · LRCLIB");
    EXPECT_EQ(lrclib.requests(), 0u);

    auto seen = player.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/ytm/api/lyrics?title=Canci%C3%B3n&artist=Artista&album=Disco&duration=215");
    auto device = seen[0].headers.find("X-Venno-Device");
    ASSERT_NE(device, seen[0].headers.end());
    EXPECT_EQ(device->second, "VennoIsland");
}

// A player answer with no lines, no text and no instrumental flag counts as nothing found, so
// LRCLIB is asked.
TEST_F(LyricsLookup, EmptyPlayerAnswerFallsBackToLrclib) {
    player.answer(kPlayerPath, {200, R"({"synced":[],"plain":"","instrumental":false})"});
    lrclib.answer(kLrclibPath, {200, read_fixture("lrclib_get.json")});
    auto r = find_lyrics({"Hasta la raíz", "Natalia Lafourcade", "Hasta la raíz", 215}, cache);

    EXPECT_EQ(r.source, "LRCLIB");
    EXPECT_FALSE(r.instrumental);
    EXPECT_EQ(r.plain, "Sigo trazando el camino\nNo he llegado\n\nYo te llevo dentro");
    // Two lines share a time-stamped text, and the empty line at 21 is kept; these are the same
    // lines the command test below expects at index 0.
    EXPECT_EQ(flat(r.synced), (std::vector<std::pair<double, std::string>>{{12.4, "Sigo trazando el camino"},
                                                                           {17.85, "No he llegado"},
                                                                           {21, ""},
                                                                           {40.1, "Yo te llevo dentro"},
                                                                           {65.5, "Yo te llevo dentro"}}));
    auto seen = lrclib.seen();
    ASSERT_EQ(seen.size(), 1u);
    // The album never goes to LRCLIB.
    EXPECT_EQ(seen[0].target, "/api/get?track_name=Hasta+la+ra%C3%ADz&artist_name=Natalia+Lafourcade&duration=215");
}

// Each row names what each fake answers and whether LRCLIB was asked, then what result comes out;
// none of these answers yields synced lines.
TEST_F(LyricsLookup, WhatEachSourceAnswerLeadsTo) {
    struct Case {
        const char* name;
        Canned player;
        Canned lrclib;
        bool lrclib_asked;
        std::string source;
        std::string plain;
        bool instrumental;
    };
    const Case cases[] = {
        {"instrumental flag alone is an answer",
         {200, R"({"instrumental":true})"},
         {},
         false,
         "Venno Music · LRCLIB",
         "",
         true},
        {"player line without text is invalid",
         {200, R"({"synced":[{"t":1}],"plain":"p"})"},
         {200, R"({"plainLyrics":"de lrclib"})"},
         true,
         "LRCLIB",
         "de lrclib",
         false},
        {"player null plain is invalid",
         {200, R"({"plain":null,"instrumental":true})"},
         {200, R"({"plainLyrics":"de lrclib"})"},
         true,
         "LRCLIB",
         "de lrclib",
         false},
        {"player error page",
         {502, "<html>Bad gateway</html>"},
         {200, R"({"plainLyrics":"de lrclib"})"},
         true,
         "LRCLIB",
         "de lrclib",
         false},
        {"lrclib null synced with plain",
         {404, ""},
         {200, R"({"syncedLyrics":null,"plainLyrics":"solo texto","instrumental":false})"},
         true,
         "LRCLIB",
         "solo texto",
         false},
        {"lrclib empty hit is still its answer", {404, ""}, {200, R"({"id":1})"}, true, "LRCLIB", "", false},
        {"lrclib null instrumental is invalid",
         {404, ""},
         {200, R"({"plainLyrics":"x","instrumental":null})"},
         true,
         "",
         "",
         false},
    };
    for (const auto& c : cases) {
        LyricsCache fresh;
        // Clearing the records and using a fresh cache keeps each row's request count and result
        // its own.
        forget();
        player.answer(kPlayerPath, c.player);
        lrclib.answer(kLrclibPath, c.lrclib);
        auto r = find_lyrics({"t", "a", "", 0}, fresh);
        // LRCLIB counts as asked when it got exactly one request in this row.
        EXPECT_EQ(lrclib.requests() == 1, c.lrclib_asked) << c.name;
        EXPECT_EQ(r.source, c.source) << c.name;
        EXPECT_EQ(r.plain, c.plain) << c.name;
        EXPECT_EQ(r.instrumental, c.instrumental) << c.name;
        EXPECT_TRUE(r.synced.empty()) << c.name;
    }
}

TEST_F(LyricsLookup, OnlyAnswersOfTheServicesAreRemembered) {
    // A port whose server was stopped, so a lookup sent there cannot connect.
    const std::string down = testing::closed_address();
    struct Case {
        const char* name;
        Canned player;
        Canned lrclib;
        bool lrclib_down;
        bool remembered;
    };
    const Case cases[] = {
        {"both say not found", {404, ""}, {404, read_fixture("lrclib_not_found.json")}, false, true},
        {"player has nothing, LRCLIB not found", {200, R"({"plain":""})"}, {404, "{}"}, false, true},
        {"lyrics found", {404, ""}, {200, read_fixture("lrclib_get.json")}, false, true},
        {"lyrics found after the player failed", {500, ""}, {200, read_fixture("lrclib_get.json")}, false, true},
        {"LRCLIB fails", {404, ""}, {503, "<html>busy</html>"}, false, false},
        {"LRCLIB rate-limits", {404, ""}, {429, "{}"}, false, false},
        {"LRCLIB unreachable", {404, ""}, {}, true, false},
        {"LRCLIB answers garbage", {404, ""}, {200, "<html>portal</html>"}, false, false},
        {"player failed, LRCLIB not found", {500, ""}, {404, "{}"}, false, false},
        {"player failed, LRCLIB empty", {500, ""}, {200, R"({"plainLyrics":null})"}, false, false},
        {"player has nothing, LRCLIB empty", {404, ""}, {200, R"({"plainLyrics":null})"}, false, true},
    };
    // A result is remembered only when every source asked gave a real answer; any failure of
    // either service keeps it out of the cache, as the "player failed" rows show.
    for (const auto& c : cases) {
        LyricsCache fresh;
        player.answer(kPlayerPath, c.player);
        lrclib.answer(kLrclibPath, c.lrclib);
        // Only the LRCLIB address changes per row; down rows point it at the closed port.
        setenv("VENNO_LRCLIB_URL", c.lrclib_down ? down.c_str() : lrclib.base().c_str(), 1);
        auto first = find_lyrics({"Título", "Artista", "", 180}, fresh);
        // Forgetting between lookups leaves requests() counting only the second one.
        forget();
        auto again = find_lyrics({"Título", "Artista", "", 180}, fresh);
        EXPECT_EQ(requests() == 0, c.remembered) << c.name;
        // A cached answer and a fresh one must both equal the first result.
        EXPECT_EQ(json(again), json(first)) << c.name;
    }
}

TEST_F(LyricsLookup, AFailedLookupIsAskedAgainAndThenFound) {
    lrclib.answer(kLrclibPath, {500, "{}"});
    // A 500 from LRCLIB gives an empty result, which is not stored, so the next lookup asks again.
    auto failed = find_lyrics({"Título", "Artista", "", 0}, cache);
    EXPECT_EQ(json(failed), json(LyricsResult{}));

    lrclib.answer(kLrclibPath, {200, read_fixture("lrclib_get.json")});
    auto found = find_lyrics({"Título", "Artista", "", 0}, cache);
    EXPECT_EQ(found.source, "LRCLIB");
    EXPECT_EQ(found.synced.size(), 5u);
}

TEST_F(LyricsLookup, CacheKeyFoldsCaseCutsLongTitlesAndIgnoresTheAlbum) {
    lrclib.answer(kLrclibPath, {200, R"({"plainLyrics":"letra"})"});
    // 199 'x' plus "É" make the first 200 characters; "É" is two bytes in UTF-8, so the cut must
    // fall on characters, not bytes.
    const std::string long_title = std::string(199, 'x') + "ÉA" + std::string(99, 'y');  // 301 characters

    find_lyrics({long_title, "Ángel", "Uno", 0}, cache);
    auto seen = player.seen();
    ASSERT_EQ(seen.size(), 1u);
    // The title sent is the 200-character cut, and a duration of 0 sends no duration parameter.
    EXPECT_EQ(seen[0].params.find("title")->second, std::string(199, 'x') + "É");
    EXPECT_EQ(seen[0].params.count("duration"), 0u);
    forget();

    // Same title up to character 200, other case, other album, duration 0.
    find_lyrics({std::string(199, 'X') + "éZZZ", "ÁNGEL", "Dos", 0}, cache);
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(cache.snapshot().size(), 1u);
    // The key joins the folded, cut title, the folded artist and the duration with "|"; the album
    // is left out, so "Dos" and "Uno" share it.
    EXPECT_EQ(cache.snapshot().begin()->first, std::string(199, 'x') + "é|ángel|0");

    // Another duration is another track.
    find_lyrics({long_title, "Ángel", "Uno", 200}, cache);
    // Only the player count is checked: duration 200 makes a new key, and the player is asked once
    // more after forget().
    EXPECT_EQ(player.requests(), 1u);
}

// Empty values are still sent as empty parameters, and with both fakes at "not found" the result
// has no source.
TEST_F(LyricsLookup, EmptyTitleAndArtistAreAskedAsSuch) {
    auto r = find_lyrics({"", "", "", 0}, cache);
    EXPECT_TRUE(r.source.empty());
    auto seen = lrclib.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/api/get?track_name=&artist_name=");
}

// The cache is filled to 64 by hand; the 65th entry is added, and the next lookup finds more than
// 64, empties the cache and stores only its own key.
TEST_F(LyricsLookup, CacheIsEmptiedWhenItHoldsMoreThan64) {
    cache.with_locked([](auto& entries) {
        for (int i = 0; i < 64; ++i) entries["k" + std::to_string(i)] = {};
    });
    find_lyrics({"a", "b", "", 0}, cache);
    EXPECT_EQ(cache.snapshot().size(), 65u);
    find_lyrics({"c", "d", "", 0}, cache);
    ASSERT_EQ(cache.snapshot().size(), 1u);
    EXPECT_EQ(cache.snapshot().begin()->first, "c|d|0");
}

TEST_F(LyricsLookup, CommandReadsItsArgumentsAndAnswersTheRecord) {
    lrclib.answer(kLrclibPath, {200, read_fixture("lrclib_get.json")});
    // Through the command layer: a null album is accepted, and durationS becomes the lookup's
    // duration.
    auto ok = testing::call_command(
        "lyrics_get", {{"title", "Dispatcher song"}, {"artist", "X"}, {"album", nullptr}, {"durationS", 215}});
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.value["source"], "LRCLIB");
    EXPECT_EQ(ok.value["synced"][0], json::parse(R"({"t":12.4,"text":"Sigo trazando el camino"})"));

    // A negative duration is refused, and the message names both the argument and the command.
    auto negative = testing::call_command("lyrics_get", {{"title", "t"}, {"artist", "a"}, {"durationS", -1}});
    EXPECT_FALSE(negative.ok);
    EXPECT_NE(negative.error.find("invalid args `durationS` for command `lyrics_get`"), std::string::npos)
        << negative.error;
    // Without a title the call fails, and the error names the missing key.
    auto missing = testing::call_command("lyrics_get", {{"artist", "a"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("`title`"), std::string::npos) << missing.error;
}

}  // namespace
}  // namespace venno
