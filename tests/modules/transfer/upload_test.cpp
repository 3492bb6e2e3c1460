// Uploads from a phone that take their time, are cut short, or come from a
// run that was killed: what the folder holds meanwhile and afterwards, and
// what the panel hears while the bytes arrive.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>

#include <memory>
#include <set>

#include "modules/transfer/upload.h"
#include "transfer_fixture.h"

namespace venno::testing {
namespace {

// One upload sent by hand over its own connection, so the test decides when
// each piece of the body leaves.
class ManualUpload {
public:
    ManualUpload(int port, const std::string& path, std::size_t length) : fd_(raw_connect(port)) {
        send("POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + std::to_string(length) +
             "\r\n\r\n");
    }
    ~ManualUpload() { cut(); }
    ManualUpload(const ManualUpload&) = delete;
    ManualUpload& operator=(const ManualUpload&) = delete;

    bool connected() const { return fd_ >= 0; }

    void send(const std::string& bytes) {
        if (fd_ >= 0) (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    // Sends pieces of the body until the server reports progress, waiting on
    // the events between two pieces (which also lets time pass); stops
    // before `most` bytes. The progress, if any came.
    std::optional<json> send_until_progress(const EventRecorder& events, std::size_t piece, std::size_t most) {
        while (sent_ + piece <= most) {
            send(std::string(piece, 'v'));
            sent_ += piece;
            if (auto p = events.wait_for("transfer://progress", std::chrono::milliseconds(200))) return p;
        }
        return std::nullopt;
    }

    // The rest of the body, then the whole answer.
    std::string finish(std::size_t length) {
        send(std::string(length - sent_, 'v'));
        sent_ = length;
        std::string answer;
        char buffer[4096];
        for (ssize_t n; fd_ >= 0 && (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(n));
        return answer;
    }

    // The phone goes away mid-body.
    void cut() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::size_t sent() const { return sent_; }

private:
    int fd_;
    std::size_t sent_ = 0;
};

std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

class UploadTest : public TransferTest {
protected:
    static constexpr std::size_t kLongUpload = 4 * 1024 * 1024;

    // A session, and a 4 MiB upload to it whose first MiB has arrived (none
    // when it could not get that far).
    std::unique_ptr<ManualUpload> first_mib_of(const std::string& name) {
        start();
        EventRecorder events;
        auto phone = std::make_unique<ManualUpload>(port_, route("/upload?name=" + name), kLongUpload);
        if (!phone->connected() || !phone->send_until_progress(events, 16 * 1024, 1024 * 1024)) return nullptr;
        phone->send(std::string(1024 * 1024 - phone->sent(), 'v'));
        return phone;
    }
};

TEST_F(UploadTest, ProgressComesWhileTheBytesArriveEvenBelowTheBufferSize) {
    start();
    EventRecorder events;
    constexpr std::size_t kLength = 100'000;  // well below the 256 KiB buffer
    ManualUpload phone(port_, route("/upload?name=lento.bin"), kLength);
    ASSERT_TRUE(phone.connected());
    auto progress = phone.send_until_progress(events, 1000, kLength - 1000);
    ASSERT_TRUE(progress) << "no progress while " << phone.sent() << " of " << kLength << " bytes arrived";
    EXPECT_EQ((*progress)["dir"], "in");
    EXPECT_EQ((*progress)["name"], "lento.bin");
    EXPECT_EQ((*progress)["total"], kLength);
    EXPECT_GT((*progress)["bytes"].get<std::uint64_t>(), 0u);
    EXPECT_LT((*progress)["bytes"].get<std::uint64_t>(), kLength);

    EXPECT_TRUE(phone.finish(kLength).starts_with("HTTP/1.1 200"));
    auto all = events.payloads("transfer://progress");
    EXPECT_EQ(all.back(), json({{"bytes", kLength}, {"dir", "in"}, {"name", "lento.bin"}, {"total", kLength}}));
}

TEST_F(UploadTest, AnUnfinishedUploadNeverHoldsItsNameAndACutOneLeavesNothing) {
    auto phone = first_mib_of("vacaciones.mp4");
    ASSERT_TRUE(phone);

    // Mid-body: only a hidden partial file, never the phone's name.
    auto during = names_in(save_dir());
    EXPECT_FALSE(during.contains("vacaciones.mp4"));
    ASSERT_EQ(during.size(), 1u);
    const std::string part = *during.begin();
    EXPECT_TRUE(is_upload_part_name(part)) << part;

    // The phone goes away: the partial file is deleted.
    int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, save_dir().c_str(), IN_DELETE), 0);
    phone->cut();
    bool deleted = false;
    while (!deleted) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 60'000) <= 0) break;
        alignas(inotify_event) char buffer[4096];
        ssize_t n = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            auto* event = reinterpret_cast<inotify_event*>(buffer + at);
            if (event->len > 0 && part == event->name) deleted = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(names_in(save_dir()).empty());
    EXPECT_TRUE(json::parse(service_->snapshot().dump())["received"].empty());
}

TEST_F(UploadTest, ASessionStartRemovesWhatAKilledUploadLeftAndNothingElse) {
    std::filesystem::create_directories(save_dir());
    const std::string leftover = ".venno-upload-0123456789abcdef0123456789abcdef.part";
    // Look-alikes that are not ours, or not files.
    const std::string kept[] = {
        "vacaciones.mp4",
        ".venno-upload-0123456789ABCDEF0123456789ABCDEF.part",
        ".venno-upload-0123456789abcdef.part",
        ".venno-0123456789abcdef0123456789abcdef.part",
        ".venno-upload-0123456789abcdef0123456789abcdef.part.txt",
        "x.venno-upload-0123456789abcdef0123456789abcdef.part",
    };
    write_file(save_dir() / leftover, std::string(1024 * 1024, 'v'));
    for (const auto& name : kept) write_file(save_dir() / name, "mine");
    const std::string folder_like = ".venno-upload-fedcba9876543210fedcba9876543210.part";
    std::filesystem::create_directory(save_dir() / folder_like);
    const std::string link_like = ".venno-upload-00000000000000000000000000000000.part";
    auto victim = shared("victim.txt", "keep");
    std::filesystem::create_symlink(victim, save_dir() / link_like);

    start();
    auto left = names_in(save_dir());
    EXPECT_FALSE(left.contains(leftover));
    for (const auto& name : kept) EXPECT_EQ(read_file(save_dir() / name), "mine") << name;
    EXPECT_TRUE(left.contains(folder_like));
    EXPECT_TRUE(left.contains(link_like));
    EXPECT_EQ(read_file(victim), "keep");
}

TEST_F(UploadTest, AnUploadStillArrivingIsNoLeftover) {
    start();
    EventRecorder events;
    constexpr std::size_t kLength = 300'000;
    ManualUpload phone(port_, route("/upload?name=vivo.bin"), kLength);
    ASSERT_TRUE(phone.connected());
    ASSERT_TRUE(phone.send_until_progress(events, 4096, kLength - 4096));
    remove_abandoned_uploads(service_->upload_parts(), save_dir());
    EXPECT_TRUE(phone.finish(kLength).starts_with("HTTP/1.1 200"));
    EXPECT_EQ(read_file(save_dir() / "vivo.bin"), std::string(kLength, 'v'));
    EXPECT_EQ(names_in(save_dir()), std::set<std::string>{"vivo.bin"});
}

// The program quitting while a phone is still sending, or has gone silent
// mid-body: the service cuts the upload instead of waiting for the phone,
// its threads join, and neither the partial file nor the port stays.
TEST_F(UploadTest, TheServiceGoingAwayCutsAnUploadStillArriving) {
    auto phone = first_mib_of("lento.bin");
    ASSERT_TRUE(phone);
    ASSERT_EQ(names_in(save_dir()).size(), 1u);
    service_.reset();
    EXPECT_TRUE(names_in(save_dir()).empty());
    EXPECT_TRUE(phone->finish(kLongUpload).empty()) << "the cut upload was answered";
    int fd = raw_connect(port_);
    EXPECT_LT(fd, 0) << "the port still listens";
    if (fd >= 0) ::close(fd);
}

TEST_F(UploadTest, NamesReadAsTheyShow) {
    start();
    EventRecorder events;
    // U+202E turns what follows around on screen: "evil-exe.txt".
    auto answer = http_post(port_, route("/upload?name=evil-%E2%80%AEtxt.exe"), "MZ");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(names_in(save_dir()), std::set<std::string>{"evil-txt.exe"});
    auto received = json::parse(service_->snapshot().dump())["received"];
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["name"], "evil-txt.exe");
    auto progress = events.payloads("transfer://progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back()["name"], "evil-txt.exe");
}

std::filesystem::path no_downloads() { return {}; }
std::filesystem::path relative_downloads() { return "Descargas"; }

TEST_F(UploadTest, WithoutADownloadsFolderUploadsAreRefused) {
    // Run from a folder of its own: a refused upload must not land here.
    const auto before = std::filesystem::current_path();
    const auto here = scratch_ / "cwd";
    std::filesystem::create_directories(here);
    std::filesystem::current_path(here);
    for (auto probe : {no_downloads, relative_downloads}) {
        use({.downloads = probe});
        start();
        auto answer = http_post(port_, route("/upload?name=x.txt"), "data");
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(answer.body, R"({"error":"No se encuentra la carpeta de Descargas"})");
        EXPECT_TRUE(json::parse(service_->snapshot().dump())["received"].empty());
    }
    std::filesystem::current_path(before);
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(here, ec)) << names_in(here).size() << " entries written";
}

}  // namespace
}  // namespace venno::testing
