/*
 * Drives the processor's file exports against a real folder on disk and checks what ends up there.
 * Each test sets up a temporary home, creates a processor, and puts stem audio, a full mix or a
 * MIDI clip into it, then exports and reads the result back. One group of calls writes a new,
 * freely named file into the drag-out folder and returns it, with an empty file object standing
 * for failure. The other takes a destination and returns a bool. The mix tests also call the mixer
 * directly, so that solo, mute, pan, gain and length can be checked without a file in between.
 */
#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "support/TakeInstall.h"
#include "support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

using dvk::test::TempHome;
using dvk::test::TempFolder;

namespace
{
    /** Distinct, exactly representable values per channel and sample. */
    juce::AudioBuffer<float> makeRamp (int channels, int samples, float scale = 1.0f)
    {
        // The integer part runs from -100 to 99, so at scale 1 the samples lie between -0.78125
        // and 0.7734375. Dividing by 128 makes each of them a whole number of 24-bit steps:
        // channel 0 starts at -100/128, which is -6553600 steps, and channel 1 at -97/128. The
        // offset of 3 between channels exposes swapped or duplicated channels, and the step of 7
        // exposes a shift by a few samples. The pattern repeats after 200 samples.
        juce::AudioBuffer<float> b (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, scale * (float) (((i * 7 + ch * 3) % 200) - 100) / 128.0f);
        return b;
    }

    juce::AudioBuffer<float> makeConstant (int channels, int samples, float value)
    {
        // A new AudioBuffer holds undefined samples, so each channel has to be filled before use.
        juce::AudioBuffer<float> b (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, samples);
        return b;
    }

    // Installs the audio first and raises hasContent last. Gain, pan, mute and solo are not
    // touched here, so a test that replaces a stem's audio sets those itself.
    void setStemAudio (DravikAudioProcessor& p, int stem, juce::AudioBuffer<float> audio)
    {
        dvk::test::installStem (p, stem, std::move (audio));
        p.stems[(size_t) stem].hasContent.store (true);
    }

    // Where the tests expect files exported without a destination to land. It is worked out from
    // the temporary home instead of being asked from the processor, so a wrong folder shows up as
    // a mismatch.
    juce::File dragOutFolder (const TempHome& home)
    {
        return home.getHome().getChildFile ("run").getChildFile ("ZOLVA");
    }

    struct WavContents
    {
        unsigned int bits = 0, channels = 0;
        double rate = 0;
        // Stays at -1 when the file can't be read as WAV, which keeps that case apart from a valid
        // file with 0 samples.
        juce::int64 length = -1;
        juce::AudioBuffer<float> audio;
    };

