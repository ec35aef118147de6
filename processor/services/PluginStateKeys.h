/*
 * Defines the tree and property names of the saved state as shared JUCE identifiers, grouped by
 * the part of the state they belong to. Saved data is found by the text in the braces, not by the
 * constant's name: a constant can be renamed freely, but a changed text no longer matches states
 * saved before, and their values read as absent. As inline constants they are one object each
 * across the program, however many sources include them.
 */
#pragma once

#include <juce_core/juce_core.h>

// The names in the plug-in state the host keeps, each written and read through the one
// constant here. A name stands for the same thing in every tree that uses it.
namespace dvk::pluginStateKeys
{
    // The trees.
    inline const juce::Identifier root          { "DravikState" };
    // The stored texts of the layer tree and the hosted tree differ by a single digit,
    // "Instrument2" and "Instrument". Exchanging them would make each reader look into the other's
    // tree in states already saved.
    inline const juce::Identifier layerTree     { "Instrument2" };
    inline const juce::Identifier chordTree     { "ChordDna" };
    inline const juce::Identifier effectsTree   { "InstrumentFx" };
    inline const juce::Identifier hostedTree    { "Instrument" };

    // The root.
    inline const juce::Identifier masterGain    { "masterGain" };
    inline const juce::Identifier takeId        { "takeId" };

    // An instrument layer (also "layer" of a hosted instrument: layered over the stem).
    inline const juce::Identifier layer         { "layer" };
    inline const juce::Identifier on            { "on" };
    inline const juce::Identifier preset        { "preset" };
    inline const juce::Identifier attack        { "attack" };
    inline const juce::Identifier decay         { "decay" };
    inline const juce::Identifier sustain       { "sustain" };
    inline const juce::Identifier release       { "release" };
    inline const juce::Identifier mono          { "mono" };
    inline const juce::Identifier legato        { "legato" };
    inline const juce::Identifier glide         { "glide" };
    inline const juce::Identifier level         { "level" };
    inline const juce::Identifier transpose     { "transpose" };

    // The effect chain.
    inline const juce::Identifier analogOn      { "analogOn" };
    inline const juce::Identifier analogAmount  { "analogAmount" };
    inline const juce::Identifier wobble        { "wobble" };
    inline const juce::Identifier drive         { "drive" };
    inline const juce::Identifier noise         { "noise" };
    inline const juce::Identifier hfLoss        { "hfLoss" };
    inline const juce::Identifier delayOn       { "delayOn" };
    inline const juce::Identifier sync          { "sync" };
    inline const juce::Identifier feedback      { "feedback" };
    // A tree holds one value per property name, so settings that recur across effects carry the
    // effect in their name: a plain "mix" for both delay and reverb would let the second write
    // replace the first.
    inline const juce::Identifier delayMix      { "delayMix" };
    inline const juce::Identifier delayTone     { "delayTone" };
    inline const juce::Identifier pingPong      { "pingPong" };
    inline const juce::Identifier reverbOn      { "reverbOn" };
    inline const juce::Identifier room          { "room" };
    inline const juce::Identifier size          { "size" };
    inline const juce::Identifier reverbMix     { "reverbMix" };
    inline const juce::Identifier predelay      { "predelay" };

    // The Chord DNA player ("transpose" as above).
    inline const juce::Identifier study         { "study" };
    inline const juce::Identifier source        { "source" };
    inline const juce::Identifier isVariation   { "isVariation" };
    inline const juce::Identifier octave        { "octave" };
    inline const juce::Identifier inversion     { "inversion" };
    inline const juce::Identifier spread        { "spread" };
    inline const juce::Identifier velocity      { "velocity" };
    inline const juce::Identifier humanize      { "humanize" };
    inline const juce::Identifier swing         { "swing" };
    inline const juce::Identifier voiceLeading  { "voiceLeading" };
    inline const juce::Identifier tone          { "tone" };
    inline const juce::Identifier space         { "space" };
    // Differs from the hosted tree's "Instrument" only in its first letter. Identifiers are
    // case-sensitive, so the two never match.
    inline const juce::Identifier instrument    { "instrument" };
    // Kept apart from "level" above, so the two can't be read for one another.
    inline const juce::Identifier voiceLevel    { "voiceLevel" };
    inline const juce::Identifier bpm           { "bpm" };
    inline const juce::Identifier loop          { "loop" };
    inline const juce::Identifier metronome     { "metronome" };
    inline const juce::Identifier hostSync      { "hostSync" };
    inline const juce::Identifier variationJson { "variationJson" };

    // A hosted instrument ("layer" as above).
    inline const juce::Identifier stem          { "stem" };
    inline const juce::Identifier description   { "desc" };
    // Here and in the line above, the stored text is not the constant's name: a lookup of
    // "description" or "pluginState" as a literal would find nothing.
    inline const juce::Identifier pluginState   { "state" };
}
