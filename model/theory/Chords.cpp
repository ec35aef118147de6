/*
 * Reads written chord symbols into a root, a quality and an optional slash bass, and spells them
 * back. parseChord splits off the bass, then the root, and passes the rest through
 * normaliseSuffix, so that different spellings end on one row of the quality table, whose
 * intervals it copies. The naming functions work from the parsed pitch classes; those that keep
 * the user's spelling also consult the stored text. transposeChord therefore has to rewrite that
 * text along with the pitch classes.
 */
#include "model/theory/Chords.h"
#include "model/theory/Notes.h"

namespace dvk::theory
{
    namespace
    {
        // Maps a suffix as typed to the table suffix with the same meaning; an empty target is the
        // major triad.
        struct Alias
        {
            const char* written;
            const char* becomes;
        };

        // Searched in this order; the first exact match wins.
        const Alias* getAliases (int& count)
        {
            // Case matters here: "M7" turns into "maj7", while "m7" is a table suffix of its own.
            // Each target must exist in the quality table, because the result is looked up there
            // once and not passed through the aliases again.
            static const Alias aliases[] =
            {
                { "M7", "maj7" }, { "Maj7", "maj7" }, { "MAJ7", "maj7" }, { "M9", "maj9" }, { "Maj9", "maj9" },
                { "M13", "maj13" }, { "M11", "maj11" }, { "M", "" }, { "maj", "" }, { "Maj", "" }, { "major", "" },
                { "min7", "m7" }, { "mi7", "m7" }, { "-7", "m7" }, { "min9", "m9" }, { "mi9", "m9" }, { "-9", "m9" },
                { "min11", "m11" }, { "min13", "m13" }, { "min6", "m6" }, { "min", "m" }, { "mi", "m" }, { "-", "m" },
                { "minor", "m" }, { "dom7", "7" }, { "dom", "7" }, { "halfdim", "m7b5" }, { "h7", "m7b5" },
                { "m7-5", "m7b5" }, { "o7", "dim7" }, { "o", "dim" }, { "+", "aug" }, { "6/9", "69" },
                { "m6/9", "m69" }, { "sus", "sus4" }, { "7sus", "7sus4" }, { "9sus", "9sus4" },
                { "mmaj7", "mMaj7" }, { "m/maj7", "mMaj7" }, { "mM7", "mMaj7" }, { "add2", "add9" },
                { "7#9#5", "7#5#9" }, { "7b9#5", "7#5b9" }, { "7#9b5", "7b5#9" }, { "7b9b5", "7b5b9" },
                { "7+", "7#5" }, { "+7", "7#5" }, { "7alt", "7#5#9" }
            };

            count = (int) (sizeof (aliases) / sizeof (aliases[0]));
            return aliases;
        }

        // Accepts the typed "#" and "b" as well as the Unicode flat (U+266D) and sharp (U+266F).
        bool isRootAccidental (juce::juce_wchar c) noexcept
        {
            return c == '#' || c == 'b' || c == (juce::juce_wchar) 0x266D || c == (juce::juce_wchar) 0x266F;
        }

        bool isPlainAscii (const juce::String& text) noexcept
        {
            // In UTF-8 each byte of a non-ASCII character is 0x80 or higher, so testing single
            // bytes is enough. The cast is needed because a signed char would make those bytes
            // negative.
            for (auto* p = text.toRawUTF8(); *p != 0; ++p)
                if ((unsigned char) *p >= 0x80)
                    return false;

            return true;
        }

        // Goes from signs to words, then to the table, then to the aliases. The degree sign
        // followed by "7" becomes "dim7" and is found in the table at once; "min7" needs the alias
        // search to become "m7". An unknown suffix comes back unchanged and then fails the lookup
        // in parseChord.
        juce::String normaliseSuffix (juce::String suffix)
        {
            static const juce::String triangle = juce::String::charToString ((juce::juce_wchar) 0x25B3);
            static const juce::String delta    = juce::String::charToString ((juce::juce_wchar) 0x0394);
            static const juce::String oStroke  = juce::String::charToString ((juce::juce_wchar) 0x00F8);
            static const juce::String degree   = juce::String::charToString ((juce::juce_wchar) 0x00B0);

            // The signs are all outside ASCII; most suffixes are plain ASCII and skip this.
            if (! isPlainAscii (suffix))
                suffix = suffix.replace (triangle, "maj7")
                               .replace (delta, "maj7")
                               .replace (oStroke, "m7b5")
                               .replace (degree, "dim");

            // No written form of an alias is itself a table suffix, so a suffix that is
            // already in the table needs no alias search.
            if (findChordQuality (suffix) != nullptr)
                return suffix;

            int count = 0;
            const auto* aliases = getAliases (count);

            for (int i = 0; i < count; ++i)
                if (suffix == aliases[i].written)
                    return aliases[i].becomes;

            return suffix;
        }
    }

