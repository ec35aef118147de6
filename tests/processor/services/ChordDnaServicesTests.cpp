// The Chord DNA page's operations on the processor: selection, voicing, variations,
// auditions, transport and the MIDI file.
#include "processor/DravikAudioProcessor.h"
#include "model/dna/moves/VariationMoves.h"
#include "platform/Paths.h"
#include "support/StudyFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>

using dvk::test::TempFolder;
using dvk::test::TempHome;

namespace
{
    // Four one-bar triads in 4/4, given as symbol, start beat and length, so the loop is 4 x 4 =
    // 16 beats. The defaults serve tests with one study; a catalogue with several needs a
    // different id for each, since selection goes by id.
    dvk::dna::Study fourChords (const char* id = "pop_one", const char* title = "Pop One", int bpm = 120)
    {
        return dvk::test::makeStudy ({ { "C", 0, 4 }, { "Am", 4, 4 }, { "F", 8, 4 }, { "G", 12, 4 } }, bpm, 4, 4, 4, "C major", id, title, dvk::dna::Study::original);
    }

    /** A processor whose catalogue holds the given studies only. */
    struct ChordFixture
    {
        // The given studies replace what the processor's own construction left in the catalogue,
        // so the ids a test can select are the ones it passed in. Preparing at 48 kHz with 512
        // samples comes before any test renders a block, and nextBlockNoteOns uses the same block
        // size.
        explicit ChordFixture (std::vector<dvk::dna::Study> studies)
        {
            p.catalogue.studies = std::move (studies);
            p.prepareToPlay (48000.0, 512);
        }

        /** The note-ons the player sends in its next block. */
        std::vector<int> nextBlockNoteOns()
        {
            // The player is rendered directly rather than through the processor's own block
            // callback, so what comes back is the player's output alone. A call moves the player
            // on by one block: audition first, then call this once. Notes keep their order in the
            // MIDI buffer, so comparing with a vector checks order as well as content.
            juce::AudioBuffer<float> bus (2, 512);
            bus.clear();
            juce::MidiBuffer midi;
            p.chordPlayer.renderBlock (bus, p.previewSynth, 0.0, -1.0, false, &midi);
            std::vector<int> notes;
            for (const auto m : midi)
                if (m.getMessage().isNoteOn())
                    notes.push_back (m.getMessage().getNoteNumber());
            return notes;
        }

        // Must stay declared before the processor. Members are built in declaration order and
        // destroyed in reverse, so the temporary home is in place when the processor is
        // constructed and still there while it shuts down.
        TempHome home;
        DravikAudioProcessor p;
    };
}

//==============================================================================
TEST (ChordDnaServices, SelectingAStudyBuildsItsScheduleAndKeepsOrResetsTheVoicing)
{
    ChordFixture f ({ fourChords(), fourChords ("fast_one", "Fast One", 300), dvk::test::makeStudy ({}, 120, 4, 4, 4, "", "no_key", "No Key", dvk::dna::Study::original) });
    auto& p = f.p;

    // An unknown id is ignored: no study becomes current and no schedule is built.
    p.selectStudy ("missing");
    EXPECT_TRUE (p.currentStudy.id.isEmpty());
    EXPECT_EQ (p.chordSchedule, nullptr);

    p.selectStudy ("pop_one");
    EXPECT_EQ (p.currentStudy.id, "pop_one");
    EXPECT_EQ (p.originalStudy.id, "pop_one");
    EXPECT_FALSE (p.isVariation);
    ASSERT_NE (p.chordSchedule, nullptr);
    EXPECT_EQ (p.chordSchedule->chords.size(), 4u);
    EXPECT_EQ (p.chordSchedule->loopBeats, 16.0);
    EXPECT_TRUE (p.chordPlayer.hasSchedule());
    EXPECT_EQ (p.chordPlayer.bpm.load(), 120.0);
    EXPECT_EQ (p.catalogue.recent, juce::StringArray ({ "pop_one" }));

    dvk::dna::PlayerSettings voiced;
    voiced.transpose = 2;
    p.setChordVoicing (voiced);
    p.selectStudy ("pop_one");      // the same study keeps its voicing
    EXPECT_EQ (p.chordVoicing, voiced);

    p.selectStudy ("fast_one");     // another study starts from the defaults
    EXPECT_EQ (p.chordVoicing, dvk::dna::PlayerSettings());
    // The study asks for 300 BPM, but the player is given 220: the tempo is limited on its way to
    // the player.
    EXPECT_EQ (p.chordPlayer.bpm.load(), 220.0);

    // Playback has to be running here, otherwise the stop caused by the unplayable study below
    // could not be told from never having started.
    p.startChordPlayback();
    EXPECT_TRUE (p.chordPlayer.playing.load());
    p.selectStudy ("no_key");       // not playable: no schedule, stopped
    EXPECT_EQ (p.chordSchedule, nullptr);
    EXPECT_FALSE (p.chordPlayer.hasSchedule());
    EXPECT_FALSE (p.chordPlayer.playing.load());
    // Newest first. Selecting pop_one twice left one entry, and neither the unknown id nor the
    // unplayable study was recorded.
    EXPECT_EQ (p.catalogue.recent, juce::StringArray ({ "fast_one", "pop_one" }));

    p.startChordPlayback();         // nothing to play
    EXPECT_FALSE (p.chordPlayer.playing.load());
}

