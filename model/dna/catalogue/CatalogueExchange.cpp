/*
 * Moves studies between the catalogue and JSON files. An import reads the text, parses it, treats
 * the result as a list of records and puts each record through a row of checks; what passes goes
 * to addOrReplace, what fails leaves a line in the caller's messages, and the next record is
 * tried. The folder import repeats this for each JSON file in name order. The exports go the other
 * way through toVar, and the template export writes a status that the import accepts. selfCheck
 * changes nothing and reports what is wrong with the list held in memory.
 */
#include "model/dna/catalogue/Catalogue.h"

#include "model/dna/JsonText.h"
#include "model/dna/StudyKeys.h"
#include "model/dna/Validation.h"
#include "model/dna/builtin/BuiltInStudies.h"
#include "model/dna/catalogue/StoreFiles.h"
#include "platform/Paths.h"

#include <set>

namespace dvk::dna
{
    namespace
    {
        juce::String quoted (const juce::String& text)
        {
            return "\"" + text + "\"";
        }

        // Files of the verified folder in the order of their names, so that when two files
        // review the same study the same one wins on every machine and at every load.
        juce::Array<juce::File> listReviewedFiles (const juce::File& folder)
        {
            juce::Array<juce::File> files;

            if (folder == juce::File() || ! folder.isDirectory())
                return files;

            // Later files overwrite the entries of earlier ones, so the last name wins: with
            // a.json and b.json both reviewing one study, b.json's version stays. Files without
            // the json extension are skipped, and subfolders are not searched.
            for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
                if (file.hasFileExtension ("json"))
                    files.add (file);

            std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
            {
                return a.getFileName().compare (b.getFileName()) < 0;
            });

