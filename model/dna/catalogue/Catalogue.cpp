/*
 * Merges built-in studies, imported studies and the user's variations into one list in memory, and
 * keeps the user's part in small text and JSON files. load() comes first and its order matters,
 * because later sources replace earlier ones that share an id. Lookups and queries search
 * `studies`, while `variations` is what gets saved, so a change to a variation has to reach both
 * lists. Adding or removing a variation, marking a favourite and marking a recent study each
 * rewrite the matching file from the whole list in memory. Ids link the lists and are compared
 * with case.
 */
#include "model/dna/catalogue/Catalogue.h"
#include "model/dna/builtin/BuiltInStudies.h"

#include "model/dna/JsonText.h"
#include "model/dna/Validation.h"
#include "model/dna/catalogue/StoreFiles.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <atomic>
#include <set>

namespace dvk
{
    juce::File getChordDnaFolder()
    {
        const auto appData = platform::getAppDataFolder();

        if (appData == juce::File())
            return {};

        return appData.getChildFile ("ChordDNA");
    }
}

namespace dvk::dna
{
    namespace
    {
        const char* const variationPrefix = "var_";

        juce::File getStoreFile (const char* name)
        {
            const auto folder = getChordDnaFolder();
            // An unknown folder is passed on as an empty File, so the name is never joined to an
            // empty path.
            return folder == juce::File() ? juce::File() : folder.getChildFile (name);
        }

        // Case counts, so "VAR_1" is not a variation id. The prefix alone decides; what follows it
        // is not checked.
        bool isVariationId (const juce::String& id)
        {
            return id.startsWith (variationPrefix);
        }

        // The id lists keep one id a line and the ids are matched exactly: an id holding a
        // line break (or a TAB) would come back as other ids.
        bool isStorableId (const juce::String& id)
        {
            return ! id.containsAnyOf ("\r\n\t");
        }

        int indexOfId (const std::vector<Study>& list, const juce::String& id)
        {
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].id == id)
                    return (int) i;

