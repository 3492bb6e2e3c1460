/*
 * Keeps three fixed font stacks that mirror the page's theme, and builds a user style sheet that
 * drops the families a caller-supplied predicate reports missing. font_stack_overrides walks each
 * stack in order and asks the predicate only about non-generic names. It writes an !important rule
 * only for a stack that lost at least one family, so stacks that are fully present stay as the
 * page declares them.
 */
#include "shell/fonts.h"

#include <algorithm>
#include <array>

namespace venno {

namespace {

// Order is significant: the generic names and the emoji family after them are kept where they
// stand.
constexpr std::string_view kBody[] = {
    "Segoe UI Variable Text", "Segoe UI", "Liberation Sans", "system-ui", "sans-serif", "Noto Color Emoji"};
constexpr std::string_view kDisplay[] = {
    "Segoe UI Variable Display", "Segoe UI", "Liberation Sans", "system-ui", "sans-serif", "Noto Color Emoji"};
constexpr std::string_view kMono[] = {"Cascadia Mono", "Consolas", "ui-monospace", "monospace", "Noto Color Emoji"};
constexpr std::array kStacks = {
    FontStack{"--font-body", kBody},
    FontStack{"--font-display", kDisplay},
    FontStack{"--font-mono", kMono},
};

// The match is exact and case-sensitive, so "Sans-Serif" is not treated as generic and would be
// passed to installed.
bool is_generic(std::string_view family) {
    static constexpr std::string_view kGeneric[] = {
        "serif",         "sans-serif",   "monospace",  "cursive", "fantasy", "system-ui", "ui-serif",
        "ui-sans-serif", "ui-monospace", "ui-rounded", "emoji",   "math",    "fangsong"};
    return std::ranges::find(kGeneric, family) != std::end(kGeneric);
}

}  // namespace

std::span<const FontStack> page_font_stacks() { return kStacks; }

// If installed accepts only "Liberation Sans" and "Noto Color Emoji", the body stack becomes
// --font-body: "Liberation Sans", system-ui, sans-serif, "Noto Color Emoji" !important. Named
// families are quoted and generic ones left bare, because a quoted generic would be read as an
// ordinary family name.
std::string font_stack_overrides(const std::function<bool(std::string_view family)>& installed) {
    std::string rules;
    for (const FontStack& stack : kStacks) {
        std::string kept;
        bool dropped = false;
        for (std::string_view family : stack.families) {
            const bool generic = is_generic(family);
            if (!generic && !installed(family)) {
                dropped = true;
                continue;
            }
            if (!kept.empty()) kept += ", ";
            kept += generic ? std::string(family) : "\"" + std::string(family) + "\"";
        }
        // A user style sheet comes before the page's own in the cascade
        // unless it is important.
        if (dropped) rules += "  " + std::string(stack.property) + ": " + kept + " !important;\n";
    }
    return rules.empty() ? std::string() : ":root {\n" + rules + "}\n";
}

}  // namespace venno
