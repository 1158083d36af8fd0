#pragma once
// The benchmarks' clock: wall time, or with cpuTime the processor time of the whole process (all
// threads), for comparing work on a machine busy with other things.
#include <chrono>
#include <ctime>
#include <functional>

namespace kestrova::bench {

inline double nowMs(bool cpuTime) {
    if (cpuTime) {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Wall time of one call of fn, in milliseconds.
inline double timedMs(const std::function<void()>& fn) {
    const auto a = std::chrono::steady_clock::now();
    fn();
    const auto b = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(b - a).count();
}

} // namespace kestrova::bench
