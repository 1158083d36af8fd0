#pragma once
// Runs work items 0..count−1 on all cores (OpenCV's thread pool), each item handed out whole to
// whichever thread is free. Without hooks that is one parallel loop; with hooks the items run in
// a few chunks, between which progress is reported and cancellation checked on the calling
// thread. A chunk holds at least eight items per thread so that the wait for the last item of a
// chunk stays a small part of it.
#include "engine/proc/operation_hooks.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cstdint>

namespace kestrova {

// fn(begin, end) handles items [begin, end) and may run concurrently with other calls.
// Returns false when cancelled (the work is then incomplete).
template <class Fn> bool parallelChunks(int count, const OperationHooks& hooks, Fn&& fn, int maxChunks = 16) {
    if (count <= 0)
        return !hooks.isCancelled();
    const bool reporting = bool(hooks.progress) || bool(hooks.cancelled);
    const int threads = std::max(1, cv::getNumThreads());
    const int chunks = reporting ? std::clamp(count / (8 * threads), 1, maxChunks) : 1;
    for (int c = 0; c < chunks; ++c) {
        if (hooks.isCancelled())
            return false;
        const int begin = int(std::int64_t(count) * c / chunks);
        const int end = int(std::int64_t(count) * (c + 1) / chunks);
        cv::parallel_for_(cv::Range(begin, end), [&](const cv::Range& r) { fn(r.start, r.end); });
        hooks.report(100 * (c + 1) / chunks);
    }
    return true;
}

} // namespace kestrova