    WavContents readWav (const juce::File& file)
    {
        WavContents w;
        juce::WavAudioFormat wav;
        // The stream is released because the reader takes ownership of it; the true argument has
        // it deleted as well if the reader can't be made. The file is closed again when the reader
        // goes out of scope on return.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return w;

        w.bits = reader->bitsPerSample;
        w.channels = reader->numChannels;
        w.rate = reader->sampleRate;
        w.length = reader->lengthInSamples;
        // The buffer is sized from the header before reading, and the int casts limit this helper
        // to short files, which is what the tests write.
        w.audio.setSize ((int) w.channels, (int) w.length);
        reader->read (&w.audio, 0, (int) w.length, 0, true, true);
        return w;
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the test's later
    // checks still run. The size checks come first because getSample needs valid indices in both
    // buffers.
    void expectSameAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                          float tolerance)
    {
        ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
        for (int ch = 0; ch < expected.getNumChannels(); ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_NEAR (actual.getSample (ch, i), expected.getSample (ch, i), tolerance)
                    << "channel " << ch << " sample " << i;
    }

    // One step of a 24-bit sample, 1 / 2^23. Used as the tolerance, it accepts a rounding
    // difference of one step but nothing audible.
    constexpr float lsb24 = 1.0f / 8388608.0f;
}

//==============================================================================
TEST (ExportFiles, StemWavIs24BitAtTheProcessorRateWithTheExactLength)
{
    TempHome home;
    DravikAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    // 12345 is not a multiple of the block size of 512 (24 blocks make 12288, with 57 left over),
    // so a length rounded to whole blocks would be noticed.
    auto audio = makeRamp (2, 12345);
    setStemAudio (p, 0, audio);

    auto file = p.exportStemAudioFile (0);
    ASSERT_NE (file, juce::File());
    EXPECT_EQ (file.getParentDirectory(), dragOutFolder (home));
    EXPECT_EQ (file.getFileName(), "ZOLVA-Drums-145bpm-Fphr.wav");

    auto w = readWav (file);
    EXPECT_EQ (w.bits, 24u);
    EXPECT_EQ (w.rate, 44100.0);
    EXPECT_EQ (w.channels, 2u);
    EXPECT_EQ (w.length, 12345);
    expectSameAudio (w.audio, audio, lsb24);

    // The same stem again, the first file still there: a numbered name.
    auto second = p.exportStemAudioFile (0);
    // The name ends in a letter, so the number follows directly, and counting starts at 2 because
    // the first file carries none.
    EXPECT_EQ (second.getFileName(), "ZOLVA-Drums-145bpm-Fphr2.wav");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (readWav (second).length, 12345);
}

TEST (ExportFiles, MonoStemGivesAMonoFile)
{
    TempHome home;
    DravikAudioProcessor p;
    setStemAudio (p, 5, makeRamp (1, 480));

    auto w = readWav (p.exportStemAudioFile (5));
    EXPECT_EQ (w.channels, 1u);
    // prepareToPlay is not called in this test, so the file carries the rate the processor has
    // before it is prepared.
    EXPECT_EQ (w.rate, 48000.0);
    EXPECT_EQ (w.length, 480);
}

TEST (ExportFiles, WavOfABufferWithoutChannelsHasOneChannel)
{
    TempHome home;
    DravikAudioProcessor p;

    auto file = p.writeTempWav (juce::AudioBuffer<float>(), "empty");
    ASSERT_TRUE (file.existsAsFile());
    auto w = readWav (file);
    EXPECT_EQ (w.channels, 1u);
    // A length of 0 instead of -1 shows that the file has a readable header although it holds no
    // samples.
    EXPECT_EQ (w.length, 0);
}

TEST (ExportFiles, FreeNamesAreNumbered)
{
    TempHome home;
    DravikAudioProcessor p;
    auto audio = makeRamp (1, 10);

    // A name ending in a digit gets "_" before its number.
    EXPECT_EQ (p.writeTempWav (audio, "Kick-01").getFileName(), "Kick-01.wav");
    // Without the underscore the result would be "Kick-012", which reads as a different number
    // instead of a second copy.
    EXPECT_EQ (p.writeTempWav (audio, "Kick-01").getFileName(), "Kick-01_2.wav");
    EXPECT_EQ (p.writeTempWav (audio, "Kick-01").getFileName(), "Kick-01_3.wav");
    EXPECT_EQ (p.writeTempWav (audio, "Snare").getFileName(), "Snare.wav");
    EXPECT_EQ (p.writeTempWav (audio, "Snare").getFileName(), "Snare2.wav");
}

TEST (ExportFiles, NothingWrittenGivesAnEmptyResult)
{
    TempHome home;
    DravikAudioProcessor p;
    TempFolder dest;
    auto target = dest.getChildFile ("out.wav");

    // No take, no stem audio, no clip, stem index out of range.
    EXPECT_EQ (p.exportInstrumentalFile(), juce::File());
    // Stems 0 and 5 are valid elsewhere in these tests but have no content here, so empty stems
    // and bad indices have to be refused alike. SCOPED_TRACE adds the index to a failure message.
    for (int stem : { -1, 0, 5, 6, 7 })
    {
        SCOPED_TRACE (stem);
        EXPECT_EQ (p.exportStemAudioFile (stem), juce::File());
        EXPECT_EQ (p.exportStemMidiFile (stem), juce::File());
        EXPECT_FALSE (p.exportStemAudioTo (target, stem));
        EXPECT_FALSE (p.exportStemMidiTo (target, stem));
    }
    EXPECT_FALSE (p.exportInstrumentalTo (target));
    EXPECT_FALSE (target.exists());

    // A stem whose transcription finds no notes: no MIDI file.
    setStemAudio (p, 3, makeConstant (2, 24000, 0.0f));
    EXPECT_EQ (p.exportStemMidiFile (3), juce::File());
    // The clip counts as current even though it is empty, so a missing file here means a
    // transcription without notes, not one still outstanding.
    EXPECT_TRUE (p.stemClipCurrent[3].load());

    auto folder = dragOutFolder (home);
    // A folder that doesn't exist also counts as 0, so this holds whether or not an export created
    // it. Hidden entries are left out of this count.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
}

TEST (ExportFiles, UnusableDragOutFolderGivesAnEmptyResult)
{
    TempHome home;
    // Something that is not a folder sits where the drag-out folder belongs.
    ASSERT_TRUE (dragOutFolder (home).replaceWithText ("in the way"));

    DravikAudioProcessor p;
    // The stem gets real audio and a clip with a real note, so the blocked folder is the only
    // reason left for the exports to fail.
    setStemAudio (p, 1, makeRamp (2, 100));
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90), 0.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 40), 0.5);
    p.setStemMidiClip (1, notes);

    EXPECT_EQ (p.exportStemAudioFile (1), juce::File());
    EXPECT_EQ (p.exportStemMidiFile (1), juce::File());
    EXPECT_EQ (p.writeTempWav (makeRamp (1, 10), "x"), juce::File());
}

