/*
 * Tests the updater's feed handling and its download and install steps. Feed tests map channels to
 * URLs, take the host from configuration or VENNO_UPDATES_URL, format dates, read offers and order
 * semantic versions. PieceServer paces a download so that each progress report is seen on its own.
 * InstallFixture copies this test binary into a scratch folder and installs a package over it,
 * signed by MinisignKeys with a comment that names the version. A good signature must replace the
 * file and keep its mode, and every rejected one must leave the file untouched.
 */
#include "modules/extras/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "kernel/base64.h"
#include "kernel/files.h"
#include "support/local_server.h"
#include "support/minisign_keys.h"
#include "support/scratch.h"

namespace venno {
namespace {

using testing::LocalServer;
using testing::MinisignKeys;
using testing::ScratchDir;
using testing::write_file;

// The program file is a sanitizer build of many megabytes: read it in large blocks.
std::string read_file(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path, std::size_t{1} << 31);
    // A failed read gives an empty string, which then differs from any real content.
    return bytes ? std::move(*bytes) : std::string();
}

TEST(UpdateFeed, ChannelsMapToTheirFeedAddress) {
    // Only exact lowercase beta and developer have feeds of their own; any other channel,
    // including Beta, nightly and empty, reads stable.
    const std::pair<std::string, std::string> cases[] = {
        {"beta", "beta"}, {"developer", "developer"}, {"Beta", "stable"}, {"nightly", "stable"},
        {"", "stable"},   {"stable", "stable"},
    };
    for (const auto& [channel, feed] : cases)
        EXPECT_EQ(update_feed_url("https://updates.example", channel),
                  "https://updates.example/island/updates/" + feed + "/latest.json")
            << channel;
}

TEST(UpdateFeed, HostComesFromTheConfigurationOrTheEnvironment) {
    ::unsetenv("VENNO_UPDATES_URL");
    // The host is the scheme and authority of the configured feed URL unless VENNO_UPDATES_URL is
    // set, in which case its trailing slash is dropped.
    EXPECT_EQ(*update_host("https://updates.example/island/updates/stable/latest.json"), "https://updates.example");
    ::setenv("VENNO_UPDATES_URL", "http://127.0.0.1:4567/", 1);
    EXPECT_EQ(*update_host("https://updates.example/island/updates/stable/latest.json"), "http://127.0.0.1:4567");
    ::unsetenv("VENNO_UPDATES_URL");
}

TEST(UpdateFeed, DatesAreWrittenInTheDisplayForm) {
    // Output is the date, the hour without a leading zero, seconds whose fraction loses trailing
    // zeros but keeps at least one digit, and the offset as sign hh:mm:ss; Z and -00:00 both
    // become +00:00:00, and a lowercase t is accepted.
    const std::pair<std::string, std::string> cases[] = {
        {"2025-05-01T09:30:00Z", "2025-05-01 9:30:00.0 +00:00:00"},
        {"2025-05-01T19:05:07.250Z", "2025-05-01 19:05:07.25 +00:00:00"},
        {"2024-02-29t00:00:00.000000001+02:00", "2024-02-29 0:00:00.000000001 +02:00:00"},
        {"2025-12-31T23:59:59.5-05:30", "2025-12-31 23:59:59.5 -05:30:00"},
        {"2025-01-01T00:00:00-00:00", "2025-01-01 0:00:00.0 +00:00:00"},
    };
    for (const auto& [feed, shown] : cases) {
        auto got = format_feed_date(feed);
        ASSERT_TRUE(got) << feed << ": " << got.error();
        EXPECT_EQ(*got, shown) << feed;
    }
    // Rejected: a date alone, an impossible day, hour 24, no offset, a dot with no digits, an
    // offset without a colon, and free text.
    for (const char* bad : {"2025-05-01", "2025-02-30T00:00:00Z", "2025-05-01T24:00:00Z", "2025-05-01T09:30:00",
                            "2025-05-01T09:30:00.Z", "2025-05-01T09:30:00+0200", "yesterday"})
        EXPECT_FALSE(format_feed_date(bad)) << bad;
}

std::string feed(const std::string& version, bool with_platform = true) {
    json doc{{"version", version}, {"notes", "Notas"}, {"pub_date", "2025-05-01T09:30:00Z"}};
    // With with_platform false, only a windows entry is listed, so the running platform finds
    // none.
    if (with_platform)
        doc["platforms"][std::string(update_platform())] = {{"url", "http://127.0.0.1:1/p"}, {"signature", "s"}};
    else
        doc["platforms"]["windows-x86_64"] = {{"url", "http://127.0.0.1:1/p"}, {"signature", "s"}};
    return doc.dump();
}

TEST(UpdateFeed, OnlyANewerVersionForThisPlatformIsOffered) {
    // Versions compare as semver: 0.10.0 beats 0.2.0 numerically, a pre-release of a later version
    // is offered, a pre-release of the same version ranks below it, and build metadata is ignored.
    const std::pair<std::string, bool> cases[] = {
        {"0.2.1", true},         {"0.10.0", true}, {"0.2.0", false},         {"0.3.0-beta.1", true},
        {"0.2.0-beta.1", false}, {"0.1.9", false}, {"0.2.0+build.7", false},
    };
    for (const auto& [version, offered] : cases) {
        auto got = read_feed(feed(version), "0.2.0", update_platform());
        ASSERT_TRUE(got) << version << ": " << got.error();
        // The outer Result is the parse, and the inner optional is the offer.
        EXPECT_EQ(got->has_value(), offered) << version;
    }
    auto offer = *read_feed(feed("0.3.0"), "0.2.0", update_platform());
    EXPECT_EQ(offer->notes, "Notas");
    EXPECT_EQ(offer->date, "2025-05-01 9:30:00.0 +00:00:00");
    // A feed with no entry for this platform is no offer, not an error.
    EXPECT_FALSE(read_feed(feed("0.3.0", false), "0.2.0", update_platform())->has_value());

    // Each invalid version fails the whole read: a missing patch, a leading zero, an empty
    // pre-release, a v prefix, an empty identifier, and a numeric identifier with a leading zero.
    for (const char* bad : {"1.2", "01.2.3", "1.2.3-", "v1.2.3", "1.2.3-beta..1", "1.2.3-01"})
        EXPECT_FALSE(read_feed(feed(bad), "0.2.0", update_platform())) << bad;
    // A non-object document, and one with no version, also fail.
    EXPECT_FALSE(read_feed("[]", "0.2.0", update_platform()));
    EXPECT_FALSE(read_feed("{\"notes\":\"x\"}", "0.2.0", update_platform()));
}

TEST(UpdateFeed, PreReleasesFollowSemVerPrecedence) {
    const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                               "1.0.1",        "1.10.0"};
    // Each adjacent pair must compare strictly less: numeric identifiers compare as numbers (2 <
    // 11), numbers sort before words, a longer list wins when the prefixes tie, and a release
    // outranks its pre-releases.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i)
        EXPECT_LT(compare_semver(*parse_semver(ascending[i]), *parse_semver(ascending[i + 1])), 0)
            << ascending[i] << " < " << ascending[i + 1];
}

