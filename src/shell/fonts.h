#pragma once
// The page's font stacks start with Windows' interface families. Where a
// system lacks them, WebKitGTK asks fontconfig for each missing family again
// at every new font size and weight the page draws with, which costs the
// island's first frame several milliseconds. So the shell hands the page its
// stacks without the families this system does not have: what is drawn stays
// the same, and a system that has them keeps drawing them. Each stack ends
// with the colour emoji family Debian ships (fonts-noto-color-emoji), after
// the generic names, so emoji are drawn as pictures and nothing else is.
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace venno {

struct FontStack {
    std::string_view property;                   // the page's custom property, "--font-body"
    std::span<const std::string_view> families;  // in order
};

// The stacks as the page's theme declares them (ui/src/island/theme.css).
std::span<const FontStack> page_font_stacks();

// A style sheet that sets each stack naming a family `installed` denies to
// the same stack without it; empty when none is missing. Generic names
// (sans-serif, system-ui, ...) are never asked about.
std::string font_stack_overrides(const std::function<bool(std::string_view family)>& installed);

}  // namespace venno