//==============================================================================
TEST (InstrumentalMix, BeforeSeparationIsTheFullMixCutToTheTake)
{
    TempHome home;
    DravikAudioProcessor p;
    dvk::test::installMix (p, makeRamp (2, 1000));
    // The take is shorter than the 1000-sample mix, so 400 samples have to be dropped. stemsReady
    // is not set, which selects the full mix as the source.
    p.takeLength.store (600);
    p.hasTake.store (true);

    auto file = p.exportInstrumentalFile();
    EXPECT_EQ (file.getFileName(), "ZOLVA-Instrumental-145bpm-Fphr.wav");
    auto w = readWav (file);
    EXPECT_EQ (w.bits, 24u);
    EXPECT_EQ (w.channels, 2u);
    juce::AudioBuffer<float> expected (2, 600);
    for (int ch = 0; ch < 2; ++ch)
        expected.copyFrom (ch, 0, p.fullMix, ch, 0, 600);
    expectSameAudio (w.audio, expected, lsb24);

    // A mono mix feeds both channels; a mix shorter than the take leaves silence after it.
    dvk::test::installMix (p, makeConstant (1, 300, 0.25f));
    juce::AudioBuffer<float> out;
    p.mixInstrumental (out);
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (out.getNumSamples(), 600);
    // Sample 299 is the last one the 300-sample mix supplies and 300 the first that has to be
    // silent; 599 is the end of the take.
    EXPECT_FLOAT_EQ (out.getSample (0, 299), 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (1, 299), 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (0, 300), 0.0f);
    EXPECT_FLOAT_EQ (out.getSample (1, 599), 0.0f);
}