TEST(UpdateFeed, InfoWithoutAnOfferRepeatsTheRunningVersion) {
    // With no offer, version repeats current and notes and date are empty; an offer whose feed
    // lacks notes and pub_date also gives empty strings.
    EXPECT_EQ(update_info("0.2.0", std::nullopt),
              (json{{"available", false}, {"current", "0.2.0"}, {"version", "0.2.0"}, {"notes", ""}, {"date", ""}}));
    auto offer = *read_feed(json{{"version", "0.3.0"},
                                 {"platforms", {{std::string(update_platform()), {{"url", "u"}, {"signature", "s"}}}}}}
                                .dump(),
                            "0.2.0", update_platform());
    EXPECT_EQ(update_info("0.2.0", offer),
              (json{{"available", true}, {"current", "0.2.0"}, {"version", "0.3.0"}, {"notes", ""}, {"date", ""}}));
}

// A package server whose pieces go out one at a time: each waits until the
// client has reported the bytes before it, so every piece arrives alone.
struct PieceServer {
    LocalServer server;
    std::mutex mutex;
    std::condition_variable cv;
    // The last byte count the client's progress callback reported, guarded by mutex.
    std::uint64_t reported = 0;

    void report(std::uint64_t bytes) {
        std::lock_guard lock(mutex);
        reported = bytes;
        cv.notify_all();
    }
    bool wait_reported(std::uint64_t bytes) {
        std::unique_lock lock(mutex);
        // Waits at most 30 seconds; on timeout the provider returns false and the response ends,
        // so the test does not hang.
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return reported >= bytes; });
    }

    PieceServer() {
        server.routes().Get("/sized", [this](const httplib::Request&, httplib::Response& res) {
            // 3000 bytes are announced up front and sent as three 1000-byte pieces; 'a' + offset /
            // 1000 gives a at offset 0, b at 1000 and c at 2000, each sent once the offset before
            // it is reported.
            res.set_content_provider(3000, "application/octet-stream",
                                     [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (!wait_reported(offset)) return false;
                                         std::string piece(1000, static_cast<char>('a' + offset / 1000));
                                         return sink.write(piece.data(), piece.size());
                                     });
        });
        server.routes().Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
            // The chunked provider gets no offset, so a counter tracks the bytes sent; shared_ptr
            // keeps it alive across provider calls after the handler returns.
            auto sent = std::make_shared<std::uint64_t>(0);
            res.set_chunked_content_provider("application/octet-stream",
                                             [this, sent](std::size_t, httplib::DataSink& sink) {
                                                 if (*sent == 3000) {
                                                     // After three pieces the sink is closed, which ends
                                                     // the chunked body.
                                                     sink.done();
                                                     return true;
                                                 }
                                                 if (!wait_reported(*sent)) return false;
                                                 std::string piece(1000, 'x');
                                                 *sent += 1000;
                                                 return sink.write(piece.data(), piece.size());
                                             });
        });
        server.start();
    }
};

