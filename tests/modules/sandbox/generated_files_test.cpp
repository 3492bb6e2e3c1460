#include "modules/sandbox/generated_files.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "kernel/base64.h"
#include "kernel/paths.h"
#include "kernel/unicode.h"
#include "support/call.h"
#include "support/local_server.h"
#include "support/scratch.h"

namespace venno {
namespace {

using testing::call_command;
using testing::read_file;
using testing::ScratchDir;

namespace fs = std::filesystem;

// A private Downloads folder named the way the desktop names it: in
// user-dirs.dirs under a private XDG_CONFIG_HOME.
class SavedFiles : public ::testing::Test {
protected:
    // The Downloads location is read from user-dirs.dirs, so this file alone decides where saves
    // go. setenv must happen before any command runs.
    void SetUp() override {
        fs::create_directories(dir / "config");
        std::ofstream(dir / "config" / "user-dirs.dirs")
            << "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"" << (dir / "Descargas").string() << "\"\n";
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
    fs::path out() const { return dir / "Descargas" / "Venno AI"; }
    std::set<std::string> names() const {
        std::set<std::string> all;
        for (const auto& e : fs::directory_iterator(out())) all.insert(e.path().filename().string());
        return all;
    }
    // Returns the saved path, or an empty string once the failure has been recorded.
    std::string save(const std::string& name, const std::string& text) {
        auto answer = call_command("save_generated", {{"name", name}, {"text", text}, {"base64", nullptr}});
        EXPECT_TRUE(answer.ok) << answer.error;
        return answer.ok ? answer.value.get<std::string>() : "";
    }
    ScratchDir dir;
};

TEST(SafeFileName, CleansLikeTheSavedNamesRule) {
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"C:\\Users\\ana\\informe.txt", "C__Users_ana_informe.txt"},
        {"a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
        {"tab\there\x7f", "tab_here_"},
        {"c1\xC2\x85x", "c1_x"},
        {"  . . ..  ", " . "},  // dots trimmed once each side, after the blanks
        {" ... ", "archivo"},
        {"", "archivo"},
        {"..informe.pdf..", "informe.pdf"},
        {"ñandú 日本.txt", "ñandú 日本.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.in), c.out) << c.in;
    // 196 x's plus .txt are cut to 120 characters, which drops the extension as well.
    std::string long_name = std::string(196, 'x') + ".txt";
    EXPECT_EQ(safe_file_name(long_name), std::string(120, 'x'));
    std::string wide;
    // 130 two-byte characters: the cut counts characters and keeps 120 of them, 240 bytes.
    for (int i = 0; i < 130; ++i) wide += "é";
    EXPECT_EQ(utf8_length(safe_file_name(wide)), 120u);
    // Three bytes a character: the file system's byte limit comes first.
    std::string kanji;
    for (int i = 0; i < 100; ++i) kanji += "日";
    // 100 kanji plus .txt make 304 bytes. The 240-byte cut keeps exactly 80 kanji, so the
    // 120-character cut never applies.
    EXPECT_EQ(safe_file_name(kanji + ".txt"), kanji.substr(0, 240));

    // " (n)" goes before the last dot. When that dot is the first character, the number lands in
    // front of it.
    EXPECT_EQ(numbered_name("report.txt", 2), "report (2).txt");
    EXPECT_EQ(numbered_name("a.tar.gz", 3), "a.tar (3).gz");
    EXPECT_EQ(numbered_name("notas", 4), "notas (4)");
    EXPECT_EQ(numbered_name(".bashrc", 2), " (2).bashrc");
}

TEST_F(SavedFiles, SameNamesGetNumbersAndNeverOverwrite) {
    // The backslashes and the colon become underscores. Each repeat of the name takes the next
    // number, and the earlier files keep their content.
    EXPECT_EQ(save("C:\\docs\\nota.txt", "uno"), (out() / "C__docs_nota.txt").string());
    EXPECT_EQ(save("C:\\docs\\nota.txt", "dos"), (out() / "C__docs_nota (2).txt").string());
    EXPECT_EQ(save("C:\\docs\\nota.txt", "tres"), (out() / "C__docs_nota (3).txt").string());
    EXPECT_EQ(read_file(out() / "C__docs_nota (2).txt"), "dos");

    // Sixteen saves of one name at once: sixteen files, none lost.
    std::vector<std::future<testing::Answer>> saves;
    // start_command returns futures, so all 16 saves race for carrera.txt. Sixteen distinct paths
    // and contents show that no two writes shared a name.
    for (int i = 0; i < 16; ++i)
        saves.push_back(testing::start_command(
            "save_generated", {{"name", "carrera.txt"}, {"text", "n" + std::to_string(i)}, {"base64", nullptr}}));
    std::set<std::string> paths, contents;
    for (auto& s : saves) {
        auto answer = s.get();
        ASSERT_TRUE(answer.ok) << answer.error;
        paths.insert(answer.value.get<std::string>());
        contents.insert(read_file(answer.value.get<std::string>()));
    }
    EXPECT_EQ(paths.size(), 16u);
    EXPECT_EQ(contents.size(), 16u);
    // Any file starting with .venno- that is still in the folder counts as a temporary file left
    // behind.
    for (const auto& name : names()) EXPECT_FALSE(name.starts_with(".venno-")) << "temporary file left: " << name;
}

TEST_F(SavedFiles, EveryNameTakenIsRefused) {
    fs::create_directories(out());
    std::ofstream(out() / "lleno.txt") << "0";
    // lleno.txt and numbers 2 to 997 exist, so 998 is the last number handed out and the next save
    // is refused.
    for (int n = 2; n <= 997; ++n) std::ofstream(out() / ("lleno (" + std::to_string(n) + ").txt")) << n;
    EXPECT_EQ(save("lleno.txt", "casi"), (out() / "lleno (998).txt").string());
    auto answer = call_command("save_generated", {{"name", "lleno.txt"}, {"text", "x"}, {"base64", nullptr}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, kNoFreeName);
    EXPECT_EQ(read_file(out() / "lleno.txt"), "0");
    // 997 files written here plus the one saved make 998, so the refused save wrote nothing.
    EXPECT_EQ(names().size(), 998u) << "nothing left behind";
}

TEST_F(SavedFiles, ContentComesFromTextOrBase64) {
    // Text is used whenever it is present, even when empty, and base64 is then ignored.
    auto saved = call_command("save_generated", {{"name", "vacio.txt"}, {"text", ""}, {"base64", "aG9sYQ=="}});
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(read_file(saved.value.get<std::string>()), "");
    // The data: prefix is removed before decoding.
    saved = call_command("save_generated",
                         {{"name", "img.png"}, {"text", nullptr}, {"base64", "data:image/png;base64,aG9sYQ=="}});
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(read_file(saved.value.get<std::string>()), "hola");
    // A missing text key is treated like null.
    saved = call_command("save_generated", {{"name", "b.bin"}, {"base64", "aG9sYQ=="}});
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(read_file(saved.value.get<std::string>()), "hola");

    auto none = call_command("save_generated", {{"name", "x"}, {"text", nullptr}, {"base64", nullptr}});
    EXPECT_EQ(none.error, "Sin contenido");
    auto bad = call_command("save_generated", {{"name", "x"}, {"text", nullptr}, {"base64", "aG9s!Q=="}});
    EXPECT_EQ(bad.error, "Base64 no válido");

    // Exactly kGeneratedMaxBytes is accepted when sent as base64; one byte more sent as text is
    // refused.
    std::string exact(kGeneratedMaxBytes, 'z');
    auto big = save_generated("grande.bin", std::nullopt, base64_encode(exact));
    ASSERT_TRUE(big) << big.error();
    EXPECT_EQ(fs::file_size(*big), kGeneratedMaxBytes);
    auto over = save_generated("grande.bin", exact + "z", std::nullopt);
    EXPECT_EQ(over.error(), "Archivo demasiado grande (máx. 50 MB)");
}

TEST_F(SavedFiles, WithoutAnyDownloadsFolderNothingIsWritten) {
    ::setenv("XDG_CONFIG_HOME", (dir / "nada").c_str(), 1);
    const char* home = std::getenv("HOME");
    std::string saved_home = home ? home : "";
    ::unsetenv("HOME");
    auto r = save_generated("x.txt", std::string("x"), std::nullopt);
    // HOME is restored before any assertion, because a failing ASSERT returns at once and would
    // otherwise leave it unset.
    if (!saved_home.empty()) ::setenv("HOME", saved_home.c_str(), 1);
    // The account's home may still name one; only a missing one refuses.
    if (account_home().empty()) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "No se encuentra la carpeta de Descargas");
    }
}

json project(std::initializer_list<std::pair<std::string, std::string>> files) {
    json list = json::array();
    for (const auto& [path, content] : files) list.push_back({{"path", path}, {"content", content}});
    return list;
}

// What `unzip -Z` (zipinfo) says of an archive: one line per entry.
std::string zipinfo(const std::string& archive) {
    std::string command = "unzip -Z -l '" + archive + "'";
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    ::pclose(pipe);
    return text;
}

TEST_F(SavedFiles, ProjectsArePackedAsZipArchives) {
    // web.zip.zip keeps a single .zip. Backslashes become separators, and .. and empty segments
    // are dropped. Each segment is cleaned like a file name, so //./.. leaves nothing and is
    // skipped.
    auto answer = call_command("save_project_zip", {{"name", "web.zip.zip"},
                                                    {"files", project({{"../src\\main.c", "int main(){}"},
                                                                       {"//./..", "skipped"},
                                                                       {"a:b/c?.txt", "x"},
                                                                       {"ñ/índice.html", "<p>ñ</p>"}})}});
    ASSERT_TRUE(answer.ok) << answer.error;
    const std::string archive = answer.value.get<std::string>();
    EXPECT_EQ(archive, (out() / "web.zip").string());
    std::string info = zipinfo(archive);
    // The leading blank anchors each name to zipinfo's name column.
    EXPECT_NE(info.find(" src/main.c"), std::string::npos) << info;
    EXPECT_NE(info.find(" a_b/c_.txt"), std::string::npos) << info;
    EXPECT_NE(info.find(" ñ/índice.html"), std::string::npos) << info;
    EXPECT_EQ(info.find("skipped"), std::string::npos) << info;
    EXPECT_NE(info.find("3 files"), std::string::npos) << info;
    EXPECT_NE(info.find("-rw-r--r--"), std::string::npos) << info;
    EXPECT_NE(info.find("80-Jan-01 00:00"), std::string::npos) << info;
    EXPECT_NE(info.find(" def"), std::string::npos) << info;
    std::string extracted = (dir / "x").string();
    ASSERT_EQ(std::system(("unzip -q '" + archive + "' -d '" + extracted + "'").c_str()), 0);
    EXPECT_EQ(read_file(dir / "x" / "src" / "main.c"), "int main(){}");

    // The existing suffix is matched by case: WEB.ZIP still gets .zip added.
    answer = call_command("save_project_zip", {{"name", "WEB.ZIP"}, {"files", project({{"a", "b"}})}});
    EXPECT_EQ(answer.value, (out() / "WEB.ZIP.zip").string());

    // Zero and 501 entries are refused, while 500 is accepted below.
    for (std::size_t count : {std::size_t{0}, std::size_t{501}}) {
        json files = json::array();
        for (std::size_t i = 0; i < count; ++i) files.push_back({{"path", "f" + std::to_string(i)}, {"content", ""}});
        answer = call_command("save_project_zip", {{"name", "p"}, {"files", files}});
        EXPECT_EQ(answer.error, "Número de archivos no válido") << count;
    }
    json five_hundred = json::array();
    for (int i = 0; i < 500; ++i) five_hundred.push_back({{"path", "f" + std::to_string(i)}, {"content", "x"}});
    answer = call_command("save_project_zip", {{"name", "grande"}, {"files", five_hundred}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_NE(zipinfo(answer.value.get<std::string>()).find("500 files"), std::string::npos);

    // Two paths that clean to one name: the writer's own text, no archive.
    auto before = names();
    // a?.txt and a*.txt both clean to a_.txt. The zip writer refuses the second, and no archive is
    // left in the folder.
    answer =
        call_command("save_project_zip", {{"name", "dup"}, {"files", project({{"a?.txt", "1"}, {"a*.txt", "2"}})}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "File already exists");
    EXPECT_EQ(names(), before);

    // Paths with nothing left after cleaning: no empty archive is saved.
    answer = call_command("save_project_zip", {{"name", "vacío"}, {"files", project({{"..", "x"}, {"/", "y"}})}});
    EXPECT_EQ(answer.error, "Número de archivos no válido");
    EXPECT_EQ(names(), before);

    // A missing content field is refused while the args are parsed.
    answer = call_command("save_project_zip", {{"name", "p"}, {"files", json::array({{{"path", "a"}}})}});
    EXPECT_EQ(answer.error, "invalid args `files` for command `save_project_zip`: missing field `content`");
}

// ---- downloads over https ------------------------------------------------------

// A certificate authority made for the run and a server certificate for
// 127.0.0.1 signed by it; the client trusts it through CURL_CA_BUNDLE.
struct TestAuthority {
    ScratchDir dir;
    TestAuthority() {
        const std::string d = dir.path().string();
        std::ofstream(dir / "ext.cnf") << "subjectAltName=IP:127.0.0.1\n";
        std::string script =
            "cd '" + d +
            "' && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
            "-days 2 -subj /CN=venno-test-ca && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout srv.key -out srv.csr "
            "-subj /CN=127.0.0.1 && "
            "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 "
            "-extfile ext.cnf";
        if (std::system(("(" + script + ") >/dev/null 2>&1").c_str()) != 0) std::abort();
    }
};

class Downloads : public SavedFiles {
protected:
    void SetUp() override {
        SavedFiles::SetUp();
        ::setenv("CURL_CA_BUNDLE", (ca.dir / "ca.pem").c_str(), 1);
        // Every GET path goes to route. The returned handle is not needed.
        auto& r = server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { route(req, res); });
        (void)r;
        // A loaded machine may leave the client unread for a while: a write
        // that gives up early would end a stream short, which the client
        // would take for a whole (smaller) file.
        server.set_write_timeout(std::chrono::seconds(120));
        // Binding first gives url() its port. listen runs on its own thread, and the loop waits
        // until the server accepts connections.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
        // The plain-http server answers every path with plano, as a target for the refusals and
        // for the downgrade redirect.
        plain.routes().Get(
            ".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("plano", "text/plain"); });
        plain.start();
    }
    // The server is stopped before the join, because listen_after_bind returns only after stop.
    void TearDown() override {
        server.stop();
        thread.join();
        plain.stop();
        ::unsetenv("CURL_CA_BUNDLE");
        SavedFiles::TearDown();
    }
    void route(const httplib::Request& req, httplib::Response& res) {
        // /carpeta/ has an empty last segment, which tests the fallback name.
        if (req.path == "/informe.pdf" || req.path == "/carpeta/") return res.set_content("PDF", "application/pdf");
        if (req.path == "/a%20b.txt") return res.set_content("ab", "text/plain");
        if (req.path == "/falta") {
            res.status = 404;
            return res.set_content("no", "text/plain");
        }
        if (req.path == "/a-http") return res.set_redirect(plain.url("/x"));
        if (req.path == "/a-https") return res.set_redirect(url("/informe.pdf"));
        if (req.path == "/declarado") {
            // Promises one byte more than allowed; the client stops unread.
            return res.set_content_provider(kDownloadMaxBytes + 1, "application/octet-stream",
                                            [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        }
        if (req.path == "/troceado") {
            // Sends 1 MiB chunks until kDownloadMaxBytes + 1 bytes have gone out, then ends the
            // stream. The length is never declared, so only counting the received bytes can catch
            // the excess.
            res.set_chunked_content_provider("application/octet-stream",
                                             [sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                                                 static const std::string chunk(1 << 20, 'c');
                                                 // The last chunk is trimmed to whatever remains of
                                                 // the total.
                                                 std::size_t n = std::min(chunk.size(), kDownloadMaxBytes + 1 - sent);
                                                 if (n == 0) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 if (!sink.write(chunk.data(), n)) return false;  // cut, never "done"
                                                 sent += n;
                                                 return true;
                                             });
        }
    }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port) + path; }
    // The 300 s wait leaves room for the oversized streams on a slow machine.
    testing::Answer fetch(const std::string& address, json name = nullptr) {
        return call_command("fetch_to_downloads", {{"url", address}, {"name", name}}, std::chrono::seconds(300));
    }

    // openssl runs once per process, and every Downloads test trusts the same ca.pem.
    static TestAuthority& ca_once() {
        static TestAuthority authority;
        return authority;
    }
    TestAuthority& ca = ca_once();
    // Members are built in declaration order, and ca comes before server, so the certificate files
    // exist when the server loads them.
    httplib::SSLServer server{(ca.dir / "srv.pem").c_str(), (ca.dir / "srv.key").c_str()};
    std::thread thread;
    int port = 0;
    testing::LocalServer plain;
};

TEST_F(Downloads, SavesHttpsAddressesUnderTheirLastSegment) {
    // The query and fragment are dropped, and the name is the last path segment.
    auto answer = fetch(url("/informe.pdf?x=1#y"));
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, (out() / "informe.pdf").string());
    EXPECT_EQ(read_file(out() / "informe.pdf"), "PDF");
    EXPECT_EQ(fetch(url("/informe.pdf")).value, (out() / "informe (2).pdf").string());
    // An empty last segment falls back to descarga.
    EXPECT_EQ(fetch(url("/carpeta/")).value, (out() / "descarga").string());
    EXPECT_EQ(fetch(url("/a%20b.txt")).value, (out() / "a%20b.txt").string()) << "escapes stay as written";
    // An empty name that is given still takes priority over the URL and cleans to archivo.
    EXPECT_EQ(fetch(url("/informe.pdf"), "").value, (out() / "archivo").string());
    EXPECT_EQ(fetch(url("/informe.pdf"), "mío?.pdf").value, (out() / "mío_.pdf").string());
    // The file is named after the requested address, not the redirect target.
    EXPECT_EQ(fetch(url("/a-https")).value, (out() / "a-https").string()) << "https to https is followed";
}

TEST_F(Downloads, RefusesWhatItMustNotSave) {
    // out() may not exist yet if every earlier save was refused.
    auto before = fs::exists(out()) ? names() : std::set<std::string>{};
    EXPECT_EQ(fetch(plain.url("/x")).error, "Solo se descargan enlaces https");
    // The scheme in capitals is refused with the same text.
    EXPECT_EQ(fetch("HTTP://127.0.0.1/x").error, "Solo se descargan enlaces https");
    EXPECT_EQ(fetch("no es una url").error, "URL no válida");
    EXPECT_EQ(fetch(url("/falta")).error, "El servidor respondió 404");
    auto downgraded = fetch(url("/a-http"));
    EXPECT_FALSE(downgraded.ok) << "a redirect onto plain http is not followed";
    EXPECT_EQ(fetch(url("/declarado")).error, "Archivo demasiado grande (máx. 100 MB)");
    EXPECT_EQ(fetch(url("/troceado")).error, "Archivo demasiado grande (máx. 100 MB)");
    // None of the refusals left a file behind.
    EXPECT_EQ(fs::exists(out()) ? names() : std::set<std::string>{}, before);
}

}  // namespace
}  // namespace venno
