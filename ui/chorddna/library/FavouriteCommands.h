#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/dna/catalogue/Catalogue.h"

#include <memory>

class DravikAudioProcessor;

/** The favourite star and the MIDI export of the Chord DNA page. Message thread only. */
namespace dvk::dna::favourites
{
    /** The study the star marks: the original while a variation shows, else the loaded one. */
    juce::String getFavouriteStudyId (const DravikAudioProcessor& processor);

    /** Removes the id from the favourites when there (every entry equal to it), else appends
        it; then rewrites favourites.txt. False, with the list as it was on disk, when the file
        could not be written. An empty id does nothing. */
    bool toggleFavourite (Catalogue& catalogue, const juce::String& id);

    /** The title with every character outside letters, digits, blank and '-' removed, trimmed. */
    juce::String reduceTitle (const juce::String& title);

    /** Where the export is proposed: the reduced title + ".mid" in the Music folder. */
    juce::File getMidiExportProposal (const juce::String& title);

    std::unique_ptr<juce::FileChooser> makeMidiExportChooser (const juce::String& title);

    /** The chosen file, given the extension ".mid" when it has none. */
    juce::File withMidiExtension (const juce::File& chosen);

    /** Writes the loaded progression's MIDI file and copies it onto the chosen file (".mid"
        added when it has no extension); the temporary file is removed. Returns the status. */
    juce::String exportMidiTo (DravikAudioProcessor& processor, const juce::File& chosen);
}