TEST (InstrumentalMix, SoloAndMuteDecideWhichStemsAreHeard)
{
    TempHome home;
    DravikAudioProcessor p;
    // Each stem its own power of two, so the sum tells which stems are in it.
    for (int i = 0; i < 6; ++i)
        setStemAudio (p, i, makeConstant (2, 100, (float) (1 << i) / 64.0f));
    p.stemsReady.store (true);
    p.takeLength.store (100);

    // Turns a mixed sample back into a bit mask in which bit i stands for stem i. Stem 3 alone
    // enters at 8/64; multiplying by 64 and dividing out the centre pan factor gives 8, or
    // 0b001000. All six stems add up to 63. Rounding absorbs the small float error.
    auto mixedStems = [&p]
    {
        juce::AudioBuffer<float> out;
        p.mixInstrumental (out);
        // Centre pan: each stem enters at 1.4142 x cos(pi/4) (just under 1).
        return (int) std::lround (out.getSample (0, 50) * 64.0f / (1.4142f * std::cos (juce::MathConstants<float>::pi / 4.0f)));
    };

    EXPECT_EQ (mixedStems(), 0b111111);

    p.stems[1].mute.store (true);
    EXPECT_EQ (mixedStems(), 0b111101);

    p.stems[3].solo.store (true);
    EXPECT_EQ (mixedStems(), 0b001000);

    // A soloed stem is heard even when muted.
    p.stems[1].solo.store (true);
    EXPECT_EQ (mixedStems(), 0b001010);

    // The full mix plays no part once the stems are separated.
    dvk::test::installMix (p, makeConstant (2, 100, 0.9f));
    // If the full mix leaked in, its 0.9 would add about 58 to the mask value of 10.
    EXPECT_EQ (mixedStems(), 0b001010);
}

TEST (InstrumentalMix, PanGainAndTakeLength)
{
    TempHome home;
    DravikAudioProcessor p;
    p.stemsReady.store (true);
    p.takeLength.store (100);

    // A centred stem at gain 1 enters both channels at about 1.0.
    setStemAudio (p, 0, makeConstant (2, 100, 0.5f));
    juce::AudioBuffer<float> out;
    p.mixInstrumental (out);
    // The expected values follow a pan angle that goes from 0 at hard left through pi/4 at the
    // centre to pi/2 at hard right, with cosine for the left channel and sine for the right. The
    // factor 1.4142 brings the centre back to about 1 and lets a hard-panned side reach 1.4142.
    const float centre = 1.4142f * std::cos (juce::MathConstants<float>::pi / 4.0f);
    EXPECT_NEAR (out.getSample (0, 0), 0.5f * centre, 1.0e-6f);
    EXPECT_NEAR (out.getSample (1, 0), 0.5f * centre, 1.0e-6f);
    EXPECT_NEAR (centre, 1.0f, 1.0e-4f);

    // Hard left at gain 0.5 from a mono stem; a pan past the end counts as the end.
    setStemAudio (p, 0, makeConstant (1, 100, 0.5f));
    p.stems[0].gain.store (0.5f);
    p.stems[0].pan.store (-3.0f);
    p.mixInstrumental (out);
    // Sample 0.5 times pan factor 1.4142 times gain 0.5 gives about 0.354. Without the limit at
    // -1, a pan of -3 would give another angle and leave signal on the right.
    EXPECT_NEAR (out.getSample (0, 10), 0.5f * 1.4142f * 0.5f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (1, 10), 0.0f, 1.0e-6f);

    // A stem longer than the take is cut; a shorter one leaves silence after its end.
    setStemAudio (p, 0, makeConstant (2, 250, 0.5f));
    // Stem 0 keeps the gain of 0.5 set earlier, which is why its expected share has the extra
    // factor.
    p.stems[0].pan.store (1.0f);
    setStemAudio (p, 1, makeConstant (2, 40, 0.5f));
    p.stems[1].pan.store (1.0f);
    p.mixInstrumental (out);
    ASSERT_EQ (out.getNumSamples(), 100);
    const float hardRight = std::sin (juce::MathConstants<float>::pi / 2.0f) * 1.4142f;
    // Both stems sound at sample 39: about 0.354 from stem 0 plus 0.707 from stem 1 gives 1.061,
    // so the mix is expected to pass 1.0 without clipping. From sample 40 on only stem 0 is left.
    EXPECT_NEAR (out.getSample (1, 39), 0.5f * 0.5f * hardRight + 0.5f * hardRight, 1.0e-5f);
    EXPECT_NEAR (out.getSample (1, 40), 0.5f * 0.5f * hardRight, 1.0e-5f);

    // No take: an empty buffer.
    p.takeLength.store (0);
    // The buffer still holds the 2 x 100 result of the previous call, so this also checks that old
    // contents are dropped.
    p.mixInstrumental (out);
    EXPECT_EQ (out.getNumChannels(), 0);
    EXPECT_EQ (out.getNumSamples(), 0);
}

