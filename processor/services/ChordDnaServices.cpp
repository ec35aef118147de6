// The Chord DNA page's operations: choosing a study, voicing it into a schedule for the
// player, variations, auditions, playback and the MIDI file. All on the message thread.
#include "processor/DravikAudioProcessor.h"
#include "model/dna/Validation.h"
#include "model/dna/moves/VariationMoves.h"
#include "model/theory/Chords.h"
#include "model/theory/Keys.h"
#include "model/theory/Notes.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/MessageThreadCheck.h"

namespace
{
    /** The player's own tempo for a study: its bpm limited to 40..220. */
    double playerTempoFor (int bpm) noexcept   { return juce::jlimit (40.0, 220.0, (double) bpm); }

    /** "ZOLVA-ChordDNA-<title>-<bpm>bpm": the title kept to letters, digits, blanks and
        '-', trimmed, blanks turned into '-'; the tempo part only for a bpm above 0. */
    juce::String makeChordDnaFileName (const dvk::dna::Study& study)
    {
        // Filtering comes before the trim, so blanks left at the ends by removed characters are
        // dropped and never become hyphens. "Soul (Late) #2" at 92 bpm becomes "Soul Late 2" and
        // then "ZOLVA-ChordDNA-Soul-Late-2-92bpm".
        auto title = study.title.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -")
                                .trim()
                                .replaceCharacter (' ', '-');
        auto name = "ZOLVA-ChordDNA-" + title;
        if (study.bpm > 0)
            name << "-" << study.bpm << "bpm";
        return name;
    }
}

//==============================================================================
void DravikAudioProcessor::rebuildChordSchedule()
{
    DVK_ASSERT_MESSAGE_THREAD;

    auto built = dvk::dna::ChordPlayer::buildSchedule (currentStudy, chordVoicing);
    if (built == nullptr)
    {
        // When nothing could be built, the copy kept here and the player's schedule are dropped
        // together, so auditions, playback and export all find nothing rather than the previous
        // study's chords.
        chordSchedule.reset();
        chordPlayer.clearSchedule();
        return;
    }

    // The copy is taken before the move below, which gives the built schedule away. Auditions and
    // the MIDI export read this constant copy, so they need nothing back from the player.
    chordSchedule = std::make_shared<const dvk::ChordSchedule> (*built);
    // The limit also covers a study without a tempo: a bpm of 0 plays at 40.
    chordPlayer.bpm.store (playerTempoFor (currentStudy.bpm));
    chordPlayer.setSchedule (std::move (built));
}

void DravikAudioProcessor::selectStudy (const juce::String& studyId)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (catalogue.studies.empty())
        catalogue.load();

    // An unknown id returns before anything is stopped or changed, so the present study goes on
    // playing.
    const auto found = catalogue.findStudy (studyId);
    if (! found.has_value())
        return;

    // Compared before currentStudy is overwritten. A variation carries its own id ("x_var"), so
    // going back to "x" from it counts as another study and also resets the voicing.
    const bool otherStudy = studyId != currentStudy.id;

    stopChordPlayback();
    {
        // Study, original and flag change under one lock, so that a reader holding specLock can't
        // see the new study with the old flag.
        const juce::ScopedLock sl (specLock);
        currentStudy = *found;
        originalStudy = *found;
        isVariation = false;

        if (otherStudy)
            chordVoicing = {};
    }

    rebuildChordSchedule();

    if (dvk::dna::isPlayable (currentStudy) && studyId.isNotEmpty())
        catalogue.markRecent (studyId);
}

void DravikAudioProcessor::setChordVoicing (const dvk::dna::PlayerSettings& settings)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (settings == chordVoicing)
        return;

    {
        const juce::ScopedLock sl (specLock);
        chordVoicing = settings;
    }
    // Both are read before the rebuild replaces the schedule they belong to. The seek then comes
    // before play, so that a voicing change is heard from the same place.
    const bool wasPlaying = chordPlayer.playing.load();
    const double position = chordPlayer.position.load();

    rebuildChordSchedule();

    if (wasPlaying && chordSchedule != nullptr)
    {
        chordPlayer.seek (position);
        chordPlayer.play();
    }
}

void DravikAudioProcessor::resetChordVoicing()
{
    DVK_ASSERT_MESSAGE_THREAD;

    // Goes through the comparison in setChordVoicing, so a reset of settings that are already the
    // defaults rebuilds nothing.
    setChordVoicing ({});
}

//==============================================================================
bool DravikAudioProcessor::applyVariation (int move)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (! dvk::dna::isPlayable (currentStudy))
        return false;

    // The move starts from the original, not from the study shown, so variations don't pile up:
    // move 2 after move 1 gives the original with move 2 alone. The id is built from the original
    // for the same reason and stays "x_var", never "x_var_var".
    auto variation = dvk::dna::applyMove (originalStudy, move);
    variation.id = originalStudy.id + "_var";
    variation.bpm = originalStudy.bpm;
    variation.key = originalStudy.key;

    // An empty result means that no problem was found. The check runs before the swap, so a
    // rejected variation leaves study, schedule and playback as they were.
    if (! dvk::dna::validateStudy (variation).isEmpty())
        return false;

    const bool wasPlaying = chordPlayer.playing.load();
    {
        const juce::ScopedLock sl (specLock);
        currentStudy = std::move (variation);
        isVariation = true;
    }
    rebuildChordSchedule();

    // The rebuild may have ended without a schedule, so playback resumes only when both sides have
    // one.
    if (wasPlaying && chordSchedule != nullptr && chordPlayer.hasSchedule())
        chordPlayer.play();
    return true;
}

