#include "modules/productivity/zip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>

#include "kernel/process.h"
#include "support/call.h"
#include "support/event_recorder.h"
#include "support/scratch.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::call_command;
using testing::EventRecorder;
using testing::ScratchDir;
using testing::write_file;

struct ToolRun {
    int code = -1;
    std::string out;
};

ToolRun tool(std::vector<std::string> argv) {
    ProcessOptions options;
    options.argv = std::move(argv);
    options.limit = 120s;
    auto outcome = run_process(std::move(options));
    if (!outcome) return {};
    return {outcome->exit_code.value_or(-1), outcome->out};
}

// Info-ZIP's own check of every entry's data and CRC.
void expect_clean(const fs::path& archive) {
    const auto test = tool({"unzip", "-t", archive.string()});
    EXPECT_EQ(test.code, 0) << test.out;
}

// Entry names, sorted: zipinfo -1 lists one per line.
std::vector<std::string> names(const fs::path& archive) {
    std::vector<std::string> out;
    std::string text = tool({"zipinfo", "-1", archive.string()}).out;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        out.push_back(text.substr(at, nl - at));
    std::sort(out.begin(), out.end());
    return out;
}

json zip_args(std::vector<std::string> paths, json level = nullptr, json dest = nullptr) {
    json args{{"paths", paths}, {"level", level}};
    if (!dest.is_null()) args["destDir"] = dest;
    return args;
}

// A text that deflate shrinks a lot.
std::string text(std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += "Venno Island comprime este texto una y otra vez. ";
    out.resize(bytes);
    return out;
}

TEST(ZipJob, OneFolderKeepsItsNameInsideAndOut) {
    ScratchDir dir;
    fs::create_directories(dir / "Photos" / "2024");
    fs::create_directories(dir / "Photos" / "vacía");
    write_file(dir / "Photos" / "2024" / "a.jpg", text(5000));
    write_file(dir / "Photos" / "b\\c ñ.txt", text(100));
    // A named pipe has no contents to take: opening it would wait for ever.
    ASSERT_EQ(::mkfifo((dir / "Photos" / "pipe").c_str(), 0600), 0);
    EventRecorder events;
    const auto answer = call_command("compress_zip", zip_args({(dir / "Photos").string() + "/"}), 60s);
    ASSERT_TRUE(answer.ok) << answer.error;
    const auto archive = dir / "Photos.zip";
    EXPECT_EQ(answer.value["path"], archive.string());
    EXPECT_EQ(answer.value["original"], 5100);
    EXPECT_EQ(answer.value["result"], fs::file_size(archive));
    expect_clean(archive);
    // Empty folders are not stored; a backslash is part of a Linux name.
    EXPECT_EQ(names(archive), (std::vector<std::string>{"Photos/2024/a.jpg", "Photos/b\\c ñ.txt"}));
    // Fixed date and mode, deflated at the default level.
    const auto listing = tool({"zipinfo", "-l", archive.string()}).out;
    EXPECT_NE(listing.find("-rw-r--r--"), std::string::npos) << listing;
    EXPECT_NE(listing.find("80-Jan-01 00:00"), std::string::npos) << listing;
    EXPECT_NE(listing.find("defN"), std::string::npos) << listing;
    const auto last = events.payloads("compress://progress").back();
    EXPECT_EQ(last, (json{{"done", 5100}, {"total", 5100}}));
}

TEST(ZipJob, LevelsNamesAndFolders) {
    ScratchDir dir;
    fs::create_directories(dir / "out");
    write_file(dir / "report.pdf", text(20000));
    write_file(dir / "notes.txt", text(20000));
    write_file(dir / "Venno comprimido.zip", "not mine");

    struct Case {
        json level;
        const char* method;  // as zipinfo shows it
    };
    const Case levels[] = {{12, "defX"}, {-3, "stor"}, {nullptr, "defN"}, {1, "defF"}};
    for (const auto& c : levels) {
        const auto answer = call_command("compress_zip", zip_args({(dir / "report.pdf").string()}, c.level), 60s);
        ASSERT_TRUE(answer.ok) << answer.error;
        const fs::path archive = answer.value["path"].get<std::string>();
        EXPECT_EQ(names(archive), std::vector<std::string>{"report.pdf"});
        const auto listing = tool({"zipinfo", "-l", archive.string()}).out;
        EXPECT_NE(listing.find(c.method), std::string::npos) << c.level << listing;
        expect_clean(archive);
        fs::remove(archive);
    }

    // Several inputs: the shared name, numbered when taken; an existing file stays.
    const auto two =
        call_command("compress_zip", zip_args({(dir / "report.pdf").string(), (dir / "notes.txt").string()}));
    ASSERT_TRUE(two.ok) << two.error;
    EXPECT_EQ(two.value["path"], (dir / "Venno comprimido (2).zip").string());
    EXPECT_EQ(testing::read_file(dir / "Venno comprimido.zip"), "not mine");

    // Another folder for the archive; the names inside do not change.
    const auto moved =
        call_command("compress_zip", zip_args({(dir / "notes.txt").string()}, 6, (dir / "out").string()));
    ASSERT_TRUE(moved.ok) << moved.error;
    EXPECT_EQ(moved.value["path"], (dir / "out" / "notes.zip").string());
    EXPECT_EQ(names(dir / "out" / "notes.zip"), std::vector<std::string>{"notes.txt"});
}

