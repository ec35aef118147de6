// The layer switches, the preset queries, installing presets and the pool jobs that load
// a preset's file into a sampler layer.
#include "processor/DravikAudioProcessor.h"

void DravikAudioProcessor::setLayerEnabled (int layer, bool on)
{
    layer = juce::jlimit (0, 1, layer);
    layerOn[(size_t) layer].store (on);

    // A request to the audio thread: the held keys clear now, the voices at its next block.
    if (! on)
        layers[(size_t) layer].allNotesOff();
}

bool DravikAudioProcessor::isNoteHeld (int note) const
{
    if (note < 0 || note > 127)
        return false;

    for (size_t i = 0; i < layers.size(); ++i)
        if (layerOn[i].load() && layers[i].isKeyDown (note))
            return true;

    return false;
}

int DravikAudioProcessor::installInstruments (const juce::File& folder)
{
    const int installed = presetLibrary.installFromFolder (folder);
    presetLibrary.rescan();
    return installed;
}

juce::String DravikAudioProcessor::getChordVoicePreset() const
{
    return chordVoicePresetKey;
}

void DravikAudioProcessor::setChordVoiceFollowsLayer (bool on)
{
    chordVoiceFollowsLayer.store (on);

    if (! on || chordVoiceSyncGuard)
        return;

    auto key = layerPresetKeys[0];
    if (key.isEmpty())
        key = layers[0].getPresetKey();

    if (key.isNotEmpty() && key != chordVoicePresetKey)
    {
        chordVoiceSyncGuard = true;
        setChordVoicePreset (key);
        chordVoiceSyncGuard = false;
    }
}

juce::String DravikAudioProcessor::getLayerPresetName (int layer) const
{
    const auto index = (size_t) juce::jlimit (0, 1, layer);
    const auto& chosen = layerPresetKeys[index];
    return chosen.isNotEmpty() ? chosen : layers[index].getPresetKey();
}

//==============================================================================
// Loads. Jobs for one layer may finish in any order: the layer installs only the file of
// its newest request, and a flag falls only when no load of its layers is pending, so an
// older job that ends late neither brings back a stale sample nor clears the flag of a
// newer load still running. The request and the flag change together under
// presetLoadLock, so a job checking "pending" never races a new request being raised.

juce::uint32 DravikAudioProcessor::beginLayerPresetLoad (int layer)
{
    layer = juce::jlimit (0, 1, layer);

    const juce::ScopedLock sl (presetLoadLock);
    const auto request = layers[(size_t) layer].beginLoadRequest();
    layerLoading.store (true);
    return request;
}

juce::uint32 DravikAudioProcessor::beginChordVoicePresetLoad()
{
    const juce::ScopedLock sl (presetLoadLock);
    const auto request = chordVoiceLayer.beginLoadRequest();
    chordVoiceLoading.store (true);
    chordVoiceEnabled.store (true);
    return request;
}

void DravikAudioProcessor::layerPresetLoadJob (const dvk::InstrumentLibrary::Preset& preset, int layer,
                                               juce::uint32 request)
{
    layer = juce::jlimit (0, 1, layer);

    // A failed load keeps the layer's previous sample; nothing is reported.
    layers[(size_t) layer].loadPreset (preset, request);

    const juce::ScopedLock sl (presetLoadLock);
    if (! layers[0].isLoadPending() && ! layers[1].isLoadPending())
        layerLoading.store (false);
}

void DravikAudioProcessor::chordVoicePresetLoadJob (const dvk::InstrumentLibrary::Preset& preset,
                                                    juce::uint32 request)
{
    chordVoiceLayer.loadPreset (preset, request);
    applyChordVoiceSettings();

    const juce::ScopedLock sl (presetLoadLock);
    if (! chordVoiceLayer.isLoadPending())
        chordVoiceLoading.store (false);
}