    const std::vector<ChordQuality>& getChordQualities()
    {
        // Intervals are semitones above the root, ascending from 0, and extensions keep their
        // octave: the ninth is 14, not 2. Two suffixes may share the same notes, as "aug7" and
        // "7#5" do, so a row is identified by its suffix and not by its intervals. The table is
        // static, which keeps the row pointers from findChordQuality valid.
        static const std::vector<ChordQuality> table
        {
            { "",        { 0, 4, 7 },                "major triad" },
            { "m",       { 0, 3, 7 },                "minor triad" },
            { "dim",     { 0, 3, 6 },                "diminished triad" },
            { "aug",     { 0, 4, 8 },                "augmented triad" },
            { "5",       { 0, 7 },                   "power chord" },
            { "sus2",    { 0, 2, 7 },                "suspended second" },
            { "sus4",    { 0, 5, 7 },                "suspended fourth" },
            { "6",       { 0, 4, 7, 9 },             "major sixth" },
            { "m6",      { 0, 3, 7, 9 },             "minor sixth" },
            { "7",       { 0, 4, 7, 10 },            "dominant seventh" },
            { "maj7",    { 0, 4, 7, 11 },            "major seventh" },
            { "m7",      { 0, 3, 7, 10 },            "minor seventh" },
            { "mMaj7",   { 0, 3, 7, 11 },            "minor major seventh" },
            { "m7b5",    { 0, 3, 6, 10 },            "half-diminished" },
            { "dim7",    { 0, 3, 6, 9 },             "diminished seventh" },
            { "aug7",    { 0, 4, 8, 10 },            "augmented seventh" },
            { "7sus4",   { 0, 5, 7, 10 },            "dominant seventh suspended" },
            { "add9",    { 0, 4, 7, 14 },            "major added ninth" },
            { "madd9",   { 0, 3, 7, 14 },            "minor added ninth" },
            { "69",      { 0, 4, 7, 9, 14 },         "major six-nine" },
            { "m69",     { 0, 3, 7, 9, 14 },         "minor six-nine" },
            { "9",       { 0, 4, 7, 10, 14 },        "dominant ninth" },
            { "maj9",    { 0, 4, 7, 11, 14 },        "major ninth" },
            { "maj7#11", { 0, 4, 7, 11, 18 },        "lydian major seventh" },
            { "maj9#11", { 0, 4, 7, 11, 14, 18 },    "lydian major ninth" },
            { "m9",      { 0, 3, 7, 10, 14 },        "minor ninth" },
            { "7b9",     { 0, 4, 7, 10, 13 },        "dominant seventh flat ninth" },
            { "7#9",     { 0, 4, 7, 10, 15 },        "dominant seventh sharp ninth" },
            { "7#11",    { 0, 4, 7, 10, 18 },        "dominant seventh sharp eleventh" },
            { "7#5",     { 0, 4, 8, 10 },            "dominant seventh sharp fifth" },
            { "7b5",     { 0, 4, 6, 10 },            "dominant seventh flat fifth" },
            { "7#5#9",   { 0, 4, 8, 10, 15 },        "altered dominant" },
            { "7#5b9",   { 0, 4, 8, 10, 13 },        "altered dominant" },
            { "7b5#9",   { 0, 4, 6, 10, 15 },        "altered dominant" },
            { "7b5b9",   { 0, 4, 6, 10, 13 },        "altered dominant" },
            { "9sus4",   { 0, 5, 7, 10, 14 },        "ninth suspended fourth" },
            { "11",      { 0, 7, 10, 14, 17 },       "dominant eleventh" },     // no third
            { "m11",     { 0, 3, 7, 10, 14, 17 },    "minor eleventh" },
            { "maj11",   { 0, 4, 7, 11, 14, 17 },    "major eleventh" },
            { "13",      { 0, 4, 7, 10, 14, 21 },    "dominant thirteenth" },
            { "m13",     { 0, 3, 7, 10, 14, 21 },    "minor thirteenth" },
            { "maj13",   { 0, 4, 7, 11, 14, 21 },    "major thirteenth" }
        };

        return table;
    }

    // The comparison is exact and case-sensitive. An empty suffix is a proper key and finds the
    // major triad.
    const ChordQuality* findChordQuality (const juce::String& suffix)
    {
        for (const auto& row : getChordQualities())
            if (row.suffix == suffix)
                return &row;

        return nullptr;
    }

