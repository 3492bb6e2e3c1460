/*
 * Both helpers work in milliseconds on the steady clock. median sorts a copy and returns the upper
 * middle element, so callers must supply at least one sample.
 */
#pragma once
// Timing helpers the native benchmarks share.
#include <algorithm>
#include <chrono>
#include <vector>

namespace venno::bench {

using Clock = std::chrono::steady_clock;

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace venno::bench
