#pragma once
// Progress and cancellation hooks handed to long-running pixel operations. Both are optional.
// Operations call progress() from the thread that called them (never from worker threads) and
// poll cancelled() between tiles or rows; a cancelled operation returns a null result.
#include <atomic>
#include <functional>

namespace kestrova {

struct OperationHooks {
    std::function<void(int percent)> progress; // 0..100
    std::function<bool()> cancelled;           // true stops the operation as soon as possible

    void report(int percent) const {
        if (progress)
            progress(percent);
    }
    bool isCancelled() const { return cancelled && cancelled(); }
};

} // namespace kestrova
