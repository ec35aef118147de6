/*
 * Fixes the text of the element and attribute names used in a take's XML as juce::Identifier
 * objects. The C++ names are for the code alone, while the quoted strings are what stands in the
 * file, so a constant can be renamed freely but changing its string leaves values in takes already
 * saved under the old name unfound. Being inline, each constant is one object for the whole
 * program, however many sources include it.
 */
#pragma once

#include <juce_core/juce_core.h>

// The names in a take's take.xml, each written and read through the one constant here.
namespace dvk::takes::xmlKeys
{
    inline const juce::Identifier take          { "Take" };
    inline const juce::Identifier stem          { "Stem" };

    // The take.
    inline const juce::Identifier version       { "version" };
    inline const juce::Identifier sampleRate    { "sampleRate" };
    // The string is shorter than the constant's name here, as with several below; a search through
    // a saved take has to use the quoted form.
    inline const juce::Identifier totalLength   { "totalLen" };
    inline const juce::Identifier stemsReady    { "stemsReady" };
    inline const juce::Identifier degraded      { "degraded" };
    inline const juce::Identifier masterGain    { "masterGain" };
    inline const juce::Identifier songId        { "songId" };
    inline const juce::Identifier lyrics        { "lyrics" };
    inline const juce::Identifier swing         { "swing" };
    inline const juce::Identifier energy        { "energy" };
    // Also used on the Analysis child. An attribute belongs to its own element, so the two values
    // don't clash, but changing the string changes both places.
    inline const juce::Identifier bpm           { "bpm" };
    inline const juce::Identifier root          { "root" };
    inline const juce::Identifier scale         { "scale" };
    inline const juce::Identifier mixPeak       { "mixPeak" };

    // A stem.
    inline const juce::Identifier index         { "i" };
    inline const juce::Identifier hasContent    { "hasContent" };
    inline const juce::Identifier gain          { "gain" };
    inline const juce::Identifier pan           { "pan" };
    inline const juce::Identifier mute          { "mute" };
    inline const juce::Identifier solo          { "solo" };
    inline const juce::Identifier locked        { "locked" };
    inline const juce::Identifier halftime      { "halftime" };
    inline const juce::Identifier pitch         { "pitch" };
    // The on/off state and the amounts go under separate names, so neither can stand in for the
    // other when read.
    inline const juce::Identifier effects       { "fx" };
    inline const juce::Identifier effectAmounts { "fxAmt" };
    inline const juce::Identifier eq            { "eq" };
    inline const juce::Identifier peak          { "peak" };
    inline const juce::Identifier notes         { "notes" };

    // The Producer Analysis card as the take showed it (a child after the stems); bpm,
    // scale and energy-like numbers share the names above.
    inline const juce::Identifier analysis      { "Analysis" };
    inline const juce::Identifier key           { "key" };
    inline const juce::Identifier groove        { "groove" };
    inline const juce::Identifier mood          { "mood" };
    inline const juce::Identifier chordType     { "chordType" };
    inline const juce::Identifier humanInput    { "humanInput" };
    inline const juce::Identifier complexity    { "complexity" };
    inline const juce::Identifier promptMode    { "promptMode" };
}