TEST(UpdateDownload, ProgressCountsEveryPieceCumulatively) {
    // Total is 3000 for the sized route, taken from the announced length, and null for chunked,
    // which sends no length.
    for (const auto& [path, total] : {std::pair<std::string, json>{"/sized", 3000}, {"/chunked", nullptr}}) {
        PieceServer pieces;
        std::string received;
        std::vector<json> events;
        auto done = download_package(
            pieces.server.url(path),
            [&](std::string_view piece) -> Result<void> {
                received.append(piece);
                return {};
            },
            [&](const UpdateProgress& p) {
                events.push_back(to_json_value(p));
                // Reporting p.bytes releases the next piece, so each event sees exactly one more
                // piece: 1000, then 2000, then 3000.
                pieces.report(p.bytes);
            });
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(received.size(), 3000u);
        EXPECT_EQ(events, (std::vector<json>{{{"bytes", 1000}, {"total", total}},
                                             {{"bytes", 2000}, {"total", total}},
                                             {{"bytes", 3000}, {"total", total}}}))
            << path;
    }
}

TEST(UpdateDownload, AFailureStatusIsNamed) {
    LocalServer server;
    server.start();
    int calls = 0;
    // A 404 fails with the status in the text, and since no body is accepted, no progress is
    // reported.
    auto done = download_package(
        server.url("/missing"), [](std::string_view) -> Result<void> { return {}; },
        [&](const UpdateProgress&) { ++calls; });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "Download request failed with status: 404");
    EXPECT_EQ(calls, 0);
}

// The program being replaced: a copy of this test binary in a private folder.
struct InstallFixture : ::testing::Test {
    ScratchDir dir;
    MinisignKeys keys{dir / "keys"};
    MinisignKeys other{dir / "other"};
    LocalServer server;
    std::filesystem::path target = dir / "bin" / "venno-island";
    std::string original;
    // Distinct from the copied binary, so a replacement is visible in the bytes.
    std::string package = std::string(200000, 'P') + "new build";

    void SetUp() override {
        std::filesystem::create_directories(target.parent_path());
        // /proc/self/exe is this test binary, which gives a real executable to replace.
        std::filesystem::copy_file("/proc/self/exe", target);
        ::chmod(target.c_str(), 0751);
        // The copy's bytes, compared after failed installs to prove the file is unchanged.
        original = read_file(target);
        write_file(dir / "package", package);
        server.routes().Get("/package", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(package, "application/octet-stream");
        });
        server.start();
    }

    UpdateOffer offer(std::string signature) {
        // Version 9.9.9 with empty notes and date; the URL serves package.
        return UpdateOffer{"9.9.9", "", "", server.url("/package"), std::move(signature)};
    }

    Result<void> install(const UpdateOffer& o, const MinisignKeys& with) {
        // A key that fails to read returns early, before target is touched.
        auto key = read_public_key(with.public_key_base64());
        if (!key) return fail(key.error());
        return install_package(o, *key, target, [](const UpdateProgress&) {});
    }

    std::size_t siblings() const {
        // Counts the entries in target's folder; 1 means no temporary or backup file was left
        // beside target.
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(target.parent_path()),
                                                      std::filesystem::directory_iterator()));
    }
};