TEST(ZipJob, RefusalsKeepWhatWasWritten) {
    ScratchDir dir;
    EXPECT_EQ(call_command("compress_zip", zip_args({})).error, "Sin archivos");
    fs::create_directories(dir / "empty");
    EXPECT_EQ(call_command("compress_zip", zip_args({(dir / "empty").string()})).error,
              "No hay archivos que comprimir");

    // The same name twice: the writer refuses the second, the first stays.
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    write_file(dir / "one" / "a.txt", "first");
    write_file(dir / "two" / "a.txt", "second");
    const auto twice =
        call_command("compress_zip", zip_args({(dir / "one" / "a.txt").string(), (dir / "two" / "a.txt").string()}));
    EXPECT_EQ(twice.error, "File already exists");
    const auto archive = dir / "one" / "Venno comprimido.zip";
    expect_clean(archive);
    EXPECT_EQ(names(archive), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(tool({"unzip", "-p", archive.string(), "a.txt"}).out, "first");

    // A missing input stops the job with the system's text.
    const auto missing =
        call_command("compress_zip", zip_args({(dir / "one" / "a.txt").string(), (dir / "one" / "nada.txt").string()}));
    EXPECT_EQ(missing.error, "No such file or directory (os error 2)");
    EXPECT_EQ(names(dir / "one" / "Venno comprimido (2).zip"), std::vector<std::string>{"a.txt"});
}

TEST(ZipJob, FolderLinksAreFollowedButNeverRoundALoop) {
    ScratchDir dir;
    fs::create_directories(dir / "tree" / "sub");
    fs::create_directories(dir / "elsewhere");
    write_file(dir / "tree" / "sub" / "x.txt", "x");
    write_file(dir / "elsewhere" / "y.txt", "y");
    fs::create_directory_symlink(dir / "tree", dir / "tree" / "sub" / "back");
    fs::create_directory_symlink(dir / "elsewhere", dir / "tree" / "away");
    const auto answer = call_command("compress_zip", zip_args({(dir / "tree").string()}), 60s);
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(names(dir / "tree.zip"), (std::vector<std::string>{"tree/away/y.txt", "tree/sub/x.txt"}));
    expect_clean(dir / "tree.zip");
}

// A path given with "." or ".." is the folder it names as written: the
// archive takes that folder's name and unpacks inside its own folder.
TEST(ZipJob, DotsInAnInputNameTheFolderAsWritten) {
    ScratchDir dir;
    fs::create_directories(dir / "in" / "sub");
    fs::create_directories(dir / "elsewhere" / "deep");
    write_file(dir / "in" / "b.txt", "b");
    write_file(dir / "in" / "sub" / "a.txt", "a");
    write_file(dir / "elsewhere" / "deep" / "c.txt", "c");
    // Through a link, ".." still goes back to the folder the user came from.
    fs::create_directory_symlink(dir / "elsewhere" / "deep", dir / "in" / "link");
    const std::vector<std::string> whole{"in/b.txt", "in/link/c.txt", "in/sub/a.txt"};
    struct Case {
        std::string input;  // under dir
        std::string archive;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"in/sub/..", "in.zip", whole},
        {"in/.", "in.zip", whole},
        {"in/./", "in.zip", whole},
        {"in/", "in.zip", whole},
        {"in/sub/../sub", "in/sub.zip", {"sub/a.txt"}},
        {"in//sub///", "in/sub.zip", {"sub/a.txt"}},
        {"in/link/..", "in.zip", whole},
    };
    for (const auto& c : cases) {
        const auto answer = call_command("compress_zip", zip_args({dir.path().string() + "/" + c.input}), 60s);
        ASSERT_TRUE(answer.ok) << c.input << ": " << answer.error;
        EXPECT_EQ(answer.value["path"], (dir / c.archive).string()) << c.input;
        const fs::path archive = answer.value["path"].get<std::string>();
        const auto listed = names(archive);
        EXPECT_EQ(listed, c.names) << c.input;
        for (const auto& name : listed)
            for (const auto& piece : fs::path(name)) EXPECT_NE(piece, "..") << c.input << ": " << name;
        fs::remove(archive);
    }
}

// The names in a folder, hidden ones too, sorted.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
    std::ranges::sort(out);
    return out;
}

TEST(ZipJob, CancelLeavesNoArchive) {
    ScratchDir dir;
    for (int i = 0; i < 3; ++i) write_file(dir / ("f" + std::to_string(i) + ".txt"), text(1000));
    request_compress_cancel();
    const auto r =
        zip_job({(dir / "f0.txt").string(), (dir / "f1.txt").string(), (dir / "f2.txt").string()}, 6, std::nullopt);
    clear_compress_cancel();
    EXPECT_EQ(r.error(), "Cancelado");
    // Neither the archive nor what it grew in stays.
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"f0.txt", "f1.txt", "f2.txt"}));
    EXPECT_EQ(zip_level(std::nullopt), 6);
}

// A cancel waits for the next entry; the way out's stop does not: asked
// while the only entry of a large file is being written, it ends the job
// there, and neither the archive nor what it grew in stays.
TEST(ZipJob, TheWayOutStopsInsideAnEntry) {
    ScratchDir dir;
    EventRecorder events;
    // Two gigabytes held as a hole on disk: deflating them takes many
    // seconds, far longer than the first progress report.
    const auto input = dir / "hueco.bin";
    write_file(input, "");
    fs::resize_file(input, std::uint64_t{2} << 30);

    std::optional<Result<CompressResult>> answer;
    std::jthread job([&] { answer = zip_job({input.string()}, 9, std::nullopt); });
    const auto progress = events.wait_for("compress://progress", 120s);
    request_compress_stop();
    job.join();
    clear_compress_cancel();
    ASSERT_TRUE(progress);
    EXPECT_EQ((*progress)["name"], "hueco.bin");
    ASSERT_TRUE(answer);
    ASSERT_FALSE(answer->has_value()) << "the whole file was packed";
    EXPECT_EQ(answer->error(), "Cancelado");
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"hueco.bin"});
}

}  // namespace
}  // namespace venno
