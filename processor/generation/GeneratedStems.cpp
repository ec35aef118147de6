// What a generation does to the stems it delivers: the clean-up filters of each stem,
// and the notes of the stems snapped to the key and scale of the job.

#include "processor/DravikAudioProcessor.h"
#include "processor/stems/StemEffects.h"
#include "engine/analysis/ScaleSnap.h"

#include <cmath>

namespace
{
    float dbToGain (float db)   { return std::pow (10.0f, db / 20.0f); }

    /** Snaps the notes of a sequence to the scale and folds overlapping notes of one
        pitch together. A sequence without a single note keeps its events. */
    void snapNotes (juce::MidiMessageSequence& sequence, int root, int scale)
    {
        sequence.updateMatchedPairs();

        if (dvk::analysis::getScaleDegrees (scale).empty())
            return;

        bool anyNote = false;
        for (int i = 0; i < sequence.getNumEvents() && ! anyNote; ++i)
        {
            const auto& m = sequence.getEventPointer (i)->message;
            anyNote = m.isNoteOn() && m.getVelocity() > 0;
        }

        if (anyNote)
            dvk::analysis::quantiseToScale (sequence, root, scale);
    }
}

void DravikAudioProcessor::conditionGeneratedStem (juce::AudioBuffer<float>& buffer, int stem) const
{
    const double rate = sampleRate;
    if (buffer.getNumSamples() < 1 || buffer.getNumChannels() < 1 || ! (rate > 0.0) || stem < 0 || stem >= numStems)
        return;

    using C = juce::dsp::IIR::Coefficients<float>;

    switch (stem)
    {
        case 0:
            dvk::fx::applyFilter (buffer, rate, 28.0f);
            dvk::fx::applyIirChain (buffer, { C::makePeakFilter (rate, 380.0f, 1.0f, dbToGain (-2.0f)),
                                              C::makeHighShelf (rate, 6000.0f, 0.7f, dbToGain (2.0f)) });
            break;

        case 1:
            dvk::fx::applyFilter (buffer, rate, 30.0f);
            dvk::fx::applyIirChain (buffer, { C::makePeakFilter (rate, 220.0f, 0.9f, dbToGain (-2.0f)),
                                              C::makePeakFilter (rate, 1100.0f, 0.8f, dbToGain (1.5f)) });
            break;

        case 2:
        case 3:
            dvk::fx::applyLowCut (buffer, rate, 0.45f);
            break;

        case 4:
            dvk::fx::applyLowCut (buffer, rate, 1.3f);
            break;

        case 5:
            dvk::fx::applyFilter (buffer, rate, 85.0f);
            dvk::fx::applyIirChain (buffer, { C::makePeakFilter (rate, 260.0f, 0.9f, dbToGain (-2.5f)),
                                              C::makePeakFilter (rate, 3500.0f, 0.8f, dbToGain (1.5f)),
                                              C::makeHighShelf (rate, 8000.0f, 0.7f, dbToGain (2.0f)) });
            break;

        default:
            break;
    }
}

void DravikAudioProcessor::applyGeneratedNotes (const std::array<juce::MidiMessageSequence, numStems>& notes)
{
    // The key and scale of the job that made the notes, not of an edit made since.
    int root = 0, scale = dvk::options::Scale::custom;
    {
        const juce::ScopedLock sl (statusLock);
        root = generationSpec.root;
        scale = generationSpec.scale;
    }

    bool anyInstalled = false;

    for (int i = 0; i < numStems; ++i)
    {
        if (notes[(size_t) i].getNumEvents() == 0 || stemClipEdited[(size_t) i].load())
            continue;

        juce::MidiMessageSequence clip (notes[(size_t) i]);

        if (i == 0)
            clip.updateMatchedPairs();
        else
            snapNotes (clip, root, scale);

        // The user's edit may have come while this ran: it stays.
        if (takeAudio.setClip (i, dvk::takes::SharedClip (std::move (clip)), dvk::takes::TakeAudio::ClipSource::generated))
            anyInstalled = true;
    }

    // The notes are saved with the take (they often come after its audio was saved).
    if (anyInstalled && hasTake.load())
        saveTake (false);
}
