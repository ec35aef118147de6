// Choosing the presets of the two instrument layers and of the Chord DNA voice, and the
// Chord DNA voice level. Message thread; the files load on the pool.
#include "processor/DravikAudioProcessor.h"
#include "engine/instrument/PresetFx.h"
#include "platform/MessageThreadCheck.h"

#include <cmath>

void DravikAudioProcessor::setLayerPreset (const juce::String& key, int layer)
{
    DVK_ASSERT_MESSAGE_THREAD;

    layer = juce::jlimit (0, 1, layer);

    const auto* found = presetLibrary.findPreset (key);
    if (found == nullptr)
        return;

    // The job gets its own copy: a rescan may replace the library's list meanwhile.
    const auto preset = *found;
    {
        const juce::ScopedLock sl (specLock);
        layerPresetKeys[(size_t) layer] = key;
    }

    // One effect chain serves both layers, so a preset of either layer sets it.
    if (presetFxOn.load())
        instrumentFx.setSettings (dvk::instruments::makePresetFxSettings (preset));

    if (chordVoiceFollowsLayer.load() && layer == 0 && ! chordVoiceSyncGuard)
    {
        chordVoiceSyncGuard = true;
        setChordVoicePreset (key);
        chordVoiceSyncGuard = false;
    }

    const auto request = beginLayerPresetLoad (layer);
    pool.addJob ([this, preset, layer, request] { layerPresetLoadJob (preset, layer, request); });
}

void DravikAudioProcessor::setChordVoicePreset (const juce::String& key)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (key.isEmpty())
    {
        // Back to the built-in synth at once; the layer's sounding notes end at its next block.
        chordVoiceEnabled.store (false);
        {
            const juce::ScopedLock sl (specLock);
            chordVoicePresetKey.clear();
        }
        chordVoiceLayer.allNotesOff();
        return;
    }

    const auto* found = presetLibrary.findPreset (key);
    if (found == nullptr)
        return;

    const auto preset = *found;
    {
        const juce::ScopedLock sl (specLock);
        chordVoicePresetKey = key;
    }

    if (chordVoiceFollowsLayer.load() && ! chordVoiceSyncGuard)
    {
        chordVoiceSyncGuard = true;
        setLayerPreset (key, 0);
        chordVoiceSyncGuard = false;
    }

    const auto request = beginChordVoicePresetLoad();
    pool.addJob ([this, preset, request] { chordVoicePresetLoadJob (preset, request); });
}

void DravikAudioProcessor::setChordVoiceLevel (float level)
{
    if (! std::isfinite (level))
        return;

    level = juce::jlimit (0.0f, 2.0f, level);
    chordVoiceLevel.store (level);
    previewSynth.gain.store (level);
    applyChordVoiceSettings();
}

void DravikAudioProcessor::applyChordVoiceSettings()
{
    // The message thread and a finishing load job both get here: one at a time, so the
    // level written last is always the level stored last.
    const juce::ScopedLock sl (presetLoadLock);

    auto settings = chordVoiceLayer.getSettings();
    settings.level = chordVoiceLevel.load() * 0.13f;
    chordVoiceLayer.setSettings (settings);   // the envelope reaches the voices at the next block
}
