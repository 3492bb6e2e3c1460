#pragma once
// Outputs produced over time (a converted video, an archive, a joined
// recording) grow under a hidden name beside their final place and take their
// final name, one that replaces nothing, only once complete: a job cut short,
// or a program killed in the middle of one, never leaves a file that looks
// finished. While a file grows, a note in the program's cache names it, so
// the next run removes what a killed one left wherever it was written.
#include <filesystem>
#include <string_view>

#include "kernel/files.h"
#include "kernel/result.h"

namespace venno {

// A growing output is named this prefix, 32 lower-case hexadecimal digits,
// a dot and its extension: a name no person or other program would give.
inline constexpr std::string_view kPartialOutputPrefix = ".venno-out-";
bool is_partial_output_name(std::string_view name);

// Where the notes are kept: the work cache's "outputs" folder.
std::filesystem::path partial_outputs_journal();

class PartialOutput {
public:
    // A new, empty hidden file in folder whose name ends in "." + ext (FFmpeg
    // picks the format from it), noted in journal before it is made. A note
    // that cannot be written does not stop the work: only a kill in the
    // middle would then leave the hidden file behind.
    static Result<PartialOutput> create(const std::filesystem::path& folder, std::string_view ext,
                                        const std::filesystem::path& journal = partial_outputs_journal());

    // Unless finished, the hidden file goes, then its note.
    ~PartialOutput();
    PartialOutput(PartialOutput&& other) noexcept;
    PartialOutput& operator=(PartialOutput&&) = delete;

    // Where the writer writes.
    const std::filesystem::path& path() const { return path_; }

    // Flushes the finished file to disk and moves it to `name` in its
    // folder, or the first numbered form free at that moment ("name (2).ext"),
    // never replacing anything; its note goes. Answers the path it took.
    // Every name taken gives kNoFreeName; on any failure the file stays
    // hidden and goes with this object.
    Result<std::filesystem::path> finish(std::string_view name, NameCounters counters = {});

private:
    PartialOutput(std::filesystem::path path, std::filesystem::path note);

    std::filesystem::path path_;
    std::filesystem::path note_;
    bool finished_ = false;
};

// Removes the hidden files that earlier runs noted, with any temporary their
// writer left beside them, and their notes; the notes of this run stay.
// Answers how many files went.
int remove_abandoned_outputs(const std::filesystem::path& journal = partial_outputs_journal());

}  // namespace venno
