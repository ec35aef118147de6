/*
 * Builds the lesson text for the learn overlay from the current study and its chord schedule, and
 * opens or closes that overlay. Opening it passes the processor's schedule and the display key to
 * buildLessonText, which parses and explains each chord once and then writes its sections from
 * those results, top to bottom. The sections share one growing string and look chords up by a
 * common index. The same entry point refreshes an open overlay after another study is loaded.
 */
#include "ui/chorddna/ChordDnaPage.h"

#include "processor/DravikAudioProcessor.h"
#include "model/theory/Notes.h"

#include <cmath>

namespace dvk
{
namespace
{
    // The literals passed here hold characters outside ASCII, such as the middle dot, which
    // juce::String's plain char constructor does not accept, so the bytes are declared as UTF-8.
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    // "9" and "13" must match exactly, while anything that begins with "7" counts, so "7b9" and
    // "7sus4" are dominant but "maj7" and "m7" are not.
    bool isDominantSuffix (const juce::String& suffix)
    {
        return suffix == "7" || suffix == "9" || suffix == "13" || suffix.startsWith ("7");
    }
}

void ChordDnaPage::appendLessonHeading (juce::String& text, const juce::String& heading)
{
    text << "\n" << heading.toUpperCase() << "\n\n";
}

void ChordDnaPage::appendLessonLine (juce::String& text, const juce::String& line)
{
    text << line << "\n";
}

// The degree is the distance in semitones from the tonic to the chord's root, and it alone picks
// the tip, except at 7, where the suffix matters too. Degrees 1, 4, 6 and 11 have no case of their
// own and get the chromatic tip.
juce::String ChordDnaPage::buildSubstitutionTips (int degree, const juce::String& suffix, const theory::Key& key)
{
    switch (theory::wrapPitchClass (degree))
    {
        case 0:
            return "iii or vi will stand in for the tonic; the song still sounds home, but stops announcing it.";
        case 2:
            return "ii and IV are the same function. Swap one for the other and the bass changes while the harmony "
                   "does not.";
        case 3:
        case 8:
            return juce::String ("borrowed from the parallel ") + (key.minor ? "major" : "minor")
                 + ". These two chords are where most of the emotion in this style lives.";
        case 5:
            return "borrow the minor iv from the parallel minor. One note falls a semitone and the chord changes "
                   "colour completely.";
        case 7:
            // In C the tonic is 0 and this chord is G7; (0 + 1) % 12 gives 1, the root a semitone
            // above C, and that dominant seventh shares B and F with G7. The modulo matters for a
            // tonic of B, where 11 + 1 must come back to 0.
            if (isDominantSuffix (suffix))
                return "the tritone substitute a semitone above ("
                     + theory::getPitchClassName ((key.tonic + 1) % 12, key.minor)
                     + "7) shares this chord's tritone, so it slides in and resolves the same way.";
            return "make it a dominant seventh and it will pull home harder.";
        case 9:
            return "vi can carry a whole section on its own; turning it into VI7 makes it a secondary dominant "
                   "pointing at ii.";
        case 10:
            return "bVII is the modal cadence. It has no leading tone, which is exactly why it never fully resolves.";
        default:
            return "chromatic. Approach its target from a semitone above or below instead and it will sound "
                   "intentional rather than borrowed.";
    }
}

juce::String ChordDnaPage::buildLessonText (const dna::Study& study, const ChordSchedule* schedule,
                                            const theory::Key& key)
{
    // Without a schedule there is nothing to explain, so the caller gets an empty string rather
    // than headings with no content.
    if (schedule == nullptr)
        return {};

    const auto wideDot = utf8 ("   ·   ");
    const auto dot = utf8 ("  ·  ");
    const auto dash = utf8 ("  –  ");

    juce::String text;
    appendLessonLine (text, study.title);
    appendLessonLine (text, theory::getKeyName (key) + wideDot + juce::String (study.bpm) + " BPM" + wideDot
                                + study.getTimeSignatureText() + wideDot + juce::String (study.bars) + " bars");
    appendLessonLine (text, juce::String ("Scale: ") + (key.minor ? "natural minor (Aeolian)" : "major (Ionian)"));

    const auto& chords = schedule->chords;
    // Both vectors run parallel to chords: index i means the same chord in all three. The sections
    // below rely on that without checking bounds, so a symbol that fails to parse must still add
    // an entry to each.
    std::vector<dna::ChordExplanation> explanations;
    std::vector<theory::ParsedChord> parsed;
    for (const auto& chord : chords)
    {
        parsed.push_back (theory::parseChord (chord.symbol));
        explanations.push_back (dna::explainChord (parsed.back(), key, 0));
    }

    appendLessonHeading (text, "The progression, bar by bar");
    {
        // The floor keeps the division and the fmod below away from zero if the schedule has no
        // usable bar length.
        const double b = juce::jmax (schedule->beatsPerBar, 0.001);
        for (size_t i = 0; i < chords.size(); ++i)
        {
            const double s = chords[i].start;
            // Bars and beats count from 1. With 4 beats per bar, a chord starting at beat 6 gives
            // floor (1.5) + 1 = 2 and a remainder of 2, so the label reads "Bar 2.3.0".
            juce::String label ("Bar " + juce::String ((int) std::floor (s / b) + 1));
            const double within = std::fmod (s, b);
            // A start within a hundredth of a beat after the bar line counts as being on it, so
            // rounding noise adds no beat number.
            if (std::abs (within) > 0.01)
                label << "." << juce::String (within + 1.0, 1);

            appendLessonLine (text, label + dot + chords[i].symbol + dot + explanations[i].numeral + dot
                                        + explanations[i].role);
        }
    }

    appendLessonHeading (text, "Roman numerals");
    {
        // Repeats are kept here, unlike in the next section, because this line shows the whole
        // progression in playing order.
        juce::StringArray numerals;
        for (const auto& e : explanations)
            numerals.add (e.numeral);
        appendLessonLine (text, numerals.joinIntoString (dash));
        appendLessonLine (text, {});
        appendLessonLine (text, "Numerals rather than chord names is what lets you move this progression into any "
                                "key and still recognise it. It is the same shape whichever key you play it in.");
    }

    appendLessonHeading (text, "Chord functions");
    {
        // Tracks symbols already described, so a chord that returns is explained once, with the
        // explanation from its first appearance.
        juce::StringArray seen;
        for (size_t i = 0; i < chords.size(); ++i)
        {
            if (seen.contains (chords[i].symbol))
                continue;
            seen.add (chords[i].symbol);

            const auto& e = explanations[i];
            appendLessonLine (text, chords[i].symbol + " - " + e.quality + ", " + e.role + ". " + e.relation + ".");
        }
    }

    appendLessonHeading (text, "Voice leading");
    {
        bool wroteAny = false;
        for (size_t i = 1; i < chords.size(); ++i)
        {
            const auto& previous = chords[i - 1].notes;
            const auto& notes = chords[i].notes;
            // Both chords need notes: on an empty array getLast yields a default value, and the
            // top voice movement would be meaningless.
            if (previous.isEmpty() || notes.isEmpty())
                continue;

            // Counts notes of the new chord whose pitch class also occurs in the previous one,
            // whatever the octave. The break stops one note from scoring twice. From 60 64 67 to
            // 57 60 64, the 60 and 64 match, so two notes are held.
            int held = 0;
            for (int note : notes)
            {
                for (int other : previous)
                {
                    if (note % 12 == other % 12)
                    {
                        ++held;
                        break;
                    }
                }
            }

            // The last note is taken as the top voice, so this depends on the notes being stored
            // from low to high. Going from 67 to 64 gives -3, written as "falls 3 semitones".
            const int d = notes.getLast() - previous.getLast();
            juce::String movement;
            if (d == 0)
                movement = "stays put";
            else
                movement << (d > 0 ? "rises " : "falls ") << std::abs (d)
                         << (std::abs (d) == 1 ? " semitone" : " semitones");

            appendLessonLine (text, chords[i - 1].symbol + " to " + chords[i].symbol + ": " + juce::String (held)
                                        + (held == 1 ? " note held" : " notes held") + ", top voice " + movement);
            wroteAny = true;
        }

        // The closing advice appears only if some pair was compared; a progression of one chord
        // has no change to talk about.
        if (wroteAny)
        {
            appendLessonLine (text, {});
            appendLessonLine (text, "The more notes two chords share, the smoother the change. When a progression "
                                    "sounds expensive it is usually because the voices are moving by one or two "
                                    "semitones instead of jumping.");
        }
    }

    if (! study.educationalNotes.isEmpty())
    {
        appendLessonHeading (text, "Why it feels the way it does");
        for (const auto& note : study.educationalNotes)
        {
            appendLessonLine (text, note);
            appendLessonLine (text, {});
        }
    }

    appendLessonHeading (text, "Common substitutions");
    {
        juce::StringArray listed;
        for (size_t i = 0; i < chords.size(); ++i)
        {
            // Tips are listed per numeral, not per symbol, so chords sharing a numeral get one
            // entry. Unparsed chords are passed over because the degree below needs a real root.
            if (! parsed[i].valid || listed.contains (explanations[i].numeral))
                continue;
            listed.add (explanations[i].numeral);

            // The difference can be negative: in A (9), a G chord (7) gives -2, which wraps to 10
            // and selects the bVII tip.
            const int degree = theory::wrapPitchClass (parsed[i].root - key.tonic);
            appendLessonLine (text, explanations[i].numeral + " (" + chords[i].symbol + ")" + " - "
                                        + buildSubstitutionTips (degree, parsed[i].suffix, key));
            appendLessonLine (text, {});
        }
    }

    appendLessonHeading (text, "Make it your own");
    appendLessonLine (text, "1.  Keep the numerals, change the key. The shape is the idea; the key is just where you "
                            "put it.");
    appendLessonLine (text, "2.  Keep the chords, change the rhythm. Half of what you recognise in a progression is "
                            "when the chords land, not which chords they are.");
    appendLessonLine (text, "3.  Change one chord. Borrow a iv, add a passing diminished, swap a V for its tritone "
                            "substitute - one change is usually the difference between a copy and a song.");
    appendLessonLine (text, "4.  Re-voice it. The same four chords in a different register, with a different note on "
                            "top, is a different piece of music.");
    appendLessonLine (text, {});
    appendLessonLine (text, "MAKE IT YOURS does all four of these with music theory rather than a model, so the "
                            "result is explainable and repeatable. Nothing here is a transcription of any recording, "
                            "and your variation is your own work.");
    return text;
}

// A request to show with no schedule closes the overlay instead, so learnOpen is true only when
// there was a schedule to build text from.
void ChordDnaPage::showLearnOverlay (bool shouldShow)
{
    // The local copy of the pointer keeps the schedule alive while buildLessonText works through
    // the raw pointer.
    const auto current = processor.chordSchedule;

    if (shouldShow && current != nullptr)
    {
        learnOpen = true;
        lessonText.setText (buildLessonText (processor.currentStudy, current.get(), getDisplayKey()),
                            juce::dontSendNotification);
    }
    else
    {
        learnOpen = false;
    }

    learnBackdrop.setVisible (learnOpen);
    if (learnOpen)
        learnBackdrop.toFront (false);

    // Layout comes after learnOpen and the backdrop's visibility are settled, so it works from the
    // new state.
    resized();
    repaint();
}
} // namespace dvk
