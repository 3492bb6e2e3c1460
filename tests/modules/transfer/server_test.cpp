// The transfer server against real clients on 127.0.0.1: hostile paths and
// names, size limits, downloads, uploads and many devices at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "kernel/fd.h"
#include "modules/transfer/server.h"
#include "modules/transfer/upload.h"
#include "support/slow_clients.h"
#include "transfer_fixture.h"

namespace venno::testing {
namespace {

using ServerTest = TransferTest;

// Sockets a process still holds on this local port (listening or
// connected); ones the program has let go and only the system still winds
// down belong to no process (inode 0).
int held_sockets(int port) {
    int count = 0;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const auto colon = local.find(':');
        if (colon == std::string::npos || std::stoi(local.substr(colon + 1), nullptr, 16) != port) continue;
        count += inode != "0" ? 1 : 0;
    }
    return count;
}

int partial_uploads(const std::filesystem::path& folder) {
    int count = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        count += is_upload_part_name(it->path().filename().string()) ? 1 : 0;
    return count;
}

// Uploads whose whole head arrives, and then a byte of the body a second.
SlowAttack trickling_uploads(const std::string& path, int connections) {
    SlowAttack attack{"uploads trickling a byte a second",
                      {},
                      connections,
                      "POST " + path + " HTTP/1.1\r\nHost: pc\r\nContent-Length: 1000000\r\n\r\n",
                      "x",
                      std::chrono::seconds(1)};
    for (int i = 1; i <= 4; ++i) attack.sources.push_back("127.0.3." + std::to_string(i));
    return attack;
}

TEST_F(ServerTest, RequestsThatDoNotNameTheSessionAreNotFoundAndLeaveNoTrace) {
    start();
    EventRecorder events;
    std::string other = token_;
    other.back() = other.back() == 'a' ? 'b' : 'a';
    const std::string cases[] = {
        "/t/" + other,                 // last character changed
        "/T/" + token_,                // "t" is exact
        "/t/" + token_.substr(0, 31),  // short
        "/t/" + token_ + "0",          // long
        "/%74/" + token_,              // nothing is decoded
        "/t/" + token_ + "/nope",      // unknown route
        "/t/" + token_ + "/f/-1",
        "/t/" + token_ + "/f/x",
        "/t/" + token_ + "/f/99999999999999999999",
        "/t/" + token_ + "/f/0",  // no file shared
    };
    for (std::size_t i = 0; i < 5; ++i) {
        auto answer = http_get(port_, cases[i]);
        EXPECT_EQ(answer.status, 404) << cases[i];
        EXPECT_EQ(answer.body, "No encontrado") << cases[i];
    }
    EXPECT_TRUE(events.events().empty());
    EXPECT_TRUE(json::parse(service_->snapshot().dump())["clients"].empty());
    for (std::size_t i = 5; i < std::size(cases); ++i) EXPECT_EQ(http_get(port_, cases[i]).status, 404) << cases[i];
    for (const char* method : {"HEAD", "PUT", "DELETE", "OPTIONS"})
        EXPECT_EQ(http(port_, HttpRequest{method, route(), std::nullopt}).status, 404) << method;
}

TEST_F(ServerTest, PageStateAndDownloadsAnswerTheSession) {
    const std::string bytes(300'000, 'z');
    auto file = shared("foto ñ.jpg", bytes);
    start({{"paths", {file.string()}}, {"texts", {"hola"}}});
    for (std::string path : {route(), route("/"), "//" + route().substr(1)}) {
        auto page = http_get(port_, path);
        EXPECT_EQ(page.status, 200) << path;
        EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
        EXPECT_NE(page.body.find("Venno Transfer"), std::string::npos);
    }
    auto state = http_get(port_, route("/state"));
    ASSERT_EQ(state.status, 200);
    auto value = json::parse(state.body);
    EXPECT_EQ(value["files"], json::parse(R"([{"downloads":0,"name":"foto ñ.jpg","size":300000}])"));
    EXPECT_EQ(value["texts"], json::array({"hola"}));
    EXPECT_EQ(value["maxMb"], 2048);

    EventRecorder events;
    for (std::string index : {"0", "+0"}) {
        auto got = http_get(port_, route("/f/" + index));
        EXPECT_EQ(got.status, 200);
        EXPECT_EQ(got.body, bytes);
        EXPECT_EQ(got.headers["content-disposition"], "attachment; filename*=UTF-8''foto%20%C3%B1.jpg");
    }
    ASSERT_TRUE(events.wait_for("transfer://state", std::chrono::seconds(30), 1));
    EXPECT_EQ(json::parse(service_->snapshot().dump())["files"][0]["downloads"], 2);
    auto progress = events.payloads("transfer://progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), json::parse(R"({"bytes":300000,"dir":"out","name":"foto ñ.jpg","total":300000})"));
}

TEST_F(ServerTest, OnlyRegularFilesAreSharedAndAGoneFileIsGone) {
    auto fifo = scratch_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto file = shared("a.txt", "abc");
    start({{"paths", {fifo.string(), "/dev/zero", scratch_.path().string(), file.string()}}});
    auto files = json::parse(service_->snapshot().dump())["files"];
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["name"], "a.txt");

    // Replaced by a FIFO after it was shared: the request does not block.
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    auto got = http_get(port_, route("/f/0"));
    EXPECT_EQ(got.status, 410);
    EXPECT_EQ(got.body, "No disponible");
    EXPECT_EQ(json::parse(service_->snapshot().dump())["files"][0]["downloads"], 1);
}

TEST_F(ServerTest, AFileThatShrankEndsTheConnectionInsteadOfLying) {
    auto file = shared("big.bin", std::string(1'000'000, 'q'));
    start({{"paths", {file.string()}}});
    ::truncate(file.c_str(), 10);
    auto got = http_get(port_, route("/f/0"));
    EXPECT_EQ(got.status, 0);  // curl sees the announced length cut short
}

TEST_F(ServerTest, UploadedNamesStayInsideTheFolderAndNeverOverwrite) {
    start();
    struct Case {
        std::string query;
        std::string saved;
    };
    const Case cases[] = {
        // 86 three-byte characters: more than a file name's 255 bytes.
        {"name=" +
             [] {
                 std::string s;
                 for (int i = 0; i < 86; ++i) s += "%E6%96%87";
                 return s;
             }() +
             ".txt",
         [] {
             std::string s;
             for (int i = 0; i < 80; ++i) s += "文";
             return s;
         }()},
        {"name=..%2F..%2Fetc%2Fpasswd", "_.._etc_passwd"},
        {"name=%00", "_"},
        {"name=a%2Fb", "a_b"},
        {"name=...", "archivo"},
        {"", "archivo (1)"},
        {"x=1&name=foto+1.jpg", "foto 1.jpg"},
        {"name=foto%201.jpg", "foto 1 (1).jpg"},
    };
    for (const auto& c : cases) {
        auto answer = http_post(port_, route("/upload?" + c.query), "data");
        EXPECT_EQ(answer.status, 200) << c.query;
        EXPECT_EQ(read_file(save_dir() / c.saved), "data") << c.query;
    }
    std::size_t count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(save_dir())) ++count;
    EXPECT_EQ(count, std::size(cases));
    auto received = json::parse(service_->snapshot().dump())["received"];
    ASSERT_EQ(received.size(), std::size(cases));
    EXPECT_EQ(received[0]["name"], "foto 1 (1).jpg");
    EXPECT_EQ(received[0]["path"], (save_dir() / "foto 1 (1).jpg").string());
    EXPECT_EQ(received[0]["size"], 4);
}

// The page sends raw bodies. A form body (a shortcut app's "form" upload)
// cannot be read as it came: it is refused before any file is made.
TEST_F(ServerTest, FormBodiesAreRefusedAndLeaveNoFile) {
    start();
    const std::string body =
        "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\ndata\r\n--B--\r\n";
    for (const std::string path : {"/upload?name=a.txt", "/text"}) {
        const auto answer = raw_exchange(port_, "POST " + route(path) +
                                                    " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                                    "Content-Type: multipart/form-data; boundary=B\r\n"
                                                    "Content-Length: " +
                                                    std::to_string(body.size()) + "\r\n\r\n" + body);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 415")) << path << ": " << answer.substr(0, 40);
    }
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(save_dir(), ec) || !std::filesystem::exists(save_dir()));
    EXPECT_TRUE(json::parse(service_->snapshot().dump())["received"].empty());
}

