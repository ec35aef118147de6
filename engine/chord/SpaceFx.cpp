/*
 * Runs a bus in place through the echo and then the reverb, so the repeats are reverberated too.
 * One table row per level sets both: the echo takes its values afresh on each block it runs, the
 * reverb only when a level change has been flagged. prepare has to come before process, which
 * returns at once while the echo has no rings.
 */
#include "engine/chord/SpaceFx.h"

#include <cmath>

namespace dvk::dna
{
    namespace
    {
        struct SpaceRow
        {
            // The reverb triples wetLevel, so 0.17 becomes a gain of 0.51; a width of 1 sends
            // nothing across to the other side.
            float roomSize, damping, wetLevel, width;
            // tone is the share of the way the echo's filter moves to each new read: 1 leaves the
            // repeats unfiltered, smaller values darken them.
            float echoBeats, feedback, echoLevel, tone;
        };

        const SpaceRow spaceTable[SpaceFx::numLevels] = {
            { 0.00f, 0.00f, 0.00f, 1.0f, 0.00f, 0.00f, 0.00f, 1.00f },   // none
            { 0.40f, 0.52f, 0.17f, 1.0f, 0.75f, 0.17f, 0.09f, 0.34f },   // small room
            { 0.62f, 0.26f, 0.22f, 1.0f, 0.50f, 0.21f, 0.11f, 0.46f },   // plate
            { 0.80f, 0.38f, 0.26f, 1.0f, 1.00f, 0.24f, 0.12f, 0.30f }    // hall
        };

        const SpaceRow& rowOf (int level) noexcept
        {
            return spaceTable[juce::jlimit (0, SpaceFx::numLevels - 1, level)];
        }
    }

    SpaceFx::SpaceFx()
    {
        // paramsChanged starts out false, so without this call the reverb would keep its default
        // parameters until the level first changed.
        applyReverbPreset();
    }

    juce::String SpaceFx::getLevelDescription (int levelIndex)
    {
        static const char* const descriptions[numLevels] = {
            "No room. The raw instrument.",
            "A small room with a short, dark echo.",
            "A bright plate with an eighth-note echo.",
            "A long hall with a quarter-note echo."
        };
        return descriptions[juce::jlimit (0, numLevels - 1, levelIndex)];
    }

    void SpaceFx::setLevel (int newLevel)
    {
        newLevel = juce::jlimit (0, numLevels - 1, newLevel);
        // The level is stored before the flag goes up, so whoever sees the flag also finds the new
        // level.
        if (level.exchange (newLevel) != newLevel)
            paramsChanged.store (true);
    }

    void SpaceFx::applyReverbPreset()
    {
        const auto& row = rowOf (level.load());
        juce::Reverb::Parameters p;
        p.roomSize = row.roomSize;
        p.damping = row.damping;
        p.wetLevel = row.wetLevel;
        p.dryLevel = 0.5f;   // the reverb doubles its dry level: 0.5 passes the bus at unity
        p.width = row.width;
        p.freezeMode = 0.0f;
        reverb.setParameters (p);
    }

    void SpaceFx::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;

        echo.prepare (sampleRate);
        reverb.setSampleRate (sampleRate);
        reverb.reset();
        silentSamples = 0;
    }

    void SpaceFx::process (juce::AudioBuffer<float>& bus)
    {
        const int n = bus.getNumSamples();
        const int channels = bus.getNumChannels();

        if (n < 1 || channels < 1 || echo.getRingSize() <= 0)
            return;

        // The flag is cleared before the level is read: a change arriving in between raises it
        // again for the next block and is not lost.
        if (paramsChanged.exchange (false))
            applyReverbPreset();

        float peak = 0.0f;
        if (! bus.hasBeenCleared())
            for (int c = 0; c < channels; ++c)
                peak = juce::jmax (peak, bus.getMagnitude (c, 0, n));

        if (peak >= 0.00001f)
        {
            silentSamples = 0;
        }
        else
        {
            // Until then silent blocks are still processed, which lets the echo and reverb tails
            // ring out. The count stops growing once past the limit.
            if ((double) silentSamples > 8.0 * sampleRate)
                return;
            silentSamples += n;
        }

        const int currentLevel = juce::jlimit (0, numLevels - 1, level.load());
        if (currentLevel == Level::dry)
            return;

        const auto& row = rowOf (currentLevel);
        float* left = bus.getWritePointer (0);
        float* right = channels > 1 ? bus.getWritePointer (1) : nullptr;

        if (row.echoLevel > 0.0f)
        {
            const double bpm = juce::jlimit (40.0, 220.0, std::isfinite (tempo.load()) ? tempo.load() : 90.0);
            SpaceEcho::Settings settings;
            // At 90 bpm the plate's half beat gives 60 / 90 * 0.5, about 0.33 s. The longest case,
            // one beat at 40 bpm, is 1.5 s and fits the four-second rings.
            settings.delaySeconds = 60.0 / bpm * row.echoBeats;
            settings.tone = row.tone;
            settings.feedback = row.feedback;
            settings.level = row.echoLevel;
            echo.process (left, right, n, settings);
        }

        if (right != nullptr)
            reverb.processStereo (left, right, n);
        else
            reverb.processMono (left, n);
    }
}