TEST_F(InstallFixture, AGoodSignatureReplacesTheExecutable) {
    // Runs twice, once for each signature form; target is rewritten first, so the second round
    // again replaces the original.
    for (bool legacy : {false, true}) {
        write_file(target, original);
        // The comment holds version:9.9.9, matching the offer's version, among tab-separated
        // fields.
        auto sig = keys.sign(dir / "package", "timestamp:1\tversion:9.9.9\tfile:package", legacy);
        // The signature line begins with the algorithm: "Ed" plain, "ED" prehashed.
        auto line = sig.substr(sig.find('\n') + 1);
        auto raw = base64_decode(line.substr(0, line.find('\n')));
        ASSERT_TRUE(raw && raw->starts_with(legacy ? "Ed" : "ED")) << sig;
        auto done = install(offer(sig), keys);
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(read_file(target), package);
        struct stat st {};
        ::stat(target.c_str(), &st);
        // The 0751 mode set in SetUp must survive the replacement.
        EXPECT_EQ(st.st_mode & 07777, 0751u);
        EXPECT_EQ(siblings(), 1u);
    }
}

TEST_F(InstallFixture, ABadSignatureLeavesTheExecutableAsItWas) {
    const std::string good = keys.sign(dir / "package", "version:9.9.9");
    auto edited = good;
    // 13 is the length of version:9.9.9; changing the signed comment leaves a signature that no
    // longer matches it.
    edited.replace(edited.find("version:9.9.9"), 13, "version:9.9.8");

    // Byte 10 of package becomes Q and that file is signed, so the signature is valid only for a
    // different file.
    write_file(dir / "flipped", package.substr(0, 10) + "Q" + package.substr(11));
    const std::string flipped = keys.sign(dir / "flipped", "version:9.9.9");
    const std::string other_key = other.sign(dir / "package", "version:9.9.9");
    const std::string old_version = keys.sign(dir / "package", "version:0.1.0");
    const std::string no_version = keys.sign(dir / "package", "timestamp:1 file:package");

    const std::pair<std::string, std::string> cases[] = {
        {"flipped package byte", flipped},
        {"another key", other_key},
        {"edited trusted comment", edited},
        {"signed for another version", old_version},
        {"no version in the comment", no_version},
        {"garbage", "not a signature"},
        {"truncated", good.substr(0, good.size() / 2)},
    };
    // Same inode, size and modification time: neither replaced nor written.
    auto identity = [&] {
        struct stat st {};
        ::stat(target.c_str(), &st);
        // A rename would change the inode, and a write in place would change the size or the
        // modification time.
        return std::tuple(st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    const auto before = identity();
    for (const auto& [name, signature] : cases) {
        auto done = install(offer(signature), keys);
        ASSERT_FALSE(done) << name;
        // Every rejection shares the same prefix, whatever the cause.
        EXPECT_TRUE(done.error().starts_with("Firma no válida: ")) << name << ": " << done.error();
        EXPECT_EQ(identity(), before) << name;
        EXPECT_EQ(siblings(), 1u) << name;
    }
    EXPECT_EQ(read_file(target), original);
}

TEST_F(InstallFixture, AnUnwritableFolderAnswersTheSystemText) {
    // Root writes anywhere; procfs refuses new files even to root.
    std::filesystem::path where = target;
    // As root, the install is aimed at /proc/cpuinfo; otherwise the folder is made read-only, so
    // no new file can be created beside target.
    if (::geteuid() == 0) {
        where = "/proc/cpuinfo";
    } else {
        ::chmod(target.parent_path().c_str(), 0555);
    }
    auto key = *read_public_key(keys.public_key_base64());
    auto done =
        install_package(offer(keys.sign(dir / "package", "version:9.9.9")), key, where, [](const UpdateProgress&) {});
    ::chmod(target.parent_path().c_str(), 0755);
    ASSERT_FALSE(done);
    // The error carries the system's text, ending in the (os error N) form.
    EXPECT_NE(done.error().find("(os error "), std::string::npos) << done.error();
    EXPECT_EQ(read_file(target), original);
    EXPECT_EQ(siblings(), 1u);
}

}  // namespace
}  // namespace venno