//==============================================================================
TEST (ExportFiles, StemMidiParsesBackWithTicksTempoAndNotes)
{
    TempHome home;
    DravikAudioProcessor p;
    // Tempo, root and scale feed the file name, and the tempo also sets how clip times become
    // ticks.
    p.spec.bpm = 120;
    p.spec.root = 0;
    p.spec.scale = 4;

    juce::MidiMessageSequence clip;
    // Clip times are in seconds. The last note-off at 1.25 s is 2.5 quarters at 120 bpm, and 2.5 x
    // 960 gives the tick 2400 expected below.
    clip.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0.0);
    clip.addEvent (juce::MidiMessage::noteOff (1, 36), 0.5);
    clip.addEvent (juce::MidiMessage::noteOn (1, 43, (juce::uint8) 70), 1.0);
    clip.addEvent (juce::MidiMessage::noteOff (1, 43), 1.25);
    p.setStemMidiClip (1, clip);

    auto file = p.exportStemMidiFile (1);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), dragOutFolder (home));
    EXPECT_EQ (file.getFileName(), "ZOLVA-Bass-120bpm-Cmaj.mid");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The header chunk takes 14 bytes, so this check has to pass before the bytes are indexed. The
    // two-byte fields are big-endian, hence the high byte times 256.
    ASSERT_GT (bytes.getSize(), 14u);
    auto* header = static_cast<const juce::uint8*> (bytes.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) header, 4), "MThd");
    EXPECT_EQ (header[8] * 256 + header[9], 1);     // type 1
    EXPECT_EQ (header[10] * 256 + header[11], 1);   // one track

    juce::MidiFile midi;
    juce::FileInputStream in (file);
    ASSERT_TRUE (midi.readFrom (in));
    EXPECT_EQ (midi.getTimeFormat(), 960);
    ASSERT_EQ (midi.getNumTracks(), 1);

    juce::MidiMessageSequence tempos;
    midi.findAllTempoEvents (tempos);
    ASSERT_EQ (tempos.getNumEvents(), 1);
    EXPECT_EQ (tempos.getEventTime (0), 0.0);
    EXPECT_DOUBLE_EQ (tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 0.5);

    // At 120 bpm one second is two quarters, 1920 ticks.
    struct Expected { bool on; int note; double tick; };
    const Expected expected[] = { { true, 36, 0 }, { false, 36, 960 }, { true, 43, 1920 }, { false, 43, 2400 } };
    std::vector<Expected> notes;
    // The timestamps are still ticks at this point, because readFrom doesn't convert them to
    // seconds.
    auto* track = midi.getTrack (0);
    for (int i = 0; i < track->getNumEvents(); ++i)
    {
        auto& m = track->getEventPointer (i)->message;
        // The track also holds events that are not notes, such as the tempo, and these are
        // skipped.
        if (m.isNoteOnOrOff())
            notes.push_back ({ m.isNoteOn(), m.getNoteNumber(), m.getTimeStamp() });
    }
    // Stops the test on a wrong count, since the loop indexes the four expected entries by the
    // size of the parsed list.
    ASSERT_EQ (notes.size(), 4u);
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ (notes[i].on, expected[i].on) << i;
        EXPECT_EQ (notes[i].note, expected[i].note) << i;
        EXPECT_DOUBLE_EQ (notes[i].tick, expected[i].tick) << i;
    }

    auto second = p.exportStemMidiFile (1);
    EXPECT_EQ (second.getFileName(), "ZOLVA-Bass-120bpm-Cmaj2.mid");
}

