#pragma once
// The desktop's top-level windows with their titles and rectangles, for the
// screen recorder's window choice.
#include <cstdint>
#include <string>
#include <vector>

namespace venno {

struct DesktopWindow {
    std::string title;
    std::int32_t x = 0, y = 0, width = 0, height = 0;  // on the screen, clipped to it
};

// Shown top-level windows with a title, topmost first, without this
// process's own windows and the desktop; empty without a display.
std::vector<DesktopWindow> desktop_windows();

}  // namespace venno
