/*
 * Checks the wording that the Chord DNA page produces about chords: the paragraph that explains
 * one chord, the substitution tips and the full lesson of a study. The text builders are called
 * directly on ChordDnaPage with a hand-made schedule and key, so the results depend on those
 * inputs alone. The last test takes the long way through a live PageRig page, from selecting a
 * study and transposing its voicing to reading the lesson overlay. Lessons are split into lines
 * and checked by position or by offset from a heading, so an added or dropped blank line in the
 * builder shifts these checks.
 */
#include "PageRig.h"

namespace dvk::test::chorddna
{
namespace
{
    // Rows are symbol, start, length and MIDI notes, with times in beats. They are appended in the
    // order given and nothing sorts them, so list them by start time.
    ChordSchedule makeSchedule (std::initializer_list<std::tuple<const char*, double, double, juce::Array<int>>> rows)
    {
        ChordSchedule schedule;
        for (const auto& [symbol, start, length, notes] : rows)
        {
            ChordSchedule::Chord chord;
            chord.symbol = symbol;
            chord.start = start;
            chord.length = length;
            chord.notes = notes;
            schedule.chords.push_back (chord);
        }
        return schedule;
    }

    // The study says A minor on purpose. The lesson tests pass another key to buildLessonText, and
    // the heading has to show the passed key rather than this one.
    dna::Study makeLessonStudy()
    {
        auto study = makeStudy ("lesson", "Night Walk", true, 90, "A minor");
        study.bars = 8;
        return study;
    }