TEST (ChordDnaServices, NewVoicingRebuildsAndKeepsARunningLoopAtItsPlace)
{
    ChordFixture f ({ fourChords() });
    auto& p = f.p;
    p.selectStudy ("pop_one");
    // Kept to detect a rebuild: a new voicing installs another schedule object, so comparing the
    // pointers tells rebuilt from untouched without looking at the notes.
    const auto first = p.chordSchedule;

    // Floats within the float tolerance count as unchanged: no rebuild.
    auto nearly = p.chordVoicing;
    // The next float above 1, about 1.00000012. An exact comparison would see a change here and
    // rebuild the schedule for nothing.
    nearly.velocity = std::nextafter (1.0f, 2.0f);
    p.setChordVoicing (nearly);
    EXPECT_EQ (p.chordSchedule, first);

    p.startChordPlayback();
    // No audio runs in this test, so the position is set by hand: beat 6.5 of 16, inside the
    // second chord. A rebuild that restarted the loop would bring it back to 0.
    p.chordPlayer.position.store (6.5);
    dvk::dna::PlayerSettings up;
    up.transpose = 5;
    p.setChordVoicing (up);
    EXPECT_NE (p.chordSchedule, first);
    EXPECT_TRUE (p.chordPlayer.playing.load());
    EXPECT_DOUBLE_EQ (p.chordPlayer.position.load(), 6.5);
    // The remainder by 12 leaves the pitch class, so the check does not depend on the octave the
    // voicing puts the chord in: C is 0, and 0 + 5 = 5.
    EXPECT_EQ (p.chordSchedule->chords[0].notes[0] % 12, 5);   // C moved up to F

    p.stopChordPlayback();
    EXPECT_FALSE (p.chordPlayer.playing.load());
    EXPECT_EQ (p.chordPlayer.position.load(), 0.0);

    // Moved off zero again while stopped, so the 0 checked below must come from the reset and not
    // from the stop before it.
    p.chordPlayer.position.store (3.0);
    p.resetChordVoicing();          // stopped: stays stopped at beat 0
    EXPECT_EQ (p.chordVoicing, dvk::dna::PlayerSettings());
    EXPECT_FALSE (p.chordPlayer.playing.load());
    EXPECT_EQ (p.chordPlayer.position.load(), 0.0);
}

TEST (ChordDnaServices, AuditionsSoundRowsOfTheScheduleOnly)
{
    ChordFixture f ({ fourChords() });
    auto& p = f.p;

    p.auditionChord (0);            // no schedule yet
    EXPECT_TRUE (f.nextBlockNoteOns().empty());

    p.selectStudy ("pop_one");
    // A reference into the current schedule. It holds because nothing below selects a study or
    // changes the voicing; either could replace the schedule and leave it dangling.
    const auto& rows = p.chordSchedule->chords;

    // Indices are zero-based and a triad has notes 0 to 2. The silent cases are a row past the
    // last (5 of 4 rows), a negative note, a negative row, and a note past the end of its chord
    // (9). The two sounding cases are the last note of Am and the first note of G.
    struct Case { int note, chord; bool sounds; };
    for (auto c : { Case { 0, 5, false }, Case { -1, 0, false }, Case { 0, -1, false }, Case { 9, 1, false },
                    Case { 2, 1, true }, Case { 0, 3, true } })
    {
        SCOPED_TRACE (juce::String (c.note) + " of " + juce::String (c.chord));
        p.auditionChordNote (c.note, c.chord);
        // Rendered for silent cases too, so a note sent by mistake shows up in its own case and
        // not in the next one.
        const auto heard = f.nextBlockNoteOns();
        if (c.sounds)
            EXPECT_EQ (heard, std::vector<int> { rows[(size_t) c.chord].notes[c.note] });
        else
            EXPECT_TRUE (heard.empty());
    }

    p.auditionChord (1);
    const auto heard = f.nextBlockNoteOns();
    // The whole chord starts within one block, in the order of its row. Row 4, tried next, is one
    // past the last and stays silent.
    EXPECT_EQ (heard, std::vector<int> (rows[1].notes.begin(), rows[1].notes.end()));
    p.auditionChord (4);
    EXPECT_TRUE (f.nextBlockNoteOns().empty());
}