TEST_F(ServerTest, ALinkAtANameIsTakenNotFollowed) {
    start();
    std::filesystem::create_directories(save_dir());
    auto victim = shared("victim", "keep");
    std::filesystem::create_symlink(victim, save_dir() / "x.txt");
    ASSERT_EQ(http_post(port_, route("/upload?name=x.txt"), "new").status, 200);
    EXPECT_EQ(read_file(victim), "keep");
    EXPECT_EQ(read_file(save_dir() / "x (1).txt"), "new");
}

TEST_F(ServerTest, EveryNameTakenIsRefusedWithoutOverwriting) {
    start();
    std::filesystem::create_directories(save_dir());
    write_file(save_dir() / "n.txt", "old");
    for (int i = 1; i <= 999; ++i) write_file(save_dir() / ("n (" + std::to_string(i) + ").txt"), "old");
    auto answer = http_post(port_, route("/upload?name=n.txt"), "new");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(json::parse(answer.body), json({{"error", "No hay un nombre libre para el archivo"}}));
    EXPECT_EQ(read_file(save_dir() / "n (999).txt"), "old");
}

TEST_F(ServerTest, TheSizeLimitHoldsForAnnouncedAndStreamedBodies) {
    start({{"maxMb", 1}});
    const std::string exact(1'048'576, 'a');
    const std::string over(1'048'577, 'b');
    EXPECT_EQ(http_post(port_, route("/upload?name=exact.bin"), exact).status, 200);
    EXPECT_EQ(std::filesystem::file_size(save_dir() / "exact.bin"), exact.size());

    // Announced too large: answered from the head alone, the body unread.
    auto refused = raw_exchange(
        port_, "POST " + route("/upload?name=over.bin") + " HTTP/1.1\r\nHost: x\r\nContent-Length: 1048577\r\n\r\n");
    EXPECT_TRUE(refused.starts_with("HTTP/1.1 413")) << refused;
    EXPECT_NE(refused.find(R"x({"error":"Archivo demasiado grande (máx. 1 MB)"})x"), std::string::npos);

    auto streamed = http(port_, HttpRequest{"POST", route("/upload?name=chunked.bin"), over, true});
    EXPECT_EQ(streamed.status, 500);
    EXPECT_EQ(json::parse(streamed.body), json({{"error", "límite superado"}}));
    EXPECT_FALSE(std::filesystem::exists(save_dir() / "over.bin"));
    EXPECT_FALSE(std::filesystem::exists(save_dir() / "chunked.bin"));
}

