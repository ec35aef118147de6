#pragma once

#include <juce_core/juce_core.h>

namespace dvk::options
{
    /** The user's own genres, kept in custom_grooves.txt: one name per line.

        Reading trims every name, drops empty lines and drops names that repeat an earlier
        one ignoring case. The store is shared by the whole program: the Build page edits
        it on the message thread with add/remove and then calls save, while other threads
        read it. Every method takes the store's own lock and hands out copies. */
    class CustomGrooveStore
    {
    public:
        /** Reads the file now; a missing, unreadable or empty file (or an empty File)
            gives an empty store. save() writes back to the same file. */
        explicit CustomGrooveStore (const juce::File& file);

        juce::File getFile() const                   { return file; }

        juce::StringArray getNames() const;
        int size() const;
        bool contains (const juce::String& name) const;     // ignoring case, after trimming

        /** Adds a name at the end. TAB, CR and LF become blanks and the name is trimmed;
            returns false (and changes nothing) when the result is empty or already in the
            store ignoring case. Changes memory only: call save() afterwards. */
        bool add (const juce::String& name);

        /** Removes the entry equal to the name ignoring case; false when there is none.
            Changes memory only: call save() afterwards. */
        bool remove (const juce::String& name);

        /** Rewrites the whole file (CR LF between names, through a temporary file, parent
            folders created). Returns false when it could not be written, e.g. when the
            application-data folder is unknown. */
        bool save() const;

        /** The file's text format, for the reader and the writer. */
        static juce::StringArray parse (const juce::String& fileText);
        static juce::String format (const juce::StringArray& names);

    private:
        const juce::File file;
        mutable juce::CriticalSection lock, saveLock;
        juce::StringArray names;

        JUCE_DECLARE_NON_COPYABLE (CustomGrooveStore)
    };

    /** custom_grooves.txt in the application-data folder; an empty File when that folder
        cannot be determined. */
    juce::File getCustomGroovesFile();

    /** The program-wide store, filled from getCustomGroovesFile() on the first call from
        any thread (the first fill is thread-safe). */
    CustomGrooveStore& getCustomGrooves();
}
