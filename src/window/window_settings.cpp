/*
 * Returns the window settings with every field at its declared default.
 */
#include "window/window_settings.h"

namespace venno {

WindowSettings window_settings() { return {}; }

}  // namespace venno
