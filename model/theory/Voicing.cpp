#include "model/theory/Voicing.h"
#include "model/theory/Notes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dvk::theory
{
    namespace
    {
        using Note = std::int64_t;   // wide enough that no octave arithmetic can overflow

        constexpr Note lowestNote = 21;
        constexpr Note highestNote = 108;

        Note wrap12 (Note value) noexcept
        {
            const Note r = value % 12;
            return r < 0 ? r + 12 : r;
        }

        // Raises the lowest note (the first in list order among equals) by an octave,
        // `count` times. Once the notes span less than an octave every full round of
        // size() steps raises each note exactly once, so whole rounds are applied at once.
        void applyInversions (std::vector<Note>& notes, int count)
        {
            if (count <= 0 || notes.size() < 2)
                return;

            const auto size = (std::int64_t) notes.size();
            std::int64_t remaining = count;

            while (remaining > 0)
            {
                const auto [lo, hi] = std::minmax_element (notes.begin(), notes.end());

                if (*hi - *lo < 12 && remaining >= size)
                {
                    const auto rounds = remaining / size;

                    for (auto& n : notes)
                        n += 12 * rounds;

                    remaining -= rounds * size;
                    continue;
                }

                *lo += 12;
                --remaining;
            }
        }

        double meanOf (const std::vector<Note>& notes)
        {
            double sum = 0.0;

            for (auto n : notes)
                sum += (double) n;

            return sum / (double) notes.size();
        }
    }

    std::vector<int> voiceChord (const ParsedChord& chord, int centre, int inversion, float spread,
                                 const std::vector<int>* previous)
    {
        if (! chord.valid)
            return {};

        // 1-2: the root within -5..+6 of the centre, then every interval above it.
        const Note d = wrap12 ((Note) chord.root - wrap12 (centre));
        const Note rootNote = (Note) centre + (d <= 6 ? d : d - 12);

        std::vector<Note> notes;
        notes.reserve (chord.intervals.size() + 1);

        for (auto interval : chord.intervals)
            notes.push_back (rootNote + interval);

        // 3: inversions.
        applyInversions (notes, inversion);

        // 4: spread the inner voices upward.
        if (spread > 0.01f && ! notes.empty())
        {
            std::sort (notes.begin(), notes.end());

            const auto inner = std::max ((std::int64_t) notes.size() - 2, (std::int64_t) 0);
            auto k = std::round ((double) spread * (double) inner);   // halves away from zero

            if (! (k >= 0.0))
                k = 0.0;

            k = std::min (k, (double) inner);

            for (std::int64_t i = 1; i <= (std::int64_t) k; ++i)
                notes[(size_t) i] += 12;
        }

        // 5.
        std::sort (notes.begin(), notes.end());

        // 6: octave closest to the previous voicing.
        if (previous != nullptr && ! previous->empty() && ! notes.empty())
        {
            double previousSum = 0.0;

            for (auto n : *previous)
                previousSum += (double) n;

            const double target = previousSum / (double) previous->size();
            const double mean = meanOf (notes);

            Note bestShift = 0;
            double bestDistance = std::abs (mean - target);

            for (Note shift : { (Note) -12, (Note) 12 })
            {
                const double distance = std::abs (mean + (double) shift - target);

                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    bestShift = shift;
                }
            }

            for (auto& n : notes)
                n += bestShift;
        }

        // 7: the slash bass, the highest note of its pitch class strictly below the chord.
        if (chord.bass >= 0 && ! notes.empty())
        {
            const Note lowest = notes.front();
            Note bassNote = lowest - 1 - wrap12 (lowest - (Note) chord.bass - 1);

            if (bassNote < 24)
                bassNote += 12;

            notes.insert (notes.begin(), bassNote);
        }

        // 8-9.
        std::vector<int> result;
        result.reserve (notes.size());

        for (auto n : notes)
            result.push_back ((int) std::clamp (n, lowestNote, highestNote));

        std::sort (result.begin(), result.end());
        return result;
    }
}
