#pragma once
// The benchmarks' clock: wall time, or with cpuTime the processor time of the whole process (all
// threads), for comparing work on a machine busy with other things.
#include <chrono>
#include <ctime>

namespace kestrova::bench {

inline double nowMs(bool cpuTime) {
    if (cpuTime) {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace kestrova::bench
