/*
 * Paints the detail card for the focused chord and builds the short prose that explains it.
 * paintHowItWorks() reads the schedule and the playing chord from the processor, then works down
 * the card: heading, symbol, quality, tones, fact rows and, if enough height is left, the text
 * from describeChordFunction(). Strips are cut off a shrinking rectangle, so the order of the
 * calls is the order on screen. The fact rows start at a fixed offset that has to agree with the
 * note buttons placed by resized().
 */
#include "ui/chorddna/ChordDnaPage.h"

#include "processor/DravikAudioProcessor.h"
#include "model/theory/Notes.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

namespace dvk
{
namespace
{
    /** One caption and value; nothing when less than 34 px are left. */
    void drawFactRow (juce::Graphics& g, juce::Rectangle<int>& area, const juce::String& caption,
                      const juce::String& value, juce::Colour colour)
    {
        // A one-line row takes 12 + 15 + 8 = 35 px, so 34 px still hold the caption and value and
        // lose only part of the gap below. removeFromTop() stops at what is left, so a two-line
        // value in a 34 px area gets 22 px instead of 30. A skipped row takes nothing from area.
        if (area.getHeight() < 34)
            return;

        theme::drawCapsLabel (g, caption, area.removeFromTop (12), juce::Colour (0xff616b68));

        // The choice goes by character count, not measured width: 29 characters stay on one line,
        // 30 get two. The scale of 1.0f below forbids squeezing the glyphs, so text that is still
        // too long ends in an ellipsis.
        const bool twoLines = value.length() >= 30;
        const auto valueArea = area.removeFromTop (twoLines ? 30 : 15);
        g.setColour (colour);
        g.setFont (theme::monoFont (11.5f, juce::Font::bold));
        g.drawFittedText (value, valueArea, juce::Justification::topLeft, twoLines ? 2 : 1, 1.0f);

        area.removeFromTop (8);
    }
}

// Joins up to four sentences: tone count, role, relation to the key for a non-diatonic chord, and
// notes shared with the next chord. An invalid chord gives an empty string; an empty or unparsable
// nextSymbol only drops the last sentence.
juce::String ChordDnaPage::describeChordFunction (const dna::ChordExplanation& explanation,
                                                  const theory::ParsedChord& chord,
                                                  const juce::String& nextSymbol,
                                                  const theory::Key& key)
{
    if (! chord.valid)
        return {};

    juce::String text ("This " + explanation.quality);
    const auto tones = chord.intervals.size();

    if (tones <= 3)
        text << " is a bare triad, so it leaves room above it";
    else if (tones == 4)
        text << " adds the seventh, which is what separates it from a plain triad";
    else
        text << " reaches past the seventh, and those upper notes are where its colour lives";
    text << ". ";

    const auto& role = explanation.role;
    // "subdominant" contains "dominant", so it must be tested first or it would get the tension
    // sentence. The dominant's target lies five semitones above its root: with C as 0, G is 7 and
    // (7 + 5) % 12 = 0, which is C.
    if (role.contains ("subdominant"))
        text << "As the " << explanation.numeral << " it moves away from home without creating much tension. ";
    else if (role.contains ("dominant"))
        text << "As the " << explanation.numeral << " it is under tension and wants to fall to "
             << theory::getPitchClassName ((chord.root + 5) % 12, key.minor) << ". ";
    else if (role.contains ("tonic"))
        text << "As the " << explanation.numeral << " it is the chord the progression treats as home. ";
    else
        text << "It sits outside the key, which is why it stands out. ";

    if (! explanation.diatonic && explanation.relation.isNotEmpty())
        text << explanation.relation.substring (0, 1).toUpperCase() << explanation.relation.substring (1) << ". ";

    if (nextSymbol.isNotEmpty())
    {
        const auto next = theory::parseChord (nextSymbol);
        if (next.valid)
        {
            // Counts the tones of this chord that also occur in the next one, compared as pitch
            // classes so that octaves do not matter. C major (0, 4, 7) against A minor (9, 0, 4)
            // shares 0 and 4, giving 2 and the "small move" wording; 0 or 1 gives the "real shift"
            // wording.
            int shared = 0;
            for (int interval : chord.intervals)
            {
                const int pc = theory::wrapPitchClass (chord.root + interval);
                for (int other : next.intervals)
                {
                    if (theory::wrapPitchClass (next.root + other) == pc)
                    {
                        ++shared;
                        // One match is enough: without leaving the inner loop, a pitch class the
                        // next chord holds twice would count twice.
                        break;
                    }
                }
            }

            text << "It shares " << shared << (shared == 1 ? " note with " : " notes with ") << nextSymbol
                 << (shared > 1 ? ", so the change is a small move rather than a jump."
                                : ", so the change is heard as a real shift.");
        }
    }

    return text;
}

void ChordDnaPage::paintHowItWorks (juce::Graphics& g)
{
    const auto& area = detailArea;
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;

    theme::drawDnaPanel (g, area.toFloat(), 18.0f, juce::Colour (0xff15191a), juce::Colour (0xff0d1011),
                         juce::Colour (0xff242b2d));

    const auto current = processor.chordSchedule;   // held for the whole paint
    const int focused = getFocusedChordIndex();
    // Worked out once, so the heading, symbol and numeral agree on their highlight even if the
    // player moves on during the paint.
    const bool playingNow = focused >= 0 && focused == processor.chordPlayer.currentChord.load();

    const juce::Rectangle<int> inner (area.getX() + 12, area.getY() + 12,
                                      juce::jmax (0, area.getWidth() - 24), juce::jmax (0, area.getHeight() - 24));
    auto rows = inner;

    theme::drawDnaSectionHeading (g, "chord", rows.removeFromTop (14),
                                  juce::Colour (playingNow ? 0xff4df0a9 : 0xff0eac79));

    // The focused index and the schedule are separate state, so the index can be negative or past
    // the end. Returning here is what makes the lookup into chords below valid.
    if (focused < 0 || current == nullptr || focused >= (int) current->chords.size())
    {
        rows.removeFromTop (16);
        const bool pending = processor.currentStudy.status == dna::Study::pendingVerification;
        const juce::String text = pending
            ? "This record is catalogued but has no reviewed transcription yet.\n\nChord will not show a tempo, "
              "a key or a progression it cannot stand behind, so there is nothing to analyse here.\n\nImport a "
              "reviewed transcription from the Library menu and it becomes playable."
            : "Select a progression to see how it works.";

        g.setColour (juce::Colour (0xff616b68));
        g.setFont (theme::displayFont (12.0f));
        g.drawFittedText (text, rows, juce::Justification::topLeft, 20, 1.0f);
        return;
    }

    const auto& chord = current->chords[(size_t) focused];
    const auto explanation = explainScheduleChord (focused);
    const auto key = getDisplayKey();

    rows.removeFromTop (6);
    g.setColour (juce::Colour (playingNow ? 0xff9dffd6 : 0xfff0f3f1));
    g.setFont (theme::displayFontBold (32.0f));
    g.drawText (chord.symbol, rows.removeFromTop (36), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xff98a39f));
    g.setFont (theme::displayFont (11.5f));
    g.drawText (explanation.quality, rows.removeFromTop (16), juce::Justification::centredLeft, true);