TEST (ChordDnaServices, VariationsStartFromTheOriginalAndRevert)
{
    ChordFixture f ({ fourChords() });
    auto& p = f.p;

    p.applyVariation (dvk::dna::simpler);   // nothing selected
    EXPECT_FALSE (p.isVariation);

    p.selectStudy ("pop_one");
    // Started before the variation so that both the switch to it and the revert are seen to keep
    // the loop running.
    p.startChordPlayback();
    p.applyVariation (dvk::dna::moreJazzy);
    ASSERT_TRUE (p.isVariation);
    EXPECT_EQ (p.currentStudy.id, "pop_one_var");
    EXPECT_EQ (p.currentStudy.bpm, 120);
    EXPECT_EQ (p.currentStudy.key, "C major");
    EXPECT_EQ (p.originalStudy.id, "pop_one");
    EXPECT_TRUE (p.chordPlayer.playing.load());
    // A copy, because the next applyVariation overwrites currentStudy.
    const auto jazzy = p.currentStudy;

    // Moves do not stack: the same move again gives the same study.
    p.applyVariation (dvk::dna::moreJazzy);
    // The studies are compared as JSON text, which covers all the fields they serialise in one
    // check. A move applied on top of the first result would start from pop_one_var instead of
    // pop_one.
    EXPECT_EQ (juce::JSON::toString (p.currentStudy.toVar()), juce::JSON::toString (jazzy.toVar()));

    p.revertToOriginalStudy();
    EXPECT_FALSE (p.isVariation);
    EXPECT_EQ (p.currentStudy.id, "pop_one");
    EXPECT_EQ (p.currentStudy.chords.size(), 4u);
    EXPECT_TRUE (p.chordPlayer.playing.load());
}

TEST (ChordDnaServices, SavingAVariationWritesTheStudyAsVoiced)
{
    // A minor key, so that transposing has to carry both the key name and the chord symbols: A
    // minor + 2 gives B minor, Am gives Bm.
    ChordFixture f ({ dvk::test::makeStudy ({ { "Am", 0, 4 }, { "F", 4, 4 }, { "C", 8, 4 }, { "G", 12, 4 } }, 100, 4, 4, 4, "A minor", "minor_one", "Minor One", dvk::dna::Study::original) });
    auto& p = f.p;
    EXPECT_FALSE (p.saveVariation ("Nothing selected"));

    p.selectStudy ("minor_one");
    dvk::dna::PlayerSettings s;
    s.transpose = 2;
    s.inversion = 1;
    s.spread = 0.5f;
    p.setChordVoicing (s);

    ASSERT_TRUE (p.saveVariation ("   "));
    ASSERT_EQ (p.catalogue.variations.size(), 1u);
    // Copied, not referenced: the second save below appends to the same vector, which may move its
    // elements.
    const auto saved = p.catalogue.variations[0];
    EXPECT_TRUE (saved.id.startsWith ("var_"));
    EXPECT_EQ (saved.title, "Minor One");            // a blank name keeps the title
    EXPECT_EQ (saved.key, "B minor");
    EXPECT_EQ (saved.chords[0].symbol, "Bm");
    EXPECT_EQ (saved.chords[1].symbol, "G");         // F moved up two semitones
    // The voicing is written into the saved chords themselves, so the saved study carries the
    // inversion without the player settings that produced it.
    EXPECT_EQ (saved.chords[0].inversion, 1);
    EXPECT_EQ (p.currentStudy.id, "minor_one");      // what plays is unchanged
    EXPECT_EQ (p.currentStudy.chords[1].symbol, "F");

    EXPECT_TRUE (p.saveVariation ("  Lifted  "));
    // New variations go to the end of the list, and the spaces around the name are trimmed.
    EXPECT_EQ (p.catalogue.variations.back().title, "Lifted");
    EXPECT_TRUE (dvk::getChordDnaFolder().getChildFile ("variations.json").existsAsFile());
}

