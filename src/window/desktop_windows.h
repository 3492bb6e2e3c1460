#pragma once
// The desktop's top-level windows with their titles and rectangles, for the
// screen recorder's window choice.
#include <cstdint>
#include <string>
#include <vector>

namespace venno {

struct DesktopWindow {
    std::uint32_t id = 0;  // the X window that holds the title
    std::string title;
    std::int32_t x = 0, y = 0, width = 0, height = 0;  // on the screen, clipped to it
    // Where that clipped rectangle starts inside the window itself.
    std::int32_t inset_x = 0, inset_y = 0;
};

// Shown top-level windows with a title, topmost first, without this
// process's own windows and the desktop; empty without a display.
std::vector<DesktopWindow> desktop_windows();

}  // namespace venno
