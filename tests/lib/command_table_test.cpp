/*
 * Checks that the event table matches what the sources really send, and that the command listing
 * has the right shape. The first test walks every .cpp and .h file under the source tree. It turns
 * the first argument of each emit_json, emit_event or emit_bool call into an event name, using
 * either a string literal or a constexpr std::string_view constant, and compares that set with
 * event_table() in both directions. The second test parses command_listing line by line: all
 * commands come first, each with a sync, async or queued mode, and then the events, in the same
 * order as event_table(). The scan needs VENNO_SOURCE_DIR to point at the source root.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "lib/app.h"
#include "lib/command_table.h"

namespace venno {
namespace {

namespace fs = std::filesystem;

// If the file cannot be opened, nothing is copied out of the stream buffer and the result is an
// empty string, not an error.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What the sources send: the first argument of every emit_json, emit_event
// and emit_bool call, a literal or a named string constant. Anything else
// lands in `unresolved`, so an event name cannot hide from the list.
struct Emitted {
    std::map<std::string, std::string> names;  // name -> first file that sends it
    std::set<std::string> unresolved;
};

Emitted scan_sources(const fs::path& src) {
    // The capture runs from the opening parenthesis to the first comma or closing parenthesis. So
    // emit_json("a", x) yields "a" with its quotes, and emit_bool(kName) yields kName. The leading
    // \b stops matches inside longer names such as my_emit_json.
    static const std::regex call(R"(\bemit_(?:json|event|bool)\s*\(\s*([^,)]+))");
    // A constant counts only when it is initialised directly with a literal that has no escaped
    // quote in it.
    static const std::regex constant(R"(constexpr\s+std::string_view\s+(\w+)\s*=\s*"([^"]*)\")");
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files[entry.path()] = read_text(entry.path());
    }
    // Constants are collected from every file before any call is read, so a call may use a
    // constant declared in another file. If two constants share a name, the file that sorts last
    // by path wins.
    std::map<std::string, std::string> constants;
    for (const auto& [path, text] : files)
        for (std::sregex_iterator m(text.begin(), text.end(), constant), end; m != end; ++m)
            constants[(*m)[1]] = (*m)[2];

    Emitted out;
    for (const auto& [path, text] : files) {
        const auto where = fs::relative(path, src).generic_string();
        // The relative path uses forward slashes, so this prefix skips both the header and the
        // source of the emitters. Their own emit_ declarations would otherwise match the call
        // pattern.
        if (where.starts_with("kernel/events.")) continue;  // the emitters themselves
        if (text.find("emit_") == std::string::npos) continue;
        for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
            std::string arg = (*m)[1];
            while (!arg.empty() && std::isspace(static_cast<unsigned char>(arg.back()))) arg.pop_back();
            std::string name;
            if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') {
                name = arg.substr(1, arg.size() - 2);
            } else if (auto found = constants.find(arg); found != constants.end()) {
                name = found->second;
            } else {
                // Any argument that is neither a literal nor a known constant is recorded here,
                // for example a variable or "a" + b, whose text does not end in a quote.
                out.unresolved.insert(where + ": " + arg);
                continue;
            }
            // emplace keeps the first entry for each name. Files are visited in sorted path order,
            // so the file reported is the first by path.
            out.names.emplace(name, where);
        }
    }
    return out;
}

TEST(EventTable, ListsExactlyTheEventsTheSourcesSend) {
    const char* source_dir = std::getenv("VENNO_SOURCE_DIR");
    ASSERT_NE(source_dir, nullptr);
    const Emitted emitted = scan_sources(fs::path(source_dir) / "src");
    // The streamed message is only evaluated when the check fails, so begin() is dereferenced only
    // when the set has at least one entry.
    EXPECT_TRUE(emitted.unresolved.empty())
        << "event names must be literals or named constants: " << *emitted.unresolved.begin();
    // An empty scan, for example of the wrong folder, stops the test here rather than reporting
    // every listed event as unsent.
    ASSERT_FALSE(emitted.names.empty());

    const auto table = event_table();
    const std::set<std::string> listed(table.begin(), table.end());
    for (const auto& [name, where] : emitted.names)
        EXPECT_TRUE(listed.contains(name))
            << name << " is sent from " << where << " but missing from its area's event list";
    for (const auto& name : listed)
        EXPECT_TRUE(emitted.names.contains(name)) << name << " is listed but nothing sends it";
}

TEST(EventTable, ListingNamesEveryCommandWithItsModeThenEveryEvent) {
    const App app;
    std::istringstream listing(command_listing(app.commands()));
    std::vector<std::string> commands, events;
    std::string line;
    while (std::getline(listing, line)) {
        std::istringstream words(line);
        std::string kind, name, mode, extra;
        // extra catches a fourth word on the line. A line with only two words leaves mode empty,
        // which is exactly what event lines must have.
        words >> kind >> name >> mode >> extra;
        ASSERT_TRUE(extra.empty()) << line;
        if (kind == "command") {
            ASSERT_TRUE(mode == "sync" || mode == "async" || mode == "queued") << line;
            ASSERT_TRUE(events.empty()) << "commands come first: " << line;
            commands.push_back(name + " " + mode);
        } else {
            ASSERT_EQ(kind, "event") << line;
            ASSERT_TRUE(mode.empty()) << line;
            events.push_back(name);
        }
    }
    // Comparing the line count with the number of commands catches both dropped and repeated
    // command lines.
    EXPECT_EQ(commands.size(), app.commands().size());
    EXPECT_TRUE(std::ranges::equal(events, event_table()));
    // Each mode by its word.
    EXPECT_NE(std::ranges::find(commands, "kv_set queued"), commands.end());
    EXPECT_NE(std::ranges::find(commands, "island_set_hit_rect sync"), commands.end());
    EXPECT_NE(std::ranges::find(commands, "media_control async"), commands.end());
}

}  // namespace
}  // namespace venno