//==============================================================================
TEST (ChordDnaServices, MidiFileNamesAndContents)
{
    // The titles exercise the file name: one mixes words with spaces and brackets, one has no
    // letter or digit at all, and one is plain with a tempo of its own.
    ChordFixture f ({ fourChords ("late", "Late Night Loop (Take 2)"), fourChords ("odd", "(((!!!)))"),
                      fourChords ("plain", "Plain", 90) });
    auto& p = f.p;
    EXPECT_EQ (p.exportChordDnaMidiFile(), "");   // no schedule: nothing written

    p.selectStudy ("late");
    const juce::File first (p.exportChordDnaMidiFile());
    // The first file still exists, so the second export takes a numbered name instead of
    // overwriting it. In both, a run of spaces and brackets becomes a single hyphen, and the
    // closing bracket leaves none at the end.
    const juce::File second (p.exportChordDnaMidiFile());
    EXPECT_EQ (first.getParentDirectory(), dvk::platform::getDragOutFolder());
    EXPECT_EQ (first.getFileName(), "ZOLVA-ChordDNA-Late-Night-Loop-Take-2-120bpm.mid");
    EXPECT_EQ (second.getFileName(), "ZOLVA-ChordDNA-Late-Night-Loop-Take-2-120bpm2.mid");

    p.selectStudy ("odd");
    // Nothing of this title survives, so the hyphens on either side of it meet.
    EXPECT_EQ (juce::File (p.exportChordDnaMidiFile()).getFileName(), "ZOLVA-ChordDNA--120bpm.mid");

    // The file parses back: 960 ticks, the tempo, and every note of the schedule.
    p.selectStudy ("plain");
    juce::FileInputStream in ((juce::File (p.exportChordDnaMidiFile())));
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    EXPECT_EQ (midi.getTimeFormat(), 960);
    ASSERT_EQ (midi.getNumTracks(), 1);
    const auto& track = *midi.getTrack (0);

    // Tick, note number and whether it is a note-on. Both lists are sorted before the comparison
    // because a chord change puts the offs of one chord and the ons of the next on the same tick,
    // where their order in the file may differ from the schedule's.
    std::vector<std::tuple<double, int, bool>> notes, expected;
    double tempo = 0.0;
    for (const auto* e : track)
    {
        const auto& m = e->message;
        if (m.isTempoMetaEvent())
            tempo = m.getTempoSecondsPerQuarterNote();
        if (m.isNoteOnOrOff())
            notes.emplace_back (m.getTimeStamp(), m.getNoteNumber(), m.isNoteOn());
    }
    for (const auto& e : p.chordSchedule->events)
        expected.emplace_back (std::round (e.beat * 960.0), e.note, e.noteOn);

    // 60 / 90 is 0.666667 s per quarter note. MIDI stores the tempo in whole microseconds, so the
    // value read back can be off by up to half a microsecond, which the tolerance of one allows.
    EXPECT_NEAR (tempo, 60.0 / 90.0, 1e-6);
    std::sort (notes.begin(), notes.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (notes, expected);
    // Also guards the comparison above, which two empty lists would pass: 4 chords x 3 notes x 2
    // events = 24.
    EXPECT_EQ (notes.size(), 24u);   // four triads on and off
}

TEST (ChordDnaServices, MidiCopiedToAChosenPlace)
{
    ChordFixture f ({ fourChords() });
    TempFolder out;
    auto& p = f.p;
    const auto target = out.getChildFile ("progression.mid");

    // Without a schedule the export fails and leaves the target alone, so no empty file appears.
    EXPECT_FALSE (p.exportChordDnaMidiTo (target));
    EXPECT_FALSE (target.exists());

    // The target already holds text that is not MIDI, so a successful parse below shows it was
    // replaced rather than kept or appended to.
    target.replaceWithText ("older file");
    p.selectStudy ("pop_one");
    ASSERT_TRUE (p.exportChordDnaMidiTo (target));

    juce::FileInputStream in (target);
    juce::MidiFile midi;
    EXPECT_TRUE (midi.readFrom (in));
    // The drag-out copy is gone; only the chosen file remains.
    EXPECT_EQ (dvk::platform::getDragOutFolder().getNumberOfChildFiles (juce::File::findFiles, "*.mid"), 0);
}
