#pragma once

#include "model/dna/Study.h"

#include <optional>
#include <vector>

namespace dvk
{
    /** The Chord DNA folder: Ostrelle/ZOLVA/ChordDNA below the application-data folder.
        Forms the path only and creates nothing; an empty File when the application-data
        folder is unknown (the program never falls back to the current folder). */
    juce::File getChordDnaFolder();
}

namespace dvk::dna
{
    /** The Chord DNA library in memory, with its small user store on disk: favourites.txt,
        recent.txt and variations.json in the Chord DNA folder, and the reviewed studies of its
        "verified" sub-folder that are imported over the built-in ones at every load.

        Not thread-safe: one thread (the message thread) uses a catalogue at a time. */
    class Catalogue
    {
    public:
        /** Filter of findStudies. Empty texts, 0 and false set no condition. */
        struct Query
        {
            juce::String searchText;     // substring of title, artist, genre, subtitle and tags, ignoring case
            juce::String category;
            juce::String artist;
            juce::String key;
            juce::String mood;
            juce::String complexity;
            int minBpm = 0;
            int maxBpm = 0;
            bool favouritesOnly = false;
            bool playableOnly = false;
            bool recentOnly = false;     // the result then follows the recent order
        };

        /** The recent list never holds more than this after markRecent. */
        static constexpr int maxRecentStudies = 24;

        /** Files larger than this are not read (user store and imports alike). */
        static constexpr juce::int64 maxStudyFileBytes = 16 * 1024 * 1024;

        Catalogue() = default;
        virtual ~Catalogue() = default;
        Catalogue (const Catalogue&) = default;
        Catalogue& operator= (const Catalogue&) = default;
        Catalogue (Catalogue&&) = default;
        Catalogue& operator= (Catalogue&&) = default;

        std::vector<Study> studies;      // library order: built-in (imports applied in place), then variations
        std::vector<Study> variations;   // the user's variations (ids "var_..."), also present in studies
        juce::StringArray favourites;    // in the order they were marked
        juce::StringArray recent;        // most recent first

        /** Entries of variations.json that are not usable variations (damaged, not valid, or
            with an id the lists cannot hold), kept as read and written back after the others. */
        std::vector<juce::var> unusableVariations;

        //==============================================================================
        /** Rebuilds every list: the built-in studies, then favourites, recent studies, user
            variations, the reviewed imports of the verified folder, and the variations merged
            in last. */
        void load();

        /** Replaces `studies` with the built-in catalogue. Virtual so that a test can put a
            small table of its own in its place. */
        virtual void buildBuiltInStudies();

        /** Reads favourites.txt, recent.txt and variations.json into their lists (emptied
            first); `studies` is not touched. Ids holding a TAB and variations that fail
            validation or hold CR, LF or TAB in their id are not used (the latter are kept in
            unusableVariations). */
        void loadUserStores();

        //==============================================================================
        /** A copy of the first study with this id (exact comparison), or nothing. */
        std::optional<Study> findStudy (const juce::String& id) const;

        /** Index in `studies` of the first study with this id, or -1. */
        int indexOfStudy (const juce::String& id) const;

        /** Copies of the studies that pass every set condition of the query: in recent order
            for a recent-only query, otherwise playable studies first, each group in library
            order. */
        std::vector<Study> findStudies (const Query& query) const;

        /** Replaces the first study with the same id in place, or appends a copy. In memory only.
            A study whose id holds a CR, LF or TAB is refused: the id lists keep one id a line. */
        void addOrReplace (const Study& study);

        //==============================================================================
        /** Stores a copy as a user variation and rewrites variations.json. A study whose id does
            not begin with "var_" gets a new id made from the current time in milliseconds,
            never one already in use. Returns the id the variation was stored under. */
        juce::String addUserVariation (const Study& study);

        /** Deletes a user variation from both lists; true when one went from `variations`
            (variations.json is then rewritten). Ids that do not begin with "var_" are refused. */
        bool removeVariation (const juce::String& id);

        void saveVariations() const;

        bool isFavourite (const juce::String& id) const;
        void setFavourite (const juce::String& id, bool shouldBeFavourite);
        bool saveFavourites() const;     // false when the file could not be written

        /** Moves the id to the front of the recent list, keeps at most 24, rewrites recent.txt.
            An empty id does nothing. */
        void markRecent (const juce::String& id);
        void saveRecent() const;

        //==============================================================================
        /** Distinct values over `studies`, first occurrences kept, sorted ignoring case. Keys
            and moods leave out the empty text; artists keep it. */
        juce::StringArray getDistinctKeys() const;
        juce::StringArray getDistinctMoods() const;
        juce::StringArray getDistinctArtists() const;

        int countPendingStudies() const;
        int countPlayableStudies() const;

        //==============================================================================
        /** Every problem of the library, one text each; empty when there is none. */
        juce::StringArray selfCheck() const;

        /** Writes the review template of one study (status "verified" plus the reviewer's
            instructions, one line of JSON). False, writing nothing, for an unknown id; false
            when the write fails. */
        bool exportTemplate (const juce::String& id, const juce::File& target) const;

        /** Writes every study that is not a user variation, in library order, as one JSON array.
            False when the write fails. */
        bool exportCatalogue (const juce::File& target) const;

        /** Imports the reviewed records of one file (one study object or an array of them) over
            the catalogue's studies, in memory only. Every refusal appends one text or more to
            `messages`; returns the number of records imported. */
        int importFile (const juce::File& file, juce::StringArray& messages);

        /** importFile for every *.json file directly in the verified sub-folder, in the order of
            their names; messages and counts are discarded. */
        void importVerifiedFolder();
    };

    /** The instructions a review template carries for the reviewer. */
    juce::String getReviewTemplateInstructions();

    /** Where the catalogue export is proposed: "zolva-chord-dna-catalogue.json" in Documents. */
    juce::File getDefaultCatalogueExportFile();

    /** Where a study's review template is proposed: the id followed by ".json" in Documents.
        Characters that could leave the folder or are not allowed in file names are replaced by
        "_", so the proposal always names a file directly in Documents. */
    juce::File getDefaultTemplateFile (const juce::String& studyId);
}