            return files;
        }
    }

    //==============================================================================
    int Catalogue::importFile (const juce::File& file, juce::StringArray& messages)
    {
        juce::String text;
        const auto fileName = file.getFileName();

        switch (storefiles::readTextFile (file, maxStudyFileBytes, text))
        {
            case storefiles::ReadResult::ok:
                break;

            case storefiles::ReadResult::missing:
                messages.add (file.getFullPathName() + ": no such file");
                return 0;

            case storefiles::ReadResult::tooLarge:
                messages.add (fileName + ": too large to be a study file (the limit is "
                              + juce::String (maxStudyFileBytes / (1024 * 1024)) + " MB)");
                return 0;

            case storefiles::ReadResult::unreadable:
                messages.add (fileName + ": could not be read");
                return 0;
        }

        juce::var parsed;

        // A parse can succeed and still give a void value. That is turned away here, because it
        // would otherwise be wrapped below as a single record.
        if (parseJsonText (text, parsed).failed() || parsed.isVoid())
        {
            messages.add (fileName + ": not valid JSON");
            return 0;
        }

        juce::Array<juce::var> records;

        // A file may hold an array of records or one bare record, and both end up as a list. An
        // empty array imports nothing and adds no message.
        if (const auto* elements = parsed.getArray())
            records = *elements;
        else
            records.add (parsed);

        int imported = 0;

        // Each record stands alone: a rejected one is reported and skipped, and records already
        // imported from the same file stay imported. The return value counts only the accepted
        // ones, so it can be above zero while messages were added too.
        for (const auto& record : records)
        {
            Study study;

            if (! Study::fromVar (record, study))
            {
                messages.add (fileName + ": a record has no id");
                continue;
            }

            if (study.status != Study::verified)
            {
                messages.add (study.id + ": status is " + quoted (getStatusName (study.status))
                              + " - an import must be " + quoted ("verified"));
                continue;
            }

            const auto problems = validateStudy (study);

            if (! problems.isEmpty())
            {
                messages.addArray (problems);
                continue;
            }

            // An import can only update. An id that the catalogue does not hold is refused, so a
            // mistyped id cannot create a new entry.
            const auto index = indexOfStudy (study.id);

            if (index < 0)
            {
                messages.add (study.id + ": not in the catalogue - add the record first");
                continue;
            }

            // A reference into the studies list, so it must not be used after addOrReplace, which
            // may change that list. The fields needed from it are copied into the new study before
            // that call.
            const auto& existing = studies[(size_t) index];

            if (existing.status == Study::original)
            {
                messages.add (study.id + ": is an original study and cannot be overwritten");
                continue;
            }

            // Title and artist stay as the catalogue has them, whatever the file says. The
            // category does too, unless the catalogue's own is empty, in which case the file's
            // value is kept.
            study.title = existing.title;
            study.artist = existing.artist;

            if (existing.category.isNotEmpty())
                study.category = existing.category;

            // This is asked of imports on top of validateStudy, so a record can pass the general
            // checks and still be refused here.
            if (study.harmonicShape == Study::unknown)
            {
                messages.add (study.id + ": a reviewed entry must state its harmonicShape");
                continue;
            }

            addOrReplace (study);
            ++imported;
        }

        return imported;
    }

    void Catalogue::importVerifiedFolder()
    {
        // With no data folder there is nothing to load. The messages of each file are collected
        // and dropped, so a rejected file leaves its catalogue entry unchanged without any report.
        const auto folder = getChordDnaFolder();

        if (folder == juce::File())
            return;

        juce::StringArray ignored;

        for (const auto& file : listReviewedFiles (folder.getChildFile ("verified")))
            importFile (file, ignored);
    }

    //==============================================================================
    juce::StringArray Catalogue::selfCheck() const
    {
        juce::StringArray problems;
        std::set<juce::String> seen;
        int references = 0;

        for (const auto& study : studies)
        {
            // insert returns false in second when the id is already in the set, so an id that
            // occurs three times is reported twice.
            if (! seen.insert (study.id).second)
                problems.add ("duplicate id: " + study.id);

            problems.addArray (validateStudy (study));

            if (study.id.startsWith ("ref_"))
                ++references;
        }

        if (references != 100)
            problems.add ("the reference catalogue holds " + juce::String (references) + " records, expected 100");

        // The total alone would miss an uneven split: 21 records in one category and 19 in another
        // still add up to 100, but both fail here.
        for (const auto& category : getCategoryNames())
        {
            const auto count = std::count_if (studies.begin(), studies.end(), [&category] (const Study& s)
            {
                return s.category == category && s.id.startsWith ("ref_");
            });

            if (count != 20)
                problems.add (category + ": " + juce::String ((int) count) + " reference records, expected 20");
        }

        if (countPlayableStudies() == 0)
            problems.add ("no playable study in the library");

        return problems;
    }

    //==============================================================================
    bool Catalogue::exportTemplate (const juce::String& id, const juce::File& target) const
    {
        auto study = findStudy (id);

        if (! study.has_value())
            return false;

        // Set on the local result, so the catalogue's entry keeps its own status. Without it
        // importFile would refuse the finished template for any study that is not verified
        // already.
        study->status = Study::verified;
        auto object = study->toVar();

        // The pointer refers to the object that the var holds, so the added property is part of
        // what is written below. The true passed to toString puts the JSON on one line.
        if (auto* members = object.getDynamicObject())
            members->setProperty (studyKeys::instructions, getReviewTemplateInstructions());

        return storefiles::writeWholeText (target, juce::JSON::toString (object, true));
    }

    bool Catalogue::exportCatalogue (const juce::File& target) const
    {
        juce::Array<juce::var> elements;

        // Studies whose id starts with "var_" are left out of the export. The rest are written in
        // list order over several lines, which is why this text goes through withCrLf and the
        // one-line template does not.
        for (const auto& study : studies)
            if (! study.id.startsWith ("var_"))
                elements.add (study.toVar());

        return storefiles::writeWholeText (target, storefiles::withCrLf (juce::JSON::toString (juce::var (elements), false)));
    }

    //==============================================================================
    juce::String getReviewTemplateInstructions()
    {
        return "Fill in bpm, key, timeSignature, harmonicShape, sourceReference, reviewedBy and chords "
               "(startBeats/lengthBeats in quarter-note beats from bar 1). The chords must cover exactly "
               "bars * beatsPerBar. Drop the finished file in the verified/ folder.";
    }

    juce::File getDefaultCatalogueExportFile()
    {
        return platform::getDocumentsFolder().getChildFile ("zolva-chord-dna-catalogue.json");
    }

    juce::File getDefaultTemplateFile (const juce::String& studyId)
    {
        juce::String name;

        // Walks the id by character and turns whatever is not a letter, digit, underscore, hyphen
        // or dot into an underscore. "../x" becomes ".._x" here and "_x" once the leading dots are
        // trimmed.
        for (auto p = studyId.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const bool safe = juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == '.';
            name << juce::String::charToString (safe && c >= 32 ? c : (juce::juce_wchar) '_');
        }

        // No hidden file, no "." or "..", nothing that reads as a path.
        name = name.trimCharactersAtStart (".");

        // Reached for an empty id and for one made only of dots.
        if (name.isEmpty())
            name = "study";

        return platform::getDocumentsFolder().getChildFile (name + ".json");
    }
}
