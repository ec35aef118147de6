#include "engine/chord/SpaceReverb.h"

#include <gtest/gtest.h>

namespace
{
    juce::Reverb::Parameters roomOf (float size, float damping, float wet, float dry, float width, float freeze = 0.0f)
    {
        juce::Reverb::Parameters p;
        p.roomSize = size;
        p.damping = damping;
        p.wetLevel = wet;
        p.dryLevel = dry;
        p.width = width;
        p.freezeMode = freeze;
        return p;
    }
}

// The bus's reverb is the framework's reverb made cheaper: at every rate, in stereo and
// mono, through parameter ramps, a frozen room and a reset, its samples are the framework's.
// At the lowest rates some rings are shorter than the longest run the room takes at once.
TEST (SpaceReverb, GivesTheFrameworkReverbsSamplesExactly)
{
    const juce::Reverb::Parameters rooms[] = { roomOf (0.40f, 0.52f, 0.17f, 0.5f, 1.0f),
                                               roomOf (0.80f, 0.38f, 0.26f, 0.5f, 0.6f),
                                               roomOf (0.95f, 0.00f, 0.33f, 0.2f, 0.0f, 1.0f),
                                               roomOf (0.10f, 1.00f, 1.00f, 0.0f, 1.0f) };

    for (double rate : { 44100.0, 48000.0, 96000.0, 22050.0, 8000.0, 2000.0 })
        for (bool stereo : { true, false })
        {
            SCOPED_TRACE (juce::String (rate) + (stereo ? " Hz stereo" : " Hz mono"));

            juce::Reverb reference;
            dvk::dna::SpaceReverb reverb;
            reference.setSampleRate (rate);
            reverb.setSampleRate (rate);

            juce::Random random (7);
            int mismatches = 0;
            const int blockSizes[] = { 512, 1, 37, 4096, 100 };

            for (int round = 0; round < 20; ++round)
            {
                if (round % 4 == 0)
                {
                    reference.setParameters (rooms[(size_t) (round / 4) % 4]);
                    reverb.setParameters (rooms[(size_t) (round / 4) % 4]);
                }
                if (round == 13)
                {
                    reference.reset();
                    reverb.reset();
                }

                const int n = blockSizes[round % 5];
                juce::AudioBuffer<float> a (2, n), b (2, n);

                // Bursts of noise with silent stretches, so the tails ring out into silence too.
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < 2; ++c)
                        a.setSample (c, i, round % 3 == 2 ? 0.0f : random.nextFloat() * 2.0f - 1.0f);
                b.makeCopyOf (a);

                if (stereo)
                {
                    reference.processStereo (a.getWritePointer (0), a.getWritePointer (1), n);
                    reverb.processStereo (b.getWritePointer (0), b.getWritePointer (1), n);
                }
                else
                {
                    reference.processMono (a.getWritePointer (0), n);
                    reverb.processMono (b.getWritePointer (0), n);
                }

                for (int c = 0; c < (stereo ? 2 : 1); ++c)
                    for (int i = 0; i < n; ++i)
                        mismatches += a.getSample (c, i) != b.getSample (c, i) ? 1 : 0;
            }

            EXPECT_EQ (mismatches, 0);
        }
}
