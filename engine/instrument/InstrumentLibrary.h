#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace dvk
{
    /** The catalogue of instrument presets: audio files kept in twelve category folders
        below the Instruments folder, with their derived names, root notes and favourite marks.

        Message thread only: the library takes no lock. Load jobs receive a copy of a Preset,
        never a reference into `presets`. */
    class InstrumentLibrary
    {
    public:
        struct Preset
        {
            juce::String name;          // cleaned name, unique within its category
            juce::String displayName;   // shown to the user; may repeat within a category
            juce::String category;      // one of dvk::instruments::categoryNames()
            juce::File file;
            int rootNote = 60;          // MIDI note at which the file sounds at its own pitch
            bool isFavourite = false;

            /** category + "/" + name, e.g. "Pads/Warm Air". Compared exactly everywhere. */
            juce::String getFavouriteKey() const;
        };

        InstrumentLibrary() = default;

        /** Rebuilds `presets` from the Instruments folder and reloads the favourites. */
        void rescan();

        /** Copies the category folders of `source` into the Instruments folder (sub-folders
            flattened). Returns the number of files copied or found already present. Each copy
            goes through a temporary file that then replaces the target; the caller rescans. */
        int installFromFolder (const juce::File& source);

        /** The first preset whose key equals `key` exactly, else nullptr. The pointer is valid
            until the next rescan. */
        const Preset* findPreset (const juce::String& key) const;

        /** Adds or removes a favourite key, marks the matching presets and saves the file. */
        void setFavourite (const juce::String& key, bool on);

        /** Replaces instrument_favourites.txt (UTF-8, CR LF between lines); failures are silent. */
        void saveFavourites();

        /** Replaces `favourites` with the file's keys (trimmed, blank lines and later
            case-insensitive duplicates dropped); no file gives no favourites. */
        void loadFavourites();

        /** The category names, in their fixed order, that at least one preset has. */
        juce::StringArray getCategoriesInUse() const;

        /** The cleaned preset name of a file name; `fallback` when the cleaning leaves nothing. */
        static juce::String makeDisplayName (const juce::String& fileName, const juce::String& fallback);

        /** The root note a file name states (three trailing digits up to 127, or "key <note>"),
            else 60. */
        static int rootNoteFromFileName (const juce::String& fileName);

        /** The display name shown for a preset name in a category when no rename-table row
            matches (a short category prefix such as "Str - " dropped, all-caps words softened). */
        static juce::String deriveDisplayName (const juce::String& presetName, const juce::String& category);

        // Library state, read by the Instruments page.
        juce::Array<Preset> presets;        // scan order: categories in fixed order, files by path
        juce::StringArray favourites;       // favourite keys in file order, new ones appended
        bool hasLibraryFolder = false;      // the Instruments folder existed at the last rescan

    private:
        JUCE_DECLARE_NON_COPYABLE (InstrumentLibrary)
    };

    namespace instruments
    {
        /** "Keys", "EP", "Pads", "Plucks", "Bells", "Leads", "Synth", "Strings", "Brass",
            "Woodwinds", "Guitars", "World". */
        const juce::StringArray& categoryNames();

        /** Ostrelle/ZOLVA/Instruments below the application-data folder. */
        juce::File getInstrumentsFolder();

        /** Ostrelle/ZOLVA/instrument_favourites.txt below the application-data folder. */
        juce::File getFavouritesFile();

        struct PresetRename
        {
            juce::String category;
            juce::String presetName;
            juce::String displayName;
        };

        /** Curated display names for known library files, built once on first use. */
        const std::vector<PresetRename>& presetRenameTable();
    }
}