// A browser sends a file whole before it reads any answer (it does not ask
// "Expect: 100-continue" first). Refused for its size before its body is
// read, such an upload must still be let through to its last byte and then
// find the refusal, not a connection reset while it was sending.
TEST_F(ServerTest, ARefusalForSizeLetsTheUnreadBodyThrough) {
    start({{"maxMb", 1}});
    constexpr std::size_t kBody = std::size_t{64} << 20;  // far more than the sockets' buffers hold
    const int fd = raw_connect(port_);
    ASSERT_GE(fd, 0);
    Fd phone(fd);
    timeval bound{120, 0};  // a server that neither reads nor closes fails the test
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    const std::string head = "POST " + route("/upload?name=grande.bin") +
                             " HTTP/1.1\r\nHost: pc\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
    const std::string chunk(std::size_t{1} << 20, 'b');
    std::size_t sent = 0;
    for (std::string_view rest = head; !rest.empty();) {
        const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        ASSERT_GT(n, 0) << std::strerror(errno);
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    while (sent < kBody) {
        const ssize_t n = ::send(fd, chunk.data(), std::min(chunk.size(), kBody - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(sent, kBody) << "the body stopped going out: " << std::strerror(errno);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413 ")) << answer.substr(0, 40);
    EXPECT_NE(answer.find(R"x({"error":"Archivo demasiado grande (máx. 1 MB)"})x"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(save_dir() / "grande.bin"));
}

TEST_F(ServerTest, TextsAreTrimmedCutAndSortedIntoLinks) {
    start();
    EventRecorder events;
    EXPECT_EQ(json::parse(http_post(port_, route("/text"), "  https://example.org/x \n").body), json({{"ok", true}}));
    http_post(port_, route("/text"), "HTTPS://example.org");
    http_post(port_, route("/text"), "   ");
    http_post(port_, route("/text"), std::string(200'000, 'w'));
    auto received = json::parse(service_->snapshot().dump())["received"];
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0]["text"].get<std::string>().size(), 100'000u);
    EXPECT_EQ(received[1]["kind"], "text");
    EXPECT_EQ(received[2]["kind"], "link");
    EXPECT_EQ(received[2]["text"], "https://example.org/x");
    EXPECT_EQ(events.payloads("transfer://received").size(), 3u);
}

TEST_F(ServerTest, WithoutASessionEveryRequestGetsABare500) {
    start();
    const int port = port_;
    const std::string page = route();
    service_->stop();
    // The old server may still be closing: it answers, or the port is shut.
    auto answer = http_get(port, page);
    if (answer.status != 0) {
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(answer.body, "");
    }
    // A new session serves its own token only.
    start();
    EXPECT_EQ(http_get(port_, page).status, 404);
    EXPECT_EQ(http_get(port_, route("/state")).status, 200);
}

TEST_F(ServerTest, AFirstRequestFromADeviceAnnouncesIt) {
    start();
    EventRecorder events;
    http_get(port_, route("/state"));
    http_get(port_, route("/state"));
    ASSERT_EQ(events.payloads("transfer://client").size(), 1u);
    EXPECT_EQ(events.payloads("transfer://client")[0], json({{"device", "iPhone"}, {"ip", "127.0.0.1"}}));
    auto names = events.events();
    EXPECT_EQ(names[0].name, "transfer://client");
    EXPECT_EQ(names[1].name, "transfer://state");
    auto clients = json::parse(service_->snapshot().dump())["clients"];
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0]["device"], "iPhone");
}

TEST(TransferDevices, UserAgentsAreNamedInOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", "iPhone"},
        {"Mozilla/5.0 (iPad; CPU OS 16_0 like Mac OS X)", "iPad"},
        {"Mozilla/5.0 (Linux; Android 14)", "Android"},
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "Mac"},
        {"Mozilla/5.0 (Windows NT 10.0; Win64)", "PC Windows"},
        {"curl/7.88", "Dispositivo"},
    };
    for (auto [agent, device] : cases) EXPECT_EQ(device_from_user_agent(agent), device) << agent;
}

TEST_F(ServerTest, ADownloadHeldAcrossARestartCountsNowhere) {
    auto file = shared("a.txt", "abc");
    // The first download waits in the server until it is released.
    auto reached = std::make_shared<std::promise<void>>();
    auto release = std::make_shared<std::promise<void>>();
    auto released = release->get_future().share();
    auto once = std::make_shared<std::atomic<bool>>(false);
    use({.on_request = [=](std::string_view r) {
        if (r == "f" && !once->exchange(true)) {
            reached->set_value();
            released.wait();
        }
    }});
    start({{"paths", {file.string()}}});
    const int port = port_;
    const std::string old = route("/f/0");
    auto held = std::async(std::launch::async, [&] { return http_get(port, old); });
    if (reached->get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        release->set_value();
        FAIL() << "the download never reached the server";
    }
    start({{"paths", {file.string()}}});
    release->set_value();
    EXPECT_EQ(held.get().status, 404);
    EXPECT_EQ(json::parse(service_->snapshot().dump())["files"][0]["downloads"], 0);
}

TEST_F(ServerTest, AHundredDevicesAtOnceAreAllAnswered) {
    const std::string bytes(200'000, 'd');
    auto file = shared("d.bin", bytes);
    start({{"paths", {file.string()}}});
    std::vector<std::future<HttpAnswer>> answers;
    for (int i = 0; i < 100; ++i) {
        answers.push_back(std::async(std::launch::async, [&, i] {
            HttpRequest request{"GET", route("/state"), std::nullopt};
            request.source = "127.0.2." + std::to_string(i + 1);  // each device its own address
            if (i % 3 == 1) request.path = route("/f/0");
            if (i % 3 == 2) {
                request.method = "POST";
                request.path = route("/upload?name=same.bin");
                request.body = bytes;
            }
            return http(port_, request);
        }));
    }
    for (int i = 0; i < 100; ++i) {
        auto answer = answers[static_cast<std::size_t>(i)].get();
        EXPECT_EQ(answer.status, 200) << i;
        if (i % 3 == 1) {
            EXPECT_EQ(answer.body, bytes);
        }
    }
    std::size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(save_dir())) {
        ++files;
        EXPECT_EQ(read_file(entry.path()), bytes) << entry.path();
    }
    EXPECT_EQ(files, 33u);
}

TEST_F(ServerTest, StalledAndIdleConnectionsNeverHoldThePoll) {
    start();
    // Three devices that send half a head and stop.
    std::vector<int> stalled;
    for (int i = 0; i < 3; ++i) {
        int fd = raw_connect(port_);
        ASSERT_GE(fd, 0);
        std::string half = "GET " + route("/state") + " HTTP/1.1\r\nHost:";
        ::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
        stalled.push_back(fd);
    }
    EXPECT_EQ(http_get(port_, route("/state")).status, 200);
    // Four hundred that connect and say nothing: beyond the connections one
    // address may hold they are closed at once, and the program stays up.
    std::vector<int> idle;
    for (int i = 0; i < 400; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        idle.push_back(fd);
    }
    EXPECT_TRUE(json::parse(service_->snapshot().dump())["active"]);
    for (int fd : idle) ::close(fd);
    for (int fd : stalled) ::close(fd);
    EXPECT_EQ(http_get(port_, route("/state")).status, 200);
}

// Devices that trickle a head, or never end one, hold no worker: the
// phone's own requests are answered while the attack goes on (which, left
// to hold the workers, outlasts the bound given to the phone).
TEST_F(ServerTest, SlowClientsNeverKeepThePhoneWaiting) {
    start();
    const SlowAttack attacks[] = {
        {"200 connections from one address, a header line every 3 s",
         {"127.0.0.2"},
         200,
         "GET " + route("/state") + " HTTP/1.1\r\n",
         "X-Slow: 1\r\n",
         std::chrono::seconds(3)},
        {"150 heads that never end, from ten addresses",
         {},
         150,
         "GET " + route("/state") + " HTTP/1.1\r\n",
         "X-Pad: " + std::string(100, 'p') + "\r\n",
         std::chrono::seconds(1)},
    };
    const std::string phone = "GET " + route("/state") + " HTTP/1.1\r\nHost: pc\r\nConnection: close\r\n\r\n";
    for (auto attack : attacks) {
        if (attack.sources.empty())
            for (int i = 1; i <= 10; ++i) attack.sources.push_back("127.0.1." + std::to_string(i));
        SlowClients attackers(port_, attack);
        int answered = 0;
        for (const auto& answer : bounded_exchanges(port_, phone, 6, std::chrono::seconds(30)))
            answered += answer.starts_with("HTTP/1.1 200 ") ? 1 : 0;
        EXPECT_EQ(answered, 6) << attack.name;
    }
}

// Forty devices (more than the workers) that send an upload's head and then
// trickle its body fall behind the minimum pace and are cut, so a phone's
// page and upload still go through while they keep coming back.
TEST_F(ServerTest, TricklingUploadsNeverLockThePhoneOut) {
    use({.pace = {std::chrono::seconds(1), 1024}});
    start();
    SlowClients attackers(port_, trickling_uploads(route("/upload?name=lento.bin"), 40));
    const auto page = bounded_exchange(port_, "GET " + route() + " HTTP/1.1\r\nHost: pc\r\nConnection: close\r\n\r\n",
                                       std::chrono::seconds(60));
    EXPECT_TRUE(page.starts_with("HTTP/1.1 200 ")) << page.substr(0, 40);
    const auto upload =
        bounded_exchange(port_,
                         "POST " + route("/upload?name=foto.jpg") +
                             " HTTP/1.1\r\nHost: pc\r\nConnection: close\r\nContent-Length: 4\r\n\r\nfoto",
                         std::chrono::seconds(60));
    EXPECT_TRUE(upload.starts_with("HTTP/1.1 200 ")) << upload.substr(0, 40);
    EXPECT_EQ(read_file(save_dir() / "foto.jpg"), "foto");
}

// The pace holds a client to account only for the time the server waits on
// it: a download that the server itself is slow to begin (every core busy, a
// slow disk) is not cut for it.
TEST_F(ServerTest, AServerSlowOfItsOwnCutsNoDownload) {
    const std::string bytes(200'000, 'd');
    auto file = shared("d.bin", bytes);
    use({.on_request =
             [](std::string_view r) {
                 if (r == "f") std::this_thread::sleep_for(std::chrono::seconds(3));
             },
         .pace = {std::chrono::seconds(1), 1024}});
    start({{"paths", {file.string()}}});
    const auto answer = http_get(port_, route("/f/0"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.size(), bytes.size());
}

// Ending a session ends every connection it had, also uploads that would
// otherwise go on for ever (no pace here): their threads, sockets and
// partial files all go while the devices keep sending.
TEST_F(ServerTest, EndingASessionEndsEveryConnectionItHad) {
    use({.pace = {}});
    start();
    SlowClients attackers(port_, trickling_uploads(route("/upload?name=lento.bin"), 40));
    ASSERT_TRUE(eventually([&] { return partial_uploads(save_dir()) == static_cast<int>(kTransferWorkers); }))
        << partial_uploads(save_dir()) << " uploads under way";
    ASSERT_GT(transfer_threads(), static_cast<int>(kTransferWorkers));
    service_->stop();
    EXPECT_TRUE(eventually([] { return transfer_threads() == 0; })) << transfer_threads() << " threads left";
    EXPECT_TRUE(eventually([&] { return held_sockets(port_) == 0; })) << held_sockets(port_) << " sockets left";
    EXPECT_EQ(partial_uploads(save_dir()), 0);
}

// A session can end before its server's loop has started (a start right
// after a start): the port must be free again, whether the loop then runs
// and sees the stop or the server is dropped without running at all.
TEST(TransferBind, AServerThatNeverListenedLetsItsPortGo) {
    auto can_bind = [](int port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    };
    TransferService service({});
    for (bool run_loop : {true, false}) {
        auto server = transfer_bind(service, "127.0.0.1", kTransferFirstPort, kTransferLastPort);
        ASSERT_TRUE(server) << server.error();
        const int port = transfer_server_port(**server);
        EXPECT_FALSE(can_bind(port));
        std::stop_source stop;
        stop.request_stop();
        if (run_loop)
            transfer_serve(**server, stop.get_token());
        else
            server->reset();
        EXPECT_TRUE(can_bind(port)) << (run_loop ? "stopped before the loop" : "dropped unserved");
    }
}

// Only what is answered in full at once is answered by the server's own
// loop; a body to read or a file to stream goes to a worker, and so does a
// request line the library might read otherwise.
TEST(TransferTargets, OnlyThePageAndTheStateAreAnsweredAtTheDoor) {
    const struct {
        std::string line;
        bool at_once;
    } cases[] = {
        {"GET /t/abc/state HTTP/1.1", true},
        {"GET /t/abc HTTP/1.1", true},
        {"GET /t/abc/ HTTP/1.1", true},
        {"GET /favicon.ico HTTP/1.1", true},
        {"GET /t/abc/state?x=1 HTTP/1.0", true},
        {"GET /t/abc/f/0 HTTP/1.1", false},
        {"GET //t/abc/f/0 HTTP/1.1", false},
        {"GET /t/abc/upload HTTP/1.1", false},
        {"POST /t/abc/state HTTP/1.1", false},
        {"POST /t/abc/upload?name=a HTTP/1.1", false},
        {"HEAD /t/abc/state HTTP/1.1", false},
        {"get /t/abc/state HTTP/1.1", false},
        {"GET  /t/abc/f/0 HTTP/1.1", false},
        {"GET /t/abc/state  HTTP/1.1", false},
        {"GET \t/t/abc/f/0 HTTP/1.1", false},
        {"GET /t/abc/state", false},
        {"GET /t/abc/state ", false},
        {"GET", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transfer_answered_at_once(c.line + "\r\nHost: pc\r\n\r\n"), c.at_once) << c.line;
}

TEST(TransferTargets, PathsSplitWithoutDecoding) {
    auto t = split_transfer_target("///t/abc/f/%30?name=x&y");
    ASSERT_EQ(t.segments.size(), 4u);
    EXPECT_EQ(t.segments[3], "%30");
    EXPECT_EQ(t.query, "name=x&y");
    EXPECT_EQ(split_transfer_target("/t/abc/").segments.back(), "");
    EXPECT_EQ(transfer_percent_decode("a%2fb+c%zz%4"), "a/b c%zz%4");
    EXPECT_EQ(transfer_percent_decode("%ff"), "\xEF\xBF\xBD");
    EXPECT_EQ(download_index("+7"), 7u);
    EXPECT_FALSE(download_index("++7"));
    EXPECT_FALSE(download_index(""));
}

}  // namespace
}  // namespace venno::testing
