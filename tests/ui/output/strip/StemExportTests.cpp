/*
 * Drives one strip's export and replacement paths against a real processor and real files in a
 * temporary home, then reads the results back from disk. A chosen file name goes into
 * exportChosen, which writes MIDI before it returns but WAV on a pool, so WAV checks first call
 * finishPoolWork. The WAV chip writes its own file into the shared drag-out folder on a press and
 * hands it over once the drag leaves the window. Replacement runs the other way, from a file
 * through a worker into the stem buffer, and is awaited with waitForStemRenders.
 */
#include "StripTestSupport.h"

#include "platform/Paths.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace dvk::test;
using namespace dvk::test::strip;

namespace
{
    // Gives null when no registered format can open the file, so callers assert on the result
    // before reading. The reader is owned by the caller and does not depend on the local format
    // manager.
    std::unique_ptr<juce::AudioFormatReader> readAudio (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    // Four notes starting at 0, 0.25, 0.5 and 0.75, each lasting 0.1, so an exported copy can be
    // recognised by its count of four note-ons.
    juce::MidiMessageSequence drumClip()
    {
        juce::MidiMessageSequence clip;
        for (int i = 0; i < 4; ++i)
        {
            clip.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), i * 0.25);
            clip.addEvent (juce::MidiMessage::noteOff (10, 36), i * 0.25 + 0.1);
        }
        // Links each note-on to its note-off, which code that asks the sequence for note lengths
        // relies on.
        clip.updateMatchedPairs();
        return clip;
    }
}

// The ids are a contract with exportMenuItemChosen, which receives them as plain numbers. They
// start at 1 because JUCE reports a dismissed menu as 0.
TEST (StemExport, MenuOffersWavMidiAndReplacement)
{
    const auto menu = dvk::StemStrip::buildExportMenu();
    const auto items = entries (menu);
    ASSERT_EQ (items.size(), 3u);
    const std::pair<int, const char*> expected[] = { { 1, "Export WAV..." }, { 2, "Export MIDI..." }, { 3, "Replace audio..." } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (items[i].id, expected[i].first);
        EXPECT_EQ (items[i].text, expected[i].second);
        EXPECT_TRUE (items[i].enabled);
    }
    EXPECT_EQ (countSeparators (menu), 1);
}

TEST (StemExport, DrumsMidiTypedWithoutAnExtensionGetsMid)
{
    StripRig r (0);
    r.installStemLevels ({ 0.1f });
    r.p().setStemMidiClip (0, drumClip());

    const auto folder = r.rig.home.getHome().getChildFile ("Exports");
    folder.createDirectory();
    // There is no wait after this call: the MIDI file has to be complete when exportChosen
    // returns.
    r.s().exportChosen (folder.getChildFile ("my drums"), true);

    const auto written = folder.getChildFile ("my drums.mid");
    ASSERT_TRUE (written.existsAsFile());
    juce::FileInputStream in (written);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    // Counts over every track, so the test holds whichever track the writer puts the notes on. A
    // note-on with velocity 0 would not count, as JUCE treats it as a note-off.
    int notes = 0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (auto* e : *midi.getTrack (t))
            notes += e->message.isNoteOn() ? 1 : 0;
    EXPECT_EQ (notes, 4);

    // Nothing is left behind in the drag-out folder.
    EXPECT_EQ (dvk::platform::getDragOutFolder().getNumberOfChildFiles (juce::File::findFiles, "*.mid"), 0);
}

TEST (StemExport, WavExportWritesTheStemsRenderedAudio)
{
    // The extension is added unless the name already ends in .wav in either case. Any other ending
    // is kept as part of the name, so "take.v2" becomes "take.v2.wav" and does not lose its "v2".
    struct Case { const char* typed; const char* expected; };
    for (const auto& c : { Case { "bass", "bass.wav" }, Case { "bass.wav", "bass.wav" }, Case { "bass.WAV", "bass.WAV" },
                           Case { "bass.txt", "bass.txt.wav" }, Case { "take.v2", "take.v2.wav" } })
    {
        SCOPED_TRACE (c.typed);
        StripRig r (1);
        // The neighbouring stem has a different level, so exporting stem 0 by mistake would read
        // back 0.1 and fail the 0.25 check below.
        r.installStemLevels ({ 0.1f, 0.25f }, 4800);
        const auto folder = r.rig.home.getHome().getChildFile ("Exports");
        folder.createDirectory();

        r.s().exportChosen (folder.getChildFile (c.typed), false);
        ASSERT_TRUE (r.rig.finishPoolWork());   // written on the pool
        const auto written = folder.getChildFile (c.expected);
        ASSERT_TRUE (written.existsAsFile());
        auto reader = readAudio (written);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 4800);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        juce::AudioBuffer<float> audio ((int) reader->numChannels, 4800);
        reader->read (&audio, 0, 4800, 0, true, true);
        EXPECT_NEAR (audio.getSample (0, 100), 0.25f, 1e-4);
    }
}

