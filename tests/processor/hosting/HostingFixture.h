#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/DravikAudioProcessor.h"

// Helpers of the hosting tests around our own sine instrument (one sine per held note at
// the note's pitch, velocity as level, note-off ends it at once).
namespace dvk::test::hosting
{
    inline juce::File sineBundle()   { return juce::File (ZOLVA_TEST_SINE_BUNDLE); }

    /** The description of the sine instrument at a bundle path, read straight from the
        bundle; an empty description when it cannot be read. */
    inline juce::PluginDescription describe (const juce::File& bundle = sineBundle())
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());
        return found.isEmpty() ? juce::PluginDescription() : *found[0];
    }

    /** A copy of the bundle in a folder, as an installed plug-in would be. */
    inline juce::File installBundle (const juce::File& folder, const juce::String& name = "ZolvaTestSine.vst3")
    {
        folder.createDirectory();
        auto target = folder.getChildFile (name);
        sineBundle().copyDirectoryTo (target);
        return target;
    }

    /** A folder that looks like a VST3 bundle but whose library cannot be loaded. */
    inline juce::File writeBrokenBundle (const juce::File& folder, const juce::String& name = "Broken.vst3")
    {
        auto bundle = folder.getChildFile (name);
        auto library = bundle.getChildFile ("Contents/x86_64-linux/" + name.upToLastOccurrenceOf (".", false, false) + ".so");
        library.getParentDirectory().createDirectory();
        library.replaceWithText ("not a shared library");
        return bundle;
    }


    /** A clip of notes (pitch, start s, end s), velocity 100, channel 1. */
    inline juce::MidiMessageSequence makeClip (std::initializer_list<std::tuple<int, double, double>> notes)
    {
        juce::MidiMessageSequence clip;
        for (auto [note, start, end] : notes)
        {
            clip.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), start);
            clip.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), end);
        }
        clip.updateMatchedPairs();
        return clip;
    }
}
