/*
 * Cuts a range into near-equal contiguous chunks, gives all but the first to short-lived threads
 * and joins them before returning, so whatever body captures need only outlive the call.
 */
#include "engine/analysis/ParallelFor.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace dvk::analysis
{
    void parallelFor (int count, int minChunk, const std::function<void (int, int)>& body)
    {
        if (count <= 0)
            return;

        const int cores = (int) std::max (1u, std::thread::hardware_concurrency());
        // Rounding down keeps chunks from falling below minChunk: with 64, 200 items give at most
        // three.
        const int chunks = std::max (1, std::min (cores, count / std::max (1, minChunk)));

        if (chunks == 1)
        {
            body (0, count);
            return;
        }

        // Widened because count * c can overflow an int; 10 items in 3 chunks begin at 0, 3 and 6.
        auto chunkBegin = [count, chunks] (int c) { return (int) ((long long) count * c / chunks); };

        std::vector<std::thread> workers;
        workers.reserve ((size_t) chunks - 1);

        try
        {
            for (int c = 1; c < chunks; ++c)
                workers.emplace_back ([&body, b = chunkBegin (c), e = chunkBegin (c + 1)] { body (b, e); });
        }
        catch (const std::system_error&)
        {
            // No more threads to be had: the chunks that have none run here below.
        }

        const int started = (int) workers.size();
        body (chunkBegin (0), chunkBegin (1));

        for (int c = started + 1; c < chunks; ++c)
            body (chunkBegin (c), chunkBegin (c + 1));

        for (auto& w : workers)
            w.join();
    }
}