void DravikAudioProcessor::revertToOriginalStudy()
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (! isVariation)
        return;

    const bool wasPlaying = chordPlayer.playing.load();
    {
        const juce::ScopedLock sl (specLock);
        currentStudy = originalStudy;
        isVariation = false;
    }
    rebuildChordSchedule();

    if (wasPlaying && chordSchedule != nullptr && chordPlayer.hasSchedule())
        chordPlayer.play();
}

bool DravikAudioProcessor::saveVariation (const juce::String& name)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (! dvk::dna::isPlayable (currentStudy))
        return false;

    auto copy = currentStudy;
    if (name.trim().isNotEmpty())
        copy.title = name.trim();

    // The player's voicing is written into the chords themselves: octave 1 with transpose -3 is a
    // shift of 9 semitones.
    const int shift = 12 * chordVoicing.octave + chordVoicing.transpose;
    if (shift != 0)
    {
        dvk::theory::Key key;
        if (! dvk::theory::parseKey (copy.key, key))
            key = {};

        const bool flats = key.minor;
        // The remainder of a negative number is negative in C++, hence the second step: tonic 2
        // shifted by -5 gives -3, then 9.
        const int tonic = ((key.tonic + shift) % 12 + 12) % 12;
        copy.key = dvk::theory::getPitchClassName (tonic, flats) + (key.minor ? " minor" : " major");

        for (auto& chord : copy.chords)
        {
            const auto parsed = dvk::theory::parseChord (chord.symbol);
            if (parsed.valid)
                chord.symbol = dvk::theory::getChordDisplayName (dvk::theory::transposeChord (parsed, shift), flats);
        }
    }

    // Outside the shift branch, because an inversion can be set without a transposition. It adds
    // to the chord's own: 1 in the study and 1 in the voicing are saved as 2.
    for (auto& chord : copy.chords)
        chord.inversion += chordVoicing.inversion;

    // Checked after the edits, so it judges the shifted key, the new symbols and the summed
    // inversions, and nothing reaches the catalogue if they fail.
    if (! dvk::dna::validateStudy (copy).isEmpty())
        return false;

    copy.id.clear();
    catalogue.addUserVariation (copy);
    return true;
}

//==============================================================================
void DravikAudioProcessor::auditionChordNote (int noteIndex, int chordIndex)
{
    DVK_ASSERT_MESSAGE_THREAD;

    // The local pointer keeps the schedule alive while row refers into it. Negative indexes are
    // refused before the cast to size_t, which would turn them into huge ones.
    const auto schedule = chordSchedule;
    if (schedule == nullptr || chordIndex < 0 || noteIndex < 0 || chordIndex >= (int) schedule->chords.size())
        return;

    const auto& row = schedule->chords[(size_t) chordIndex];
    if (noteIndex >= row.notes.size())
        return;

    chordPlayer.auditionNotes ({ row.notes[noteIndex] }, row.velocity, 1.1);
}

void DravikAudioProcessor::auditionChord (int chordIndex)
{
    DVK_ASSERT_MESSAGE_THREAD;

    const auto schedule = chordSchedule;
    if (schedule == nullptr || chordIndex < 0 || chordIndex >= (int) schedule->chords.size())
        return;

    const auto& row = schedule->chords[(size_t) chordIndex];
    chordPlayer.auditionNotes (row.notes, row.velocity, 1.6);
}

void DravikAudioProcessor::startChordPlayback()
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (chordSchedule != nullptr && chordPlayer.hasSchedule())
        chordPlayer.play();
}

void DravikAudioProcessor::stopChordPlayback()
{
    DVK_ASSERT_MESSAGE_THREAD;

    chordPlayer.stop();

    // The voices belong to the audio thread: it releases them at its next block.
    previewSynth.requestReleaseAll();
}

//==============================================================================
juce::String DravikAudioProcessor::exportChordDnaMidiFile()
{
    DVK_ASSERT_MESSAGE_THREAD;

    const auto schedule = chordSchedule;
    if (schedule == nullptr)
        return {};

    // The MIDI data is completed in memory first, so a failure in writing it leaves no file
    // behind.
    juce::MemoryOutputStream data;
    if (! dvk::dna::ChordPlayer::writeMidiFile (*schedule).writeTo (data, 1))
        return {};

    const auto folder = dvk::platform::getDragOutFolder();
    if (folder == juce::File())
        return {};

    // A name already taken gets a number added, so an earlier export that may still be in use
    // elsewhere is not overwritten.
    const auto file = folder.getNonexistentChildFile (makeChordDnaFileName (currentStudy), ".mid", false);
    if (! dvk::platform::writeFileReplacing (file, data.getData(), data.getDataSize()))
        return {};

    return file.getFullPathName();
}

bool DravikAudioProcessor::exportChordDnaMidiTo (const juce::File& destination)
{
    DVK_ASSERT_MESSAGE_THREAD;

    // An empty path stands for every way the export can fail, from a missing schedule to a failed
    // write.
    const auto path = exportChordDnaMidiFile();
    if (path.isEmpty() || destination == juce::File())
        return false;

    return dvk::platform::copyOutAndRemove (juce::File (path), destination);
}
