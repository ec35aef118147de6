#include "processor/DravikAudioProcessor.h"

// The audio thread's side of the processor: preparation and the audio callback.

void DravikAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
    blockSize = juce::jmax (16, maximumBlockSize);
    scratchBuffer.setSize (2, blockSize, false, true, false);
    instrumentBus.setSize (2, blockSize, false, true, false);
    chordDnaBus.setSize (2, blockSize, false, true, false);
    chordVoiceBuffer.setSize (2, blockSize, false, true, false);

    for (auto& layer : layers)
        layer.prepare (sampleRate, blockSize);
    instrumentFx.prepare (sampleRate, blockSize);
    arpeggiator.prepare (sampleRate);
    chordVoiceLayer.prepare (sampleRate, blockSize);
    previewSynth.prepare (sampleRate);
    spaceFx.prepare (sampleRate);
    chordPlayer.prepare (sampleRate, blockSize);
}

void DravikAudioProcessor::releaseResources() {}

void DravikAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}
