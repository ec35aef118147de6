#pragma once

#include <functional>

namespace dvk::analysis
{
    /** Runs body (begin, end) over [0, count) split into contiguous chunks of at least
        minChunk items, on as many threads as the machine has cores (the calling thread
        takes one chunk). Returns when every chunk is done. For work whose result does not
        depend on the order in which the chunks run. */
    void parallelFor (int count, int minChunk, const std::function<void (int begin, int end)>& body);
}
