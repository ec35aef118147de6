#pragma once

#include "model/options/Drums.h"

#include <array>
#include <vector>

namespace dvk::drums
{
    /** One of the user's own drum sounds: a display name and the audio file's full path. */
    struct CustomDrum
    {
        juce::String name;
        juce::String path;

        bool operator== (const CustomDrum& other) const   { return name == other.name && path == other.path; }
        bool operator!= (const CustomDrum& other) const   { return ! operator== (other); }
    };

    using CustomDrumLists = std::array<std::vector<CustomDrum>, numCategories>;

    /** The user's own drums, kept in custom_drums.txt: one per line, the category number
        0..8, a TAB, the name, a TAB, the path. Lines with a category outside 0..8 or an
        empty name are skipped; columns after the third are ignored.

        The store is shared by the whole program: the Build page edits it on the message
        thread with add/remove and then calls save, while other threads read it. Every
        method takes the store's own lock and hands out copies. */
    class CustomDrumStore
    {
    public:
        /** Reads the file now; a missing, unreadable or empty file (or an empty File)
            gives an empty store. save() writes back to the same file. */
        explicit CustomDrumStore (const juce::File& file);

        juce::File getFile() const                          { return file; }

        CustomDrumLists getAll() const;
        std::vector<CustomDrum> getDrums (int category) const;   // empty outside 0..8
        juce::StringArray getNames (int category) const;         // empty outside 0..8
        int getNumDrums (int category) const;                    // 0 outside 0..8

        /** Appends a drum to a category. TAB, CR and LF in the name become blanks. Returns
            false (and changes nothing) for a category outside 0..8, an empty name, or a
            path holding a TAB, CR or LF (it could not be written back to the file intact).
            Changes memory only: call save() afterwards. */
        bool add (int category, const CustomDrum& drum);

        /** Removes entry `index` of a category; false when there is no such entry.
            Changes memory only: call save() afterwards. */
        bool remove (int category, int index);

        /** Rewrites the whole file: categories 0..8 in turn, each in store order, CR LF
            between lines, through a temporary file, parent folders created. Returns false
            when it could not be written, e.g. when the application-data folder is unknown. */
        bool save() const;

        /** The file's text format, for the reader and the writer. */
        static CustomDrumLists parse (const juce::String& fileText);
        static juce::String format (const CustomDrumLists& lists);

    private:
        const juce::File file;
        mutable juce::CriticalSection lock, saveLock;
        CustomDrumLists lists;

        JUCE_DECLARE_NON_COPYABLE (CustomDrumStore)
    };

    /** custom_drums.txt in the application-data folder; an empty File when that folder
        cannot be determined. */
    juce::File getCustomDrumsFile();

    /** The program-wide store, filled from getCustomDrumsFile() on the first call from any
        thread (the first fill is thread-safe). */
    CustomDrumStore& getCustomDrums();

    /** The names of a category's custom drums in store order; empty outside 0..8. */
    juce::StringArray getCustomDrumNames (int category);
}
