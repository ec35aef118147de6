#pragma once

#include <cstddef>
#include <vector>

namespace dvk::server::compose
{
    /** A small stereo room after a stem's instruments: four damped combs and two
        all-passes per side (the right side's delays a little longer, for width). The input
        is the sum of both sides; the room's sound is added to them. Block sizes do not
        change what comes out. */
    class Room
    {
    public:
        void prepare (double sampleRate, float sendLevel);

        bool isActive() const { return send > 0.0f; }

        /** Adds the room's sound of the block to it. */
        void process (float* left, float* right, int numSamples);

    private:
        typedef float Floats __attribute__ ((vector_size (16)));
        static constexpr int maxSegment = 1024;

        float send = 0.0f;
        std::vector<float> combs[2][4], allpasses[2][2];
        size_t combPos[2][4] {}, allpassPos[2][2] {};
        Floats damp[2] {};   // each side's four combs' damping, in lanes
    };
}