    // Fills the result step by step, and sets valid only once the suffix has matched a table row.
    // An unknown suffix still leaves root and bass filled in, so callers must test valid before
    // relying on the intervals.
    ParsedChord parseChord (const juce::String& symbol)
    {
        ParsedChord chord;
        chord.text = symbol.trim();

        // A lone "-" means no chord, whereas after a root it is an alias for minor, as in "C-".
        if (chord.text.isEmpty() || chord.text.equalsIgnoreCase ("N.C.") || chord.text == "-")
            return chord;

        auto working = chord.text;

        // Slash bass. A bass text with a digit stays in the suffix ("6/9", "C/E7").
        const int slash = working.lastIndexOfChar ('/');

        // A slash at position 0 would leave no root in front of it, so it is not treated as a bass
        // separator.
        if (slash >= 1)
        {
            const auto bassText = working.substring (slash + 1);
            const int bass = parseNoteName (bassText);

            // "Am/G" is cut to "Am" with bass G. When the text after the slash is not a note name,
            // nothing is cut and the slash stays part of the suffix.
            if (bass >= 0 && ! bassText.containsAnyOf ("0123456789"))
            {
                chord.bass = bass;
                working = working.substring (0, slash);
            }
        }

        // Root: a letter, with an accidental when the second character is one.
        auto p = working.getCharPointer();
        const auto first = p.getAndAdvance();
        // A "b" straight after the letter is read as a flat, so "Bb7" is the root Bb with suffix
        // "7". The test of first keeps the code from looking beyond the end of an empty text.
        const bool twoCharacterRoot = first != 0 && isRootAccidental (*p);
        const int rootLength = twoCharacterRoot ? 2 : 1;

        const int root = parseNoteName (working.substring (0, rootLength));

        if (root < 0)
            return chord;

        chord.root = root;

        // The trim allows a blank between root and quality, as in "C maj7".
        auto suffix = working.substring (rootLength).trim();

        if (suffix.isNotEmpty())
            suffix = normaliseSuffix (suffix);

        if (const auto* row = findChordQuality (suffix))
        {
            // Takes the table's spelling instead of the typed one, so "Cmin7" is named "Cm7" from
            // here on.
            chord.suffix = row->suffix;
            chord.intervals = row->intervals;
            chord.valid = true;
        }

        return chord;
    }

    // Works from the pitch classes alone and ignores the stored text, so preferFlats and not the
    // user's typing decides the accidentals. A negative bass means there is no slash part.
    juce::String getChordDisplayName (const ParsedChord& chord, bool preferFlats)
    {
        auto name = getPitchClassName (chord.root, preferFlats) + chord.suffix;

        if (chord.bass >= 0)
            name << "/" << getPitchClassName (chord.bass, preferFlats);

        return name;
    }

    juce::String spellNoteAsWritten (const juce::String& written, int pitchClass, bool preferFlats)
    {
        auto p = written.trimStart().getCharPointer();
        const auto letter = juce::CharacterFunctions::toUpperCase (p.getAndAdvance());
        const auto accidental = *p;

        if (letter >= 'A' && letter <= 'G')
        {
            juce::String name = juce::String::charToString (letter);
            // Unicode accidentals are rewritten as plain "#" or "b", so the returned name has one
            // form however it was typed.
            if (isRootAccidental (accidental))
                name << (accidental == '#' || accidental == (juce::juce_wchar) 0x266F ? "#" : "b");

            // The written name is kept only while it still names the wanted pitch class: "Db"
            // stays "Db" for 1, but for 2 the standard name is used instead.
            if (parseNoteName (name) == wrapPitchClass (pitchClass))
                return name;
        }

        return getPitchClassName (pitchClass, preferFlats);
    }

    juce::String getRootSpelling (const ParsedChord& chord, bool preferFlats)
    {
        return spellNoteAsWritten (chord.text, chord.root, preferFlats);
    }

    // Combines the typed spelling of root and bass with the table's suffix: "Dbmin7/Ab" gives
    // "Dbm7/Ab".
    juce::String getChordSymbolAsWritten (const ParsedChord& chord, bool preferFlats)
    {
        auto name = getRootSpelling (chord, preferFlats) + chord.suffix;

        if (chord.bass >= 0)
        {
            // Searches for the last slash just as parseChord does, so both read the same bass
            // text.
            const int slash = chord.text.lastIndexOfChar ('/');
            name << "/" << spellNoteAsWritten (slash >= 0 ? chord.text.substring (slash + 1) : juce::String(),
                                               chord.bass, preferFlats);
        }

        return name;
    }

    // Takes the chord by value, so the caller's own chord is not altered; suffix and intervals
    // stay, as they are relative to the root.
    ParsedChord transposeChord (ParsedChord chord, int semitones)
    {
        // Wrapping the shift before adding keeps the sum small however large semitones is. Root 9
        // moved up by 5 gives 14, which wraps to 2.
        const int shift = wrapPitchClass (semitones);
        chord.root = wrapPitchClass (wrapPitchClass (chord.root) + shift);

        // A negative bass marks a chord without one; wrapping it would turn the mark into a real
        // note.
        if (chord.bass >= 0)
            chord.bass = wrapPitchClass (wrapPitchClass (chord.bass) + shift);

        // Must follow both shifts, since the name is built from the new root and bass. Passing
        // false asks for names without a preference for flats, so a typed "Db" does not carry its
        // spelling over.
        chord.text = getChordDisplayName (chord, false);
        return chord;
    }
}