//==============================================================================
TEST (ExportFiles, CopyToReplacesTheDestinationAndRemovesTheDragOutFile)
{
    TempHome home;
    TempFolder dest;
    DravikAudioProcessor p;
    setStemAudio (p, 2, makeRamp (2, 777));
    dvk::test::installMix (p, makeRamp (2, 500));
    // The take is as long as the installed mix, so the exported mix should have all 500 samples.
    p.takeLength.store (500);
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 0.1);
    p.setStemMidiClip (2, notes);

    auto wavTarget = dest.getChildFile ("Piano.wav");
    // The destination already exists with other contents, so the export has to replace it; a
    // numbered second name would leave the text file here and the read below would fail.
    ASSERT_TRUE (wavTarget.replaceWithText ("the user's old file"));
    ASSERT_TRUE (p.exportStemAudioTo (wavTarget, 2));
    EXPECT_EQ (readWav (wavTarget).length, 777);

    auto mixTarget = dest.getChildFile ("Mix.wav");
    ASSERT_TRUE (p.exportInstrumentalTo (mixTarget));
    EXPECT_EQ (readWav (mixTarget).length, 500);

    auto midiTarget = dest.getChildFile ("Piano.mid");
    ASSERT_TRUE (p.exportStemMidiTo (midiTarget, 2));
    juce::MidiFile midi;
    juce::FileInputStream in (midiTarget);
    EXPECT_TRUE (midi.readFrom (in));

    // Nothing stays behind, neither in the drag-out folder nor beside the targets.
    EXPECT_EQ (dragOutFolder (home).getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    // The three entries are the WAV, the mix and the MIDI file. Hidden files are counted in both
    // folders, so a leftover temporary file would show up too.
    EXPECT_EQ (dest.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3);
}

TEST (ExportFiles, FailedCopyLeavesTheUsersFileIntact)
{
    TempHome home;
    TempFolder dest;
    DravikAudioProcessor p;
    auto userFile = dest.getChildFile ("keep.wav");
    ASSERT_TRUE (userFile.replaceWithText ("the user's file"));

    // Nothing to export: the file is untouched.
    EXPECT_FALSE (p.exportStemAudioTo (userFile, 0));
    EXPECT_FALSE (p.exportInstrumentalTo (userFile));
    EXPECT_FALSE (p.exportStemMidiTo (userFile, 0));
    EXPECT_EQ (userFile.loadFileAsString(), "the user's file");

    // The drag-out file cannot be written: the file is untouched.
    setStemAudio (p, 0, makeRamp (2, 100));
    ASSERT_TRUE (dragOutFolder (home).replaceWithText ("in the way"));
    EXPECT_FALSE (p.exportStemAudioTo (userFile, 0));
    EXPECT_EQ (userFile.loadFileAsString(), "the user's file");
    // The blocking file has to go before the next part; otherwise those exports would fail at the
    // drag-out step and the destination would not be tried.
    ASSERT_TRUE (dragOutFolder (home).deleteFile());

    // The destination cannot be written: a folder stays a folder, a missing parent
    // stays missing, and the drag-out file is still cleaned up.
    auto folderTarget = dest.getChildFile ("folder.wav");
    ASSERT_TRUE (folderTarget.createDirectory());
    EXPECT_FALSE (p.exportStemAudioTo (folderTarget, 0));
    EXPECT_TRUE (folderTarget.isDirectory());
    // The parent folder doesn't exist and the export must not create it, so a mistyped path gives
    // false instead of a new folder.
    EXPECT_FALSE (p.exportStemAudioTo (dest.getChildFile ("missing").getChildFile ("x.wav"), 0));
    EXPECT_FALSE (dest.getChildFile ("missing").exists());
    EXPECT_EQ (dragOutFolder (home).getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    EXPECT_EQ (userFile.loadFileAsString(), "the user's file");
}
