#pragma once

#include <juce_core/juce_core.h>

// The names of the build specification's tree: the root of a project file and a child of
// the plug-in state. Each is written and read through the one constant here.
namespace dvk::specKeys
{
    inline const juce::Identifier tree          { "DravikSpec" };

    inline const juce::Identifier bpm           { "bpm" };
    inline const juce::Identifier root          { "root" };
    inline const juce::Identifier scale         { "scale" };
    inline const juce::Identifier groove        { "groove" };
    inline const juce::Identifier melody        { "melody" };
    inline const juce::Identifier harmony       { "harmony" };
    inline const juce::Identifier mood          { "mood" };
    inline const juce::Identifier arrangement   { "arrangement" };
    inline const juce::Identifier lyrics        { "lyrics" };
    inline const juce::Identifier composeMode   { "composeMode" };
    inline const juce::Identifier prompt        { "prompt" };
    inline const juce::Identifier voiceGender   { "voiceGender" };

    /** "drum0", "drum1" ..: a drum category's selection. */
    const juce::Identifier& drum (int category);

    /** "instOn0" .. and "instSel0" ..: an instrument family's switch and selection. */
    const juce::Identifier& instOn (int family);
    const juce::Identifier& instSel (int family);
}