    rows.removeFromTop (8);
    theme::drawCapsLabel (g, "tones", rows.removeFromTop (12), juce::Colour (0xff616b68));

    g.setColour (juce::Colour (0xfff0f3f1));
    g.setFont (theme::monoFont (12.0f, juce::Font::bold));
    g.drawText (explanation.notes, rows.removeFromTop (24), juce::Justification::centredLeft, true);

    // Measured from the top of inner, not from what is left of rows. resized() puts the note
    // buttons 150 px down and makes them up to 26 px high, so they end at 176 and the facts begin
    // 6 px below. Change these numbers together.
    auto facts = juce::Rectangle<int> (inner.getX(), inner.getY() + 182, inner.getWidth(),
                                       juce::jmax (0, inner.getHeight() - 182));

    drawFactRow (g, facts, "roman numeral", explanation.numeral, juce::Colour (playingNow ? 0xff9dffd6 : 0xff1dd198));
    drawFactRow (g, facts, "function", explanation.role, juce::Colour (0xfff0f3f1));
    drawFactRow (g, facts, "in the key of " + theory::getKeyName (key), explanation.relation, juce::Colour (0xfff0f3f1));
    drawFactRow (g, facts, "voicing", explanation.position, juce::Colour (0xfff0f3f1));

    // Caption and gap take 14 px, so the prose gets at least 27 px or is left out altogether.
    if (facts.getHeight() > 40)
    {
        theme::drawCapsLabel (g, "how it works", facts.removeFromTop (12), juce::Colour (0xff616b68));
        facts.removeFromTop (2);

        // The last chord has no successor here; the lookup does not wrap round to the first chord,
        // and the empty string drops the shared-notes sentence.
        const juce::String nextSymbol = focused + 1 < (int) current->chords.size()
                                            ? current->chords[(size_t) focused + 1].symbol
                                            : juce::String();

        g.setColour (juce::Colour (0xff98a39f));
        g.setFont (theme::displayFont (11.5f));
        g.drawFittedText (describeChordFunction (explanation, theory::parseChord (chord.symbol), nextSymbol, key),
                          facts, juce::Justification::topLeft, 12, 1.0f);
    }
}
} // namespace dvk
