/*
 * Tests PartialOutput. An output grows under a hidden name inside its target folder while a
 * journal note names it. finish renames the output to a free visible name and removes the note,
 * and an output dropped unfinished takes its file and note with it. It also tests
 * remove_abandoned_outputs, which clears what other runs noted, and the name pattern that
 * is_partial_output_name accepts.
 */
#include "kernel/partial_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/random_id.h"
#include "support/scratch.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// Returns sorted file names. The error_code form gives an empty list for a missing folder instead
// of throwing.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

TEST(PartialOutput, GrowsHiddenAndNotedThenTakesAFreeName) {
    ScratchDir dir;
    const auto journal = dir / "journal";
    const auto out = dir / "out";
    fs::create_directory(out);
    // The wanted name is already taken, so finish must pick another one.
    write_file(out / "clip_venno.mp4", "older");

    auto made = PartialOutput::create(out, "mp4", journal);
    ASSERT_TRUE(made) << made.error();
    const auto hidden = made->path();
    EXPECT_EQ(hidden.parent_path(), out);
    EXPECT_TRUE(is_partial_output_name(hidden.filename().string())) << hidden;
    EXPECT_EQ(hidden.extension(), ".mp4");
    EXPECT_TRUE(fs::is_regular_file(hidden));
    // The note names the file, and belongs to this run.
    const auto notes = names_in(journal);
    ASSERT_EQ(notes.size(), 1u);
    // The note's name begins with this run's id followed by "-", and its content is the hidden
    // file's full path.
    EXPECT_TRUE(notes[0].starts_with(this_run_id() + "-")) << notes[0];
    EXPECT_EQ(read_file(journal / notes[0]), hidden.string());

    write_file(hidden, "whole video");
    auto named = made->finish("clip_venno.mp4");
    ASSERT_TRUE(named) << named.error();
    // The free name adds " (2)" before the extension and leaves the older file untouched.
    EXPECT_EQ(*named, out / "clip_venno (2).mp4");
    EXPECT_EQ(read_file(*named), "whole video");
    EXPECT_EQ(read_file(out / "clip_venno.mp4"), "older");
    EXPECT_TRUE(names_in(journal).empty());
    // Given up: nothing of it stays.
    {
        auto unfinished = PartialOutput::create(out, "mp4", journal);
        ASSERT_TRUE(unfinished) << unfinished.error();
        write_file(unfinished->path(), "half");
    }
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"clip_venno (2).mp4", "clip_venno.mp4"}));
    EXPECT_TRUE(names_in(journal).empty());
}

TEST(PartialOutput, TheNextRunRemovesWhatAKilledOneNoted) {
    ScratchDir dir;
    const auto journal = dir / "journal";
    const auto out = dir / "out";
    fs::create_directories(journal);
    fs::create_directory(out);
    // The note names follow the form run id, "-", 32 hex digits, ".note". The hidden output uses
    // ".venno-out-", 32 hex digits, then its extension.
    const std::string other_run = std::string(32, 'a') + "-";
    const std::string hex(32, 'b');
    const auto left = out / (".venno-out-" + hex + ".mp4");
    write_file(left, "cut short");
    write_file(journal / (other_run + hex + ".note"), left.string());
    // What its writer was building beside it, to be renamed into it.
    const auto writers_own = out / (left.filename().string() + ".Ab12Cd");
    write_file(writers_own, "half an archive");
    // Another growing output's temporary, with no note naming it.
    const auto unnoted = out / (".venno-out-" + std::string(32, '9') + ".zip.Ab12Cd");
    write_file(unnoted, "not noted");
    // A note that names anything but a growing output removes nothing.
    write_file(out / "holiday.mp4", "the user's");
    write_file(journal / (other_run + std::string(32, 'c') + ".note"), (out / "holiday.mp4").string());
    write_file(journal / (other_run + std::string(32, 'd') + ".note"), "relative/.venno-out-" + hex + ".mp4");
    // A note's own temporary, cut by the kill.
    write_file(journal / (other_run + std::string(32, 'e') + ".note.tmp"), "");
    // This run's output, still growing.
    auto growing = PartialOutput::create(out, "m4a", journal);
    ASSERT_TRUE(growing);

    // Only the two removed output files, left and its writer's sibling, are counted. All of the
    // other run's notes go, including the ignored ones and the .tmp, but notes are not counted.
    EXPECT_EQ(remove_abandoned_outputs(journal), 2);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(writers_own));
    EXPECT_TRUE(fs::exists(unnoted));
    EXPECT_EQ(read_file(out / "holiday.mp4"), "the user's");
    EXPECT_TRUE(fs::exists(growing->path()));
    const auto notes = names_in(journal);
    ASSERT_EQ(notes.size(), 1u);
    // This run's note and its growing output are kept.
    EXPECT_TRUE(notes[0].starts_with(this_run_id())) << notes[0];
}

TEST(PartialOutput, NamesOfGrowingOutputs) {
    const std::string hex(32, 'f');
    EXPECT_TRUE(is_partial_output_name(".venno-out-" + hex + ".mp4"));
    // The extension's letter case is free.
    EXPECT_TRUE(is_partial_output_name(".venno-out-" + hex + ".WEBP"));
    // Refused are a missing or empty extension, 31 digits, non-hex digits, no leading dot, and an
    // ordinary name.
    const std::string refused[] = {".venno-out-" + hex,
                                   ".venno-out-" + hex + ".",
                                   ".venno-out-" + hex.substr(1) + ".mp4",
                                   ".venno-out-" + std::string(32, 'G') + ".mp4",
                                   "venno-out-" + hex + ".mp4",
                                   "clip_venno.mp4"};
    for (const auto& name : refused) EXPECT_FALSE(is_partial_output_name(name)) << name;
}

}  // namespace
}  // namespace venno
