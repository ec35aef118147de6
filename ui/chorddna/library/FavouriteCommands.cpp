#include "ui/chorddna/library/FavouriteCommands.h"

#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "processor/DravikAudioProcessor.h"
#include "ui/shell/overlays/FileChoosers.h"

namespace dvk::dna::favourites
{
juce::String getFavouriteStudyId (const DravikAudioProcessor& processor)
{
    return processor.isVariation ? processor.originalStudy.id : processor.currentStudy.id;
}

bool toggleFavourite (Catalogue& catalogue, const juce::String& id)
{
    if (id.isEmpty())
        return true;

    const auto before = catalogue.favourites;
    if (catalogue.favourites.contains (id, false))
        catalogue.favourites.removeString (id, false);
    else
        catalogue.favourites.add (id);

    if (catalogue.saveFavourites())
        return true;

    // The star keeps showing what the file holds.
    catalogue.favourites = before;
    return false;
}

juce::String reduceTitle (const juce::String& title)
{
    return title.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -").trim();
}

juce::File getMidiExportProposal (const juce::String& title)
{
    // A title with nothing left after reduction would propose ".mid", a hidden file.
    const auto reduced = reduceTitle (title);
    const auto name = (reduced.isEmpty() ? juce::String ("ZOLVA Chord DNA") : reduced) + ".mid";
    return startLocation (platform::getMusicFolder(), name);
}

std::unique_ptr<juce::FileChooser> makeMidiExportChooser (const juce::String& title)
{
    return makeFileChooser ("Export the eight bars as MIDI", getMidiExportProposal (title), "*.mid");
}

juce::File withMidiExtension (const juce::File& chosen)
{
    return withExtensionAppended (chosen, "mid");
}

juce::String exportMidiTo (DravikAudioProcessor& processor, const juce::File& chosen)
{
    const auto target = withMidiExtension (chosen);
    const auto path = processor.exportChordDnaMidiFile();
    const juce::File produced = path.isNotEmpty() ? juce::File (path) : juce::File();

    // Copied over the target through a temporary file, so a failed copy leaves the
    // user's file as it was; the drag-out copy goes either way.
    const bool written = produced != juce::File() && produced.existsAsFile()
                      && platform::copyOutAndRemove (produced, target);

    if (produced != juce::File() && produced != target && produced.existsAsFile())
        produced.deleteFile();

    return (written ? "Exported " : "Could not write ") + target.getFileName();
}
}