TEST (StemExport, NothingIsWrittenForACancelOrAStemWithoutAudio)
{
    StripRig r (2);
    // The level of 0.0 is what makes stem 2 count as having no audio to export.
    r.installStemLevels ({ 0.1f, 0.1f, 0.0f });
    const auto folder = r.rig.home.getHome().getChildFile ("Exports");
    folder.createDirectory();

    r.s().exportChosen (juce::File(), false);   // cancelled
    EXPECT_TRUE (r.p().noticeText.isEmpty());

    // An export that writes nothing says so rather than nothing.
    r.s().exportChosen (folder.getChildFile ("piano"), false);
    ASSERT_TRUE (r.rig.finishPoolWork());
    EXPECT_EQ (r.p().noticeText, "Couldn't export Piano (WAV).");
    // No clip was set for this stem, so the MIDI route has nothing to write either. The folder
    // count after it covers both attempts, and includes folders as well as files.
    r.s().exportChosen (folder.getChildFile ("piano"), true);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (StemExport, AWriteThatFailsSaysSo)
{
    StripRig r (1);
    r.installStemLevels ({ 0.1f, 0.25f }, 4800);
    // Without a clip the MIDI case would fail for lack of notes, not because of the blocked file
    // name.
    r.p().setStemMidiClip (1, drumClip());

    // The chosen name is a folder that is already there, so neither file can be written.
    const auto folder = r.rig.home.getHome().getChildFile ("Exports");
    // createDirectory also makes missing parents, so "Exports" itself comes into being here.
    folder.getChildFile ("bass.wav").createDirectory();
    folder.getChildFile ("bass.mid").createDirectory();

    struct Case
    {
        bool midi;
        const char* notice;
    };
    for (const auto& c : { Case { false, "Couldn't export Bass (WAV)." }, Case { true, "Couldn't export Bass (MIDI)." } })
    {
        // Cleared for each case, so a notice left by the one before cannot satisfy the check.
        r.p().noticeText = {};
        r.s().exportChosen (folder.getChildFile ("bass"), c.midi);
        ASSERT_TRUE (r.rig.finishPoolWork());
        EXPECT_EQ (r.p().noticeText, c.notice);
    }

    // A write that works says nothing.
    r.p().noticeText = {};
    r.s().exportChosen (folder.getChildFile ("bass take"), false);
    ASSERT_TRUE (r.rig.finishPoolWork());
    EXPECT_TRUE (folder.getChildFile ("bass take.wav").existsAsFile());
    EXPECT_TRUE (r.p().noticeText.isEmpty());
}

TEST (StemExport, TheWavChipDragsTheStemsPresentAudioWrittenWhileTheWindowRuns)
{
    StripRig r (1);
    // Twenty seconds at 48000 Hz makes 960000 samples, long enough that the drag can overtake the
    // write.
    r.installStemLevels ({ 0.1f, 0.25f }, 48000 * 20);
    auto& chip = r.s().getWavChip();
    const juce::Point<float> down (10.0f, 10.0f), outside (10.0f, 400.0f);

    int provided = 0;
    juce::File dragged;
    // Copied before the chip's callback is replaced, so the wrapper can still call the original,
    // and so can the test later without raising the count.
    const auto provider = chip.fileProvider;
    chip.fileProvider = [&, provider] {
        ++provided;
        return dragged = provider();
    };

    // The press starts the write; the drag out of the window waits for it while the
    // message loop runs, then takes the file once.
    chip.mouseDown (mouseAt (chip, down, down));
    chip.mouseDrag (mouseAt (chip, outside, down));
    // Both outcomes are valid here, because a fast machine may have finished the write before the
    // drag gets outside.
    EXPECT_TRUE (chip.isPreparing() || provided == 1);
    ASSERT_TRUE (dvk::test::pumpUntil ([&] { return provided > 0; }, 30000));
    chip.mouseUp (mouseAt (chip, outside, down));
    // Counted after the release, so a second request made by mouseUp would show up as 2.
    EXPECT_EQ (provided, 1);
    ASSERT_TRUE (dragged.isAChildOf (dvk::platform::getDragOutFolder()));
    auto reader = readAudio (dragged);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 48000 * 20);

    // Written for a press that ended inside the window, then the stem's audio replaced:
    // that file is not offered, and the next drag writes the new audio.
    chip.mouseDown (mouseAt (chip, down, down));
    ASSERT_TRUE (dvk::test::pumpUntil ([&] { return chip.isReady(); }, 30000));
    chip.mouseUp (mouseAt (chip, down, down));
    dvk::test::installStem (r.p(), 1, render::constant (0.5f, 4800, 2));
    // Asks the original provider directly: the file is ready but holds the old audio, so an empty
    // File must come back.
    EXPECT_EQ (provider(), juce::File());

    chip.mouseDown (mouseAt (chip, down, down));
    chip.mouseDrag (mouseAt (chip, outside, down));
    ASSERT_TRUE (dvk::test::pumpUntil ([&] { return provided > 1; }, 30000));
    chip.mouseUp (mouseAt (chip, outside, down));
    reader = readAudio (dragged);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 4800);
    juce::AudioBuffer<float> audio ((int) reader->numChannels, 1);
    reader->read (&audio, 0, 1, 0, true, true);
    EXPECT_NEAR (audio.getSample (0, 0), 0.5f, 1e-4);

    // Only the dragged files are left.
    ASSERT_TRUE (r.rig.finishPoolWork());
    // Three presses each started a write but two files remain, so the one made stale by the
    // replacement has been removed. The pool is drained first so that the count is not taken
    // during a write.
    EXPECT_EQ (dvk::platform::getDragOutFolder().getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 2);
}

