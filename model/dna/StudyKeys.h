#pragma once

#include <juce_core/juce_core.h>

// The member names of a study as study files, the variations file and a saved variation
// hold it, each written and read through the one constant here.
namespace dvk::dna::studyKeys
{
    inline const juce::Identifier id               { "id" };
    inline const juce::Identifier title            { "title" };
    inline const juce::Identifier artist           { "artist" };
    inline const juce::Identifier genre            { "genre" };
    inline const juce::Identifier category         { "category" };
    inline const juce::Identifier mood             { "mood" };
    inline const juce::Identifier complexity       { "complexity" };
    inline const juce::Identifier subtitle         { "subtitle" };
    inline const juce::Identifier bpm              { "bpm" };
    inline const juce::Identifier key              { "key" };
    inline const juce::Identifier timeSignature    { "timeSignature" };
    inline const juce::Identifier bars             { "bars" };
    inline const juce::Identifier status           { "status" };
    inline const juce::Identifier harmonicShape    { "harmonicShape" };
    inline const juce::Identifier sourceReference  { "sourceReference" };
    inline const juce::Identifier reviewedBy       { "reviewedBy" };
    inline const juce::Identifier confidence       { "confidence" };
    inline const juce::Identifier chords           { "chords" };
    inline const juce::Identifier educationalNotes { "educationalNotes" };
    inline const juce::Identifier tags             { "tags" };

    // A chord.
    inline const juce::Identifier symbol           { "symbol" };
    inline const juce::Identifier startBeats       { "startBeats" };
    inline const juce::Identifier lengthBeats      { "lengthBeats" };
    inline const juce::Identifier velocity         { "velocity" };
    inline const juce::Identifier inversion        { "inversion" };
    inline const juce::Identifier gateBeats        { "gateBeats" };

    // The review template's note to the reviewer; never read back.
    inline const juce::Identifier instructions     { "_instructions" };
}