    juce::StringArray linesOf (const juce::String& text)
    {
        return juce::StringArray::fromLines (text);
    }
}

TEST (ChordDnaDetail, HowItWorksParagraphOfTheWorkedExample)
{
    const theory::Key cMajor { 0, false };
    const auto f = theory::parseChord ("F");
    const auto explanation = dna::explainChord (f, cMajor, 0);
    ASSERT_EQ (explanation.quality, "major triad");
    ASSERT_EQ (explanation.numeral, "IV");

    // F is F A C and C is C E G, so the two share one note, the C.
    EXPECT_EQ (ChordDnaPage::describeChordFunction (explanation, f, "C", cMajor),
               "This major triad is a bare triad, so it leaves room above it. As the IV it moves away from home "
               "without creating much tension. It shares 1 note with C, so the change is heard as a real shift.");

    // The last chord has no sharing sentence; a dominant names where it falls; a chord that
    // does not parse explains nothing.
    const auto g7 = theory::parseChord ("G7");
    // An empty neighbour name stands for having no chord to compare with, which drops the sharing
    // sentence.
    const auto g7Text = ChordDnaPage::describeChordFunction (dna::explainChord (g7, cMajor, 0), g7, {}, cMajor);
    EXPECT_TRUE (g7Text.startsWith ("This dominant seventh adds the seventh, which is what separates it from a plain triad. "))
        << g7Text;
    EXPECT_TRUE (g7Text.contains ("wants to fall to C. "));
    EXPECT_FALSE (g7Text.contains ("It shares"));

    const auto am = theory::parseChord ("Am");
    // Am is A C E and F is F A C. A and C are common, so the count is 2 and the sentence takes its
    // "small move" ending.
    EXPECT_TRUE (ChordDnaPage::describeChordFunction (dna::explainChord (am, cMajor, 0), am, "F", cMajor)
                     .endsWith ("It shares 2 notes with F, so the change is a small move rather than a jump."));

    const auto bad = theory::parseChord ("Xq");
    EXPECT_TRUE (ChordDnaPage::describeChordFunction (dna::explainChord (bad, cMajor, 0), bad, "C", cMajor).isEmpty());
}

TEST (ChordDnaLessons, StudyTransposedIntoCMinor)
{
    // Four beats make a bar here, so the starts 0, 2.5, 4 and 8 fall in bars 1, 1, 2 and 3. Cm is
    // repeated to tell the sections that keep repeats from those that list a chord once.
    const auto schedule = makeSchedule ({ { "Cm", 0.0, 2.5, { 60, 63, 67 } },
                                          { "G7", 2.5, 1.5, { 59, 62, 65, 67 } },
                                          { "Cm", 4.0, 4.0, { 60, 63, 67 } },
                                          { "Fm", 8.0, 4.0, { 60, 65, 68 } } });
    const theory::Key cMinor { 0, true };
    const auto text = ChordDnaPage::buildLessonText (makeLessonStudy(), &schedule, cMinor);
    const auto lines = linesOf (text);
    const auto dot = utf8 ("  ·  ");

    EXPECT_EQ (lines[0], "Night Walk");
    EXPECT_EQ (lines[1], "C minor" + utf8 ("   ·   ") + "90 BPM" + utf8 ("   ·   ") + "4/4" + utf8 ("   ·   ") + "8 bars");
    EXPECT_EQ (lines[2], "Scale: natural minor (Aeolian)");
    EXPECT_EQ (lines[3], "");
    EXPECT_EQ (lines[4], "THE PROGRESSION, BAR BY BAR");
    EXPECT_EQ (lines[5], "");
    EXPECT_TRUE (lines[6].startsWith ("Bar 1" + dot + "Cm" + dot + "i" + dot)) << lines[6];
    // Beats count from one in the text: a start of 2.5 beats is beat 3.5 of bar 1, written 1.3.5.
    // Chords on a bar line show the bar number alone.
    EXPECT_TRUE (lines[7].startsWith ("Bar 1.3.5" + dot + "G7" + dot + "V7" + dot + "dominant")) << lines[7];
    EXPECT_TRUE (lines[8].startsWith ("Bar 2" + dot + "Cm")) << lines[8];
    EXPECT_TRUE (lines[9].startsWith ("Bar 3" + dot + "Fm")) << lines[9];

    // Numerals keep every repeat; functions and substitutions list each chord once.
    const int numeralsAt = lines.indexOf ("ROMAN NUMERALS");
    ASSERT_GT (numeralsAt, 0);
    // The offset of 2 skips the heading and the blank line below it.
    EXPECT_EQ (lines[numeralsAt + 2], "i" + utf8 ("  –  ") + "V7" + utf8 ("  –  ") + "i" + utf8 ("  –  ") + "iv");

    const int functionsAt = lines.indexOf ("CHORD FUNCTIONS");
    const int voiceAt = lines.indexOf ("VOICE LEADING");
    EXPECT_EQ (voiceAt - functionsAt, 2 + 3 + 1);   // heading gap, three distinct chords, gap before the next heading

    // The held note is 67, which is also the top note of both voicings. From Cm to Fm the held
    // note is 60 and the top moves from 67 to 68, one semitone up.
    EXPECT_EQ (lines[voiceAt + 2], "Cm to G7: 1 note held, top voice stays put");
    EXPECT_EQ (lines[voiceAt + 3], "G7 to Cm: 1 note held, top voice stays put");
    EXPECT_EQ (lines[voiceAt + 4], "Cm to Fm: 1 note held, top voice rises 1 semitone");
    // Three chord changes follow the heading gap at offsets 2 to 4, then a blank line, so the
    // closing remark lands at offset 6.
    EXPECT_TRUE (lines[voiceAt + 6].startsWith ("The more notes two chords share"));

    // The lesson study carries no educational notes, and the section is left out together with its
    // heading.
    EXPECT_FALSE (text.contains ("WHY IT FEELS THE WAY IT DOES"));
    // G7 has the tritone B and F. Db7 holds the same two pitches, which is why it can stand in.
    EXPECT_TRUE (text.contains ("V7 (G7) - the tritone substitute a semitone above (Db7) shares this chord's tritone"));
    // Equal first and last positions show that the second Cm adds no second entry.
    EXPECT_EQ (text.indexOf ("i (Cm) - "), text.lastIndexOf ("i (Cm) - "));
    EXPECT_TRUE (text.contains ("iv (Fm) - borrow the minor iv from the parallel minor."));
    EXPECT_TRUE (text.endsWith ("and your variation is your own work.\n"));
}

TEST (ChordDnaLessons, OneChordAndNotesSections)
{
    // One chord of 32 beats fills the 8 bars, so there is no chord change to describe. The voice
    // leading heading stays with an empty body and its closing remark is dropped.
    const auto schedule = makeSchedule ({ { "C", 0.0, 32.0, { 60, 64, 67 } } });
    auto study = makeLessonStudy();
    study.educationalNotes = { "First note.", "Second note." };

    const auto text = ChordDnaPage::buildLessonText (study, &schedule, { 0, false });
    EXPECT_TRUE (text.contains ("Scale: major (Ionian)"));
    EXPECT_TRUE (text.contains ("\nVOICE LEADING\n\n\nWHY IT FEELS THE WAY IT DOES\n\n"));
    EXPECT_FALSE (text.contains ("The more notes two chords share"));
    EXPECT_TRUE (text.contains ("\nWHY IT FEELS THE WAY IT DOES\n\nFirst note.\n\nSecond note.\n\n"));
    EXPECT_TRUE (text.contains ("I (C) - iii or vi will stand in for the tonic;"));

    // Without a schedule there is no lesson, not even a title.
    EXPECT_TRUE (ChordDnaPage::buildLessonText (study, nullptr, { 0, false }).isEmpty());
}

TEST (ChordDnaLessons, SubstitutionTipsByDegree)
{
    // The degree counts semitones above the tonic, so 2 in C major is D and 7 is G. In A minor, 7
    // is E, whose tritone substitute is Bb7, a semitone above the tonic. The same chord on G is
    // spelled C#7 in C major but Db7 in the C minor lesson above.
    const theory::Key major { 0, false }, minor { 9, true };
    struct Case { int degree; const char* suffix; theory::Key key; const char* start; };

    for (const auto& c : { Case { 2, "m7", major, "ii and IV are the same function." },
                           Case { 3, "", major, "borrowed from the parallel minor." },
                           Case { 8, "", minor, "borrowed from the parallel major." },
                           Case { 7, "9", major, "the tritone substitute a semitone above (C#7)" },
                           Case { 7, "7b9", minor, "the tritone substitute a semitone above (Bb7)" },
                           Case { 7, "", major, "make it a dominant seventh" },
                           Case { 9, "m", major, "vi can carry a whole section" },
                           Case { 10, "", major, "bVII is the modal cadence." },
                           Case { 6, "", major, "chromatic. Approach its target" } })
        EXPECT_TRUE (ChordDnaPage::buildSubstitutionTips (c.degree, c.suffix, c.key).startsWith (c.start))
            << c.degree << " " << c.suffix;
}

TEST (ChordDnaLessons, AMinorTransposedUpThreeIsTaughtInCMinor)
{
    PageRig rig;
    // A failed search yields an empty study, which the id check catches before anything is
    // selected.
    const auto aMinor = rig.findStudy ([] (const dna::Study& s) { return dna::isPlayable (s) && s.key == "A minor"; });
    ASSERT_TRUE (aMinor.id.isNotEmpty());
    rig.selectStudy (aMinor.id);

    // Changing a copy of the current voicing leaves its other fields as they were.
    auto voicing = rig.p().chordVoicing;
    voicing.transpose = 3;
    rig.p().setChordVoicing (voicing);

    const auto key = rig.page->getDisplayKey();
    // A is pitch class 9, and 9 + 3 = 12 wraps to 0, which is C. The mode is untouched by the
    // transpose.
    EXPECT_EQ (key.tonic, 0);
    EXPECT_TRUE (key.minor);

    rig.page->showLearnOverlay (true);
    const auto lines = linesOf (rig.page->lessonText.getText());
    EXPECT_TRUE (lines[1].startsWith ("C minor")) << lines[1];
    EXPECT_EQ (lines[2], "Scale: natural minor (Aeolian)");
}
} // namespace dvk::test::chorddna