TEST (StemExport, AStripDestroyedWhileItsWritesRunLeavesOnlyTheChosenFile)
{
    for (const bool fails : { false, true })
    {
        SCOPED_TRACE (fails ? "a failing export" : "a working export");
        StripRig r (1);
        r.installStemLevels ({ 0.1f, 0.25f }, 48000 * 20);
        const auto folder = r.rig.home.getHome().getChildFile ("Exports");
        if (fails)
            folder.getChildFile ("bass.wav").createDirectory();
        else
            folder.createDirectory();

        auto& chip = r.s().getWavChip();
        // Starts the drag-out write, and the export below starts a second one. The strip is then
        // destroyed before the pool is drained, so both may have to finish without it.
        chip.mouseDown (mouseAt (chip, { 10.0f, 10.0f }, { 10.0f, 10.0f }));
        r.s().exportChosen (folder.getChildFile ("bass"), false);
        r.strip.reset();

        ASSERT_TRUE (r.rig.finishPoolWork());
        // existsAsFile is false for a folder, so in the failing case the blocking "bass.wav"
        // folder does not count as a written file.
        EXPECT_EQ (folder.getChildFile ("bass.wav").existsAsFile(), ! fails);
        EXPECT_EQ (dvk::platform::getDragOutFolder().getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 0);
        EXPECT_TRUE (r.p().noticeText.isEmpty());   // no strip is left to tell
    }
}

TEST (StemExport, ReplacementInstallsTheFileAtTheProcessorsRate)
{
    StripRig r (3);
    r.installStemLevels ({ 0.1f, 0.1f, 0.1f, 0.0f });
    r.s().refreshControls();
    ASSERT_TRUE (r.s().isDimmed());

    // 22050 frames at 44100 Hz last half a second, which is 24000 frames at 48000 Hz. The check
    // below allows 2 frames either way for rounding in the resampler.
    const auto file = render::writeWav (r.rig.home.getHome().getChildFile ("guitar.wav"),
                                        render::constant (0.3f, 22050, 2), 44100.0);
    r.s().replacementChosen (file);
    ASSERT_TRUE (r.p().waitForStemRenders (30000));   // read on a worker

    const auto source = r.p().getStemBuffer (3);
    EXPECT_NEAR (source.getNumSamples(), 24000, 2);
    EXPECT_TRUE (r.p().stems[3].hasContent.load());
    r.s().refreshControls();
    EXPECT_FALSE (r.s().isDimmed());
    EXPECT_NEAR (r.s().getAlpha(), 1.0f, 0.01f);
}

TEST (StemExport, ReplacementThatNoReaderAcceptsKeepsTheStem)
{
    StripRig r (1);
    r.installStemLevels ({ 0.1f, 0.2f }, 4800);
    const auto before = r.p().getStemBuffer (1);

    // The name ends in .wav but the content is text, so the extension alone must not get it
    // accepted.
    const auto text = r.rig.home.getHome().getChildFile ("notes.wav");
    text.replaceWithText ("not audio at all");
    r.s().replacementChosen (text);
    r.s().replacementChosen (juce::File());                              // cancelled
    r.s().replacementChosen (r.rig.home.getHome());                       // a folder
    // One wait covers the three refused choices, so the comparison below fails if any of them
    // altered the stem.
    ASSERT_TRUE (r.p().waitForStemRenders (30000));

    const auto after = r.p().getStemBuffer (1);
    ASSERT_EQ (after.getNumSamples(), before.getNumSamples());
    EXPECT_EQ (after.getSample (0, 10), before.getSample (0, 10));
}

TEST (StemExport, ExportMenuChoicesOpenOneChooserAtATime)
{
    StripRig r (0);
    r.installStemLevels ({ 0.1f });

    r.s().exportMenuItemChosen (0);                  // dismissed
    EXPECT_EQ (r.s().getFileChooser(), nullptr);

    r.s().exportMenuItemChosen (1);
    auto* first = r.s().getFileChooser();
    ASSERT_NE (first, nullptr);
    pumpFor (50);

    // Chosen while the first chooser is still held, so the strip has to cope with one request
    // following another.
    r.s().exportMenuItemChosen (3);
    EXPECT_NE (r.s().getFileChooser(), nullptr);
    pumpFor (50);
    r.strip.reset();                                 // takes its chooser with it
    // Gives callbacks still queued by the chooser a chance to run after the strip is gone, where a
    // dangling reference would show.
    pumpFor (50);
}