            return -1;
        }

        // An id list as stored: lines trimmed, empty lines dropped, and of lines equal when
        // case is ignored only the first kept.
        juce::StringArray readIdList (const juce::File& file)
        {
            juce::String text;
            juce::StringArray ids;

            // A file that is absent, too large or otherwise not read gives an empty list, not an
            // error.
            if (storefiles::readTextFile (file, Catalogue::maxStudyFileBytes, text) != storefiles::ReadResult::ok)
                return ids;

            std::set<juce::String> seen;

            // The framework's line splitter (LF, CR LF or CR) takes linear time also on one
            // enormous line; the empty line it gives after a final line end is dropped below.
            for (auto line : juce::StringArray::fromLines (text))
            {
                line = line.trim();

                // The insert into `seen` stands last so that only accepted lines are recorded. The
                // lines "Abc", " abc " and "" give just "Abc": the second is trimmed and matches
                // in lower case, the third is empty. After the trim, only a TAB inside an id can
                // still reject it.
                if (line.isNotEmpty() && isStorableId (line) && seen.insert (line.toLowerCase()).second)
                    ids.add (line);
            }

            return ids;
        }

        // Ids that cannot be stored are left out of the file but stay in the caller's list, and
        // leaving them out does not make the result false.
        bool writeIdList (const char* name, const juce::StringArray& ids)
        {
            juce::StringArray lines;
            for (const auto& id : ids)
                if (isStorableId (id))
                    lines.add (id);

            return storefiles::writeWholeText (getStoreFile (name), platform::joinLinesCrLf (lines));
        }

        // The member pointer selects the text field to collect, so one routine serves keys, moods
        // and artists. Values differing only in case count as distinct and are all returned; case
        // is ignored only by the sort.
        juce::StringArray distinctValues (const std::vector<Study>& studies,
                                          juce::String Study::* field, bool keepEmpty)
        {
            juce::StringArray values;
            std::set<juce::String> seen;

            for (const auto& study : studies)
            {
                const auto& value = study.*field;

                if ((keepEmpty || value.isNotEmpty()) && seen.insert (value).second)
                    values.add (value);
            }

            values.sort (true);
            return values;
        }

        // Every condition that is set must hold. `search` must already be trimmed and in lower
        // case, as findStudies prepares it, because it is compared with lower-case text.
        bool passes (const Study& study, const Catalogue::Query& query, const juce::String& search,
                     const juce::StringArray& favourites, const juce::StringArray& recent)
        {
            if (search.isNotEmpty())
            {
                // The fields are joined with spaces into one text, so a search can run across a
                // field border: title "Blue" with artist "Ann" is found by "blue ann".
                const auto haystack = (study.title + " " + study.artist + " " + study.genre + " "
                                       + study.subtitle + " " + study.tags.joinIntoString (" ")).toLowerCase();

                if (! haystack.contains (search))
                    return false;
            }

            // Unlike the text search, these filters need the whole value to be equal, including
            // case.
            if (query.category.isNotEmpty()   && study.category != query.category)     return false;
            if (query.artist.isNotEmpty()     && study.artist != query.artist)         return false;
            if (query.key.isNotEmpty()        && study.key != query.key)               return false;
            if (query.mood.isNotEmpty()       && study.mood != query.mood)             return false;
            if (query.complexity.isNotEmpty() && study.complexity != query.complexity) return false;

            // Both bounds are inclusive and either may be set alone. With minBpm 90 and maxBpm 0,
            // a study at 90 or 200 passes and one at 80 fails. A study whose bpm is 0 or less
            // fails as soon as one bound is set.
            if (query.minBpm > 0 || query.maxBpm > 0)
            {
                if (study.bpm <= 0)                                     return false;
                if (query.minBpm > 0 && study.bpm < query.minBpm)       return false;
                if (query.maxBpm > 0 && study.bpm > query.maxBpm)       return false;
            }

            if (query.favouritesOnly && ! favourites.contains (study.id, false))  return false;
            if (query.playableOnly && ! isPlayable (study))                      return false;
            if (query.recentOnly && ! recent.contains (study.id, false))          return false;

            return true;
        }

        // Milliseconds since 1970, never the same value twice in this process.
        juce::int64 nextVariationStamp()
        {
            // Shared by all catalogues of the process, hence atomic although a single catalogue is
            // used by one thread at a time.
            static std::atomic<juce::int64> lastStamp { 0 };

            const auto now = juce::Time::currentTimeMillis();
            auto previous = lastStamp.load();
            juce::int64 stamp;

            do
            {
                // If the last stamp was 1000 and the clock still says 1000, this gives 1001. If
                // the clock is set back, stamps keep counting up from the last one. A failed
                // exchange reloads `previous`, so the next round computes from the newer stamp.
                stamp = juce::jmax (now, previous + 1);
            }
            while (! lastStamp.compare_exchange_weak (previous, stamp));

            return stamp;
        }
    }

    //==============================================================================
    void Catalogue::buildBuiltInStudies()
    {
        // Assigning the whole list drops imports and variations merged by an earlier load, so
        // load() can be repeated.
        studies = builtin::makeBuiltInStudies();
    }

    void Catalogue::load()
    {
        buildBuiltInStudies();
        loadUserStores();
        importVerifiedFolder();

        // When an import and a variation share an id, the variation wins because it is merged
        // after the import.
        for (const auto& variation : variations)
            addOrReplace (variation);
    }

    void Catalogue::loadUserStores()
    {
        favourites = readIdList (getStoreFile ("favourites.txt"));
        recent = readIdList (getStoreFile ("recent.txt"));
        // Emptied before the early returns below, so entries of an earlier load do not survive
        // when the file cannot be read or parsed.
        variations.clear();
        unusableVariations.clear();

        juce::String text;

        if (storefiles::readTextFile (getStoreFile ("variations.json"), maxStudyFileBytes, text) != storefiles::ReadResult::ok)
            return;

        juce::var parsed;

        if (parseJsonText (text, parsed).failed())
            return;

        if (const auto* elements = parsed.getArray())
        {
            for (const auto& element : *elements)
            {
                // Declared inside the loop so that each element starts from a fresh Study and
                // takes over no fields from the one before.
                Study study;

                // Hand-edited or damaged entries are held to the same rules as imports. One
                // that fails them is never played, but it is the user's data: it is kept as
                // read and written back with the next save.
                if (Study::fromVar (element, study) && isVariationId (study.id) && isStorableId (study.id)
                     && validateStudy (study).isEmpty())
                    variations.push_back (std::move (study));
                else
                    unusableVariations.push_back (element);
            }
        }
    }

    //==============================================================================
    std::optional<Study> Catalogue::findStudy (const juce::String& id) const
    {
        const auto index = indexOfStudy (id);

        if (index < 0)
            return std::nullopt;

        return studies[(size_t) index];
    }

    int Catalogue::indexOfStudy (const juce::String& id) const
    {
        return indexOfId (studies, id);
    }

    std::vector<Study> Catalogue::findStudies (const Query& query) const
    {
        const auto search = query.searchText.trim().toLowerCase();
        std::vector<Study> result;

        for (const auto& study : studies)
            if (passes (study, query, search, favourites, recent))
                result.push_back (study);

        if (query.recentOnly)
        {
            std::vector<Study> ordered;
            ordered.reserve (result.size());

            // The outer loop runs over `recent`, which gives the result its order: with a, b in
            // the library and b, a in `recent`, the result is b, a. Ids that match no study in the
            // result are skipped.
            for (const auto& id : recent)
                for (const auto& study : result)
                    if (study.id == id)
                        ordered.push_back (study);

            return ordered;
        }

        // The sort must be stable, since the comparison only separates playable from other studies
        // and the library order within each group has to survive.
        std::stable_sort (result.begin(), result.end(), isPlayableBefore);
        return result;
    }

    void Catalogue::addOrReplace (const Study& study)
    {
        if (! isStorableId (study.id))
            return;

        const auto index = indexOfStudy (study.id);

        // Replacing in place keeps the study's position, and with it the library order that
        // queries return.
        if (index >= 0)
            studies[(size_t) index] = study;
        else
            studies.push_back (study);
    }

    //==============================================================================
    juce::String Catalogue::addUserVariation (const Study& study)
    {
        Study copy = study;

        // A usable "var_" id is kept, so storing a variation again under its id updates it instead
        // of adding a second one.
        if (! isVariationId (copy.id) || ! isStorableId (copy.id))
        {
            // Two variations made within one millisecond must not share an id, or the second
            // would silently replace the first.
            do
            {
                // Stamps are unique only within this process. Ids loaded from disk may hold the
                // same number, so the loop also checks both lists.
                copy.id = variationPrefix + juce::String (nextVariationStamp());
            }
            while (indexOfId (variations, copy.id) >= 0 || indexOfStudy (copy.id) >= 0);
        }

        // Set whatever the source held, so a variation made from a reviewed study does not carry
        // over its status, source or reviewer.
        copy.status = Study::original;
        copy.sourceReference = "User variation";
        copy.reviewedBy = {};

        if (copy.harmonicShape == Study::unknown)
            copy.harmonicShape = Study::progression;

        const auto index = indexOfId (variations, copy.id);

        if (index >= 0)
            variations[(size_t) index] = copy;
        else
            variations.push_back (copy);

        // Puts the same copy into `studies`, without which findStudy and findStudies would miss
        // the variation until the next load.
        addOrReplace (copy);
        saveVariations();
        return copy.id;
    }

    bool Catalogue::removeVariation (const juce::String& id)
    {
        // Without this check the erase on `studies` below could take out a built-in study.
        if (! isVariationId (id))
            return false;

        const auto hasId = [&id] (const Study& s) { return s.id == id; };
        const auto before = variations.size();

        // Erases every entry with the id, not just the first. Favourites and recent are left
        // alone; an id remaining there simply matches no study in a query.
        variations.erase (std::remove_if (variations.begin(), variations.end(), hasId), variations.end());
        studies.erase (std::remove_if (studies.begin(), studies.end(), hasId), studies.end());

        const bool removed = variations.size() != before;

        if (removed)
            saveVariations();

        return removed;
    }

    void Catalogue::saveVariations() const
    {
        juce::Array<juce::var> elements;

        // Only variations are written, as load() rebuilds the built-in studies and imports from
        // their own sources.
        for (const auto& variation : variations)
            elements.add (variation.toVar());

        for (const auto& kept : unusableVariations)
            elements.add (kept);

        // The `false` asks for JSON spread over several lines, whose line ends are then turned
        // into CR LF.
        storefiles::writeWholeText (getStoreFile ("variations.json"),
                                    storefiles::withCrLf (juce::JSON::toString (juce::var (elements), false)));
    }

    //==============================================================================
    bool Catalogue::isFavourite (const juce::String& id) const
    {
        // The `false` means case is not ignored, matching how study ids are compared elsewhere.
        return favourites.contains (id, false);
    }

    void Catalogue::setFavourite (const juce::String& id, bool shouldBeFavourite)
    {
        // Marking twice keeps one entry at its first position, and unmarking an absent id changes
        // nothing. The file is rewritten in either case.
        if (shouldBeFavourite)
            favourites.addIfNotAlreadyThere (id, false);
        else
            favourites.removeString (id, false);

        saveFavourites();
    }

    bool Catalogue::saveFavourites() const
    {
        return writeIdList ("favourites.txt", favourites);
    }

    void Catalogue::markRecent (const juce::String& id)
    {
        if (id.isEmpty())
            return;

        // Removing first makes a repeated id move instead of appearing twice: a, b, c with c
        // marked becomes c, a, b.
        recent.removeString (id, false);
        recent.insert (0, id);

        // A loop, because the list read from disk is not shortened on loading: with 30 stored ids,
        // marking a new one makes 31 and seven are dropped from the old end.
        while (recent.size() > maxRecentStudies)
            recent.remove (recent.size() - 1);

        saveRecent();
    }

    void Catalogue::saveRecent() const
    {
        writeIdList ("recent.txt", recent);
    }

    //==============================================================================
    juce::StringArray Catalogue::getDistinctKeys() const    { return distinctValues (studies, &Study::key, false); }
    juce::StringArray Catalogue::getDistinctMoods() const   { return distinctValues (studies, &Study::mood, false); }
    juce::StringArray Catalogue::getDistinctArtists() const { return distinctValues (studies, &Study::artist, true); }

    int Catalogue::countPendingStudies() const
    {
        return (int) std::count_if (studies.begin(), studies.end(),
                                    [] (const Study& s) { return s.status == Study::pendingVerification; });
    }

    // Uses the same test as the playableOnly filter, so the count equals the size of a query with
    // only that condition set.
    int Catalogue::countPlayableStudies() const
    {
        return (int) std::count_if (studies.begin(), studies.end(), isPlayable);
    }
}
