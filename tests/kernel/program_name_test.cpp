/*
 * Checks that same_program compares names ignoring ASCII case and one trailing .exe, while the
 * display helpers strip suffixes by exact spelling.
 */
#include "kernel/program_name.h"

#include <gtest/gtest.h>

namespace venno {
namespace {

TEST(ProgramName, ExeIsStrippedOnceInAnyCaseForComparisons) {
    struct Case {
        std::string_view a, b;
        bool same;
    };
    // Only one .exe is stripped, so code.exe.exe still differs from code; .exe alone equals the
    // empty name; é and É differ because only ASCII letters fold.
    const Case cases[] = {
        {"code.exe", "code", true},      {"Code.EXE", "code", true}, {"code", "CODE.exe", true},
        {"code.exe.exe", "code", false}, {"code.ex", "code", false}, {".exe", "", true},
        {"codé.exe", "CODÉ", false},  // ASCII case only
    };
    for (const auto& c : cases) EXPECT_EQ(same_program(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(ProgramName, DisplayNamesLoseEveryTrailingExeWrittenExactly) {
    EXPECT_EQ(without_exe_suffixes("app.exe.exe"), "app");
    // without_exe_suffixes strips only the lowercase spelling, repeatedly, while without_exe
    // strips one suffix in any case.
    EXPECT_EQ(without_exe_suffixes("app.EXE"), "app.EXE");
    EXPECT_EQ(without_exe("app.EXE"), "app");
    EXPECT_EQ(without_exe("app.exe.exe"), "app.exe");
}

}  // namespace
}  // namespace venno
