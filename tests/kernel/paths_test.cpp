/*
 * Checks that lexical_path folds dots and repeated or trailing slashes by the written text alone,
 * comparing each result's string with the expected plain form.
 */
#include "kernel/paths.h"

#include <gtest/gtest.h>

namespace venno {
namespace {

TEST(LexicalPath, TakesBackDotsAsWritten) {
    struct Case {
        const char* given;
        const char* plain;
    };
    // A .. at the root stays at /, leading .. of a relative path are kept, a relative path that
    // folds away becomes ".", and the empty path stays empty.
    const Case cases[] = {
        {"/in/sub/..", "/in"},
        {"/in/.", "/in"},
        {"/in/sub/../sub", "/in/sub"},
        {"/in/sub/", "/in/sub"},
        {"/in//sub///", "/in/sub"},
        {"/a/./b/.", "/a/b"},
        {"/..", "/"},
        {"/../a", "/a"},
        {"/a/b/../../..", "/"},
        {"/", "/"},
        {"in/sub/..", "in"},
        {"a/..", "."},
        {"./", "."},
        {"../a/..", ".."},
        {"../../x", "../../x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lexical_path(c.given).string(), c.plain) << c.given;
}

}  // namespace
}  // namespace venno
