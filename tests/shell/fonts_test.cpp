#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/fonts.h"

namespace venno {
namespace {

namespace fs = std::filesystem;

std::string overrides_with(const std::set<std::string, std::less<>>& installed,
                           std::vector<std::string>* asked = nullptr) {
    return font_stack_overrides([&](std::string_view family) {
        if (asked) asked->emplace_back(family);
        return installed.contains(family);
    });
}

TEST(FontStacks, LeaveOutTheFamiliesTheSystemLacks) {
    struct Case {
        std::set<std::string, std::less<>> installed;
        std::string style;
    };
    const Case cases[] = {
        {{},
         ":root {\n"
         "  --font-body: system-ui, sans-serif !important;\n"
         "  --font-display: system-ui, sans-serif !important;\n"
         "  --font-mono: ui-monospace, monospace !important;\n"
         "}\n"},
        {{"Segoe UI", "Consolas"},
         ":root {\n"
         "  --font-body: \"Segoe UI\", system-ui, sans-serif !important;\n"
         "  --font-display: \"Segoe UI\", system-ui, sans-serif !important;\n"
         "  --font-mono: \"Consolas\", ui-monospace, monospace !important;\n"
         "}\n"},
        // Debian's emoji font stays after the generic names, where emoji reach it.
        {{"Noto Color Emoji"},
         ":root {\n"
         "  --font-body: system-ui, sans-serif, \"Noto Color Emoji\" !important;\n"
         "  --font-display: system-ui, sans-serif, \"Noto Color Emoji\" !important;\n"
         "  --font-mono: ui-monospace, monospace, \"Noto Color Emoji\" !important;\n"
         "}\n"},
        // Debian's stand-in for Segoe UI comes before the generic names.
        {{"Liberation Sans", "Noto Color Emoji"},
         ":root {\n"
         "  --font-body: \"Liberation Sans\", system-ui, sans-serif, \"Noto Color Emoji\" !important;\n"
         "  --font-display: \"Liberation Sans\", system-ui, sans-serif, \"Noto Color Emoji\" !important;\n"
         "  --font-mono: ui-monospace, monospace, \"Noto Color Emoji\" !important;\n"
         "}\n"},
        // Only the stacks that lose a family are set again.
        {{"Segoe UI Variable Text", "Segoe UI", "Segoe UI Variable Display", "Liberation Sans", "Noto Color Emoji"},
         ":root {\n"
         "  --font-mono: ui-monospace, monospace, \"Noto Color Emoji\" !important;\n"
         "}\n"},
        // A system with every family draws the page's own stacks.
        {{"Segoe UI Variable Text", "Segoe UI Variable Display", "Segoe UI", "Liberation Sans", "Cascadia Mono",
          "Consolas", "Noto Color Emoji"},
         ""},
    };
    for (const Case& c : cases) EXPECT_EQ(overrides_with(c.installed), c.style);
}

TEST(FontStacks, NeverAskAboutGenericNames) {
    std::vector<std::string> asked;
    overrides_with({}, &asked);
    const std::set<std::string> names(asked.begin(), asked.end());
    EXPECT_EQ(names, (std::set<std::string>{"Segoe UI Variable Text", "Segoe UI Variable Display", "Segoe UI",
                                            "Liberation Sans", "Cascadia Mono", "Consolas", "Noto Color Emoji"}));
}

// The shell's copy of the stacks is the theme's: a stack changed in one place
// only would be set back to the old one on systems missing a family.
TEST(FontStacks, AreTheOnesThePageThemeDeclares) {
    const char* source_dir = std::getenv("VENNO_SOURCE_DIR");
    ASSERT_NE(source_dir, nullptr);
    std::ifstream file(fs::path(source_dir) / "ui" / "src" / "island" / "theme.css");
    ASSERT_TRUE(file) << "theme.css not found";
    std::stringstream text;
    text << file.rdbuf();
    const std::string css = text.str();

    // Each declaration's families, unquoted.
    std::map<std::string, std::vector<std::string>> declared;
    const std::regex declaration(R"((--font-[a-z-]+):\s*([^;]+);)");
    const std::regex family(R"re(\s*"?([^",]+?)"?\s*(,|$))re");
    for (auto it = std::sregex_iterator(css.begin(), css.end(), declaration); it != std::sregex_iterator(); ++it) {
        const std::string value = (*it)[2].str();
        auto& families = declared[(*it)[1].str()];
        for (auto f = std::sregex_iterator(value.begin(), value.end(), family); f != std::sregex_iterator(); ++f)
            families.push_back((*f)[1].str());
    }
    ASSERT_FALSE(declared.empty());

    std::map<std::string, std::vector<std::string>> known;
    for (const FontStack& stack : page_font_stacks())
        known.emplace(stack.property, std::vector<std::string>(stack.families.begin(), stack.families.end()));
    EXPECT_EQ(known, declared);
}

}  // namespace
}  // namespace venno
