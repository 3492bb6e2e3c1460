#pragma once
// The island window's size in logical pixels, for the configuration the shell
// creates the window from and for the window area that places it. The width
// is the most it takes: a narrower monitor gives its own.
namespace venno {

inline constexpr double kIslandWindowWidth = 900.0;
inline constexpr double kIslandWindowHeight = 640.0;

}  // namespace venno
