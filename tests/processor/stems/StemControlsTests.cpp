/*
 * Exercises the stems of a DravikAudioProcessor: rendering, their controls, solo preview, file
 * import and the resampler beneath it. A typical test installs a source, changes a control or
 * renders directly, waits for the pool and then compares the playback buffer with the source or
 * with an expected length. Where the question is whether a render happened at all, a marker is put
 * into the playback first. Valid stems are 0 to 5, so -1 and 6 serve as the nearest bad indexes.
 */
#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "processor/stems/Resample.h"
#include "support/TempHome.h"
#include "StemMeasures.h"
#include "support/AudioFiles.h"
#include "support/TakeInstall.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstring>
#include <thread>

using dvk::test::TempHome;
using namespace dvk::test::signals;
using namespace dvk::test::measures;
namespace fx = dvk::fx;

namespace
{
    void setSource (DravikAudioProcessor& p, int stem, const juce::AudioBuffer<float>& audio)
    {
        dvk::test::installStemSource (p, stem, audio);
    }

    // A playback buffer no render would make, to tell whether a render happened.
    void markPlayback (DravikAudioProcessor& p, int stem)
    {
        // The length is the tell: wasRendered looks for these 7 samples, so both numbers must
        // change together. A render replaces the marker, so it has to be set again before the next
        // check.
        juce::AudioBuffer<float> marker (1, 7);
        marker.clear();
        dvk::test::installStemPlayback (p, stem, std::move (marker));
    }

    // The controls render on the pool: once it is done, the playback tells.
    bool wasRendered (DravikAudioProcessor& p, int stem)
    {
        // Wait first, lock second: a render still queued would pass for none, and one that is
        // finishing needs this lock to install its playback.
        EXPECT_TRUE (p.waitForStemRenders (30000));
        const juce::SpinLock::ScopedLockType sl (p.stemsLock);
        return p.stems[(size_t) stem].playback.getNumSamples() != 7;
    }

    juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
    {
        EXPECT_TRUE (dvk::test::writeAudioFile (file, audio, rate)) << file.getFullPathName();
        return file;
    }
}

TEST (StemRendering, RenderStemInstallsThePlaybackAndRaisesTheTakeLength)
{
    TempHome home;
    DravikAudioProcessor p;
    auto source = noise (1, 10000, 2, 0.3f);
    setSource (p, 2, source);

    // renderStem works on the calling thread, so its result can be read straight away; the setters
    // below go through the pool and need a wait.
    p.renderStem (2);
    EXPECT_TRUE (identical (p.stems[2].playback, source));   // nothing on: the source itself
    EXPECT_EQ (p.takeLength.load(), 10000);

    p.stems[2].effectFlag (fx::delay).store (true);
    p.renderStem (2);
    // The delay adds a tail of 72000 samples, 1.5 s at 48 kHz, and the take length grows with it
    // to 82000.
    EXPECT_EQ (p.stems[2].playback.getNumSamples(), 10000 + 72000);
    EXPECT_EQ (p.takeLength.load(), 82000);

    // Shorter again: the take length never shrinks here.
    p.stems[2].effectFlag (fx::delay).store (false);
    p.renderStem (2);
    EXPECT_EQ (p.stems[2].playback.getNumSamples(), 10000);
    EXPECT_EQ (p.takeLength.load(), 82000);

    // Invalid indexes and empty sources change nothing.
    markPlayback (p, 3);
    for (int bad : { -1, 6, 99 })
        p.renderStem (bad);
    p.renderStem (3);
    EXPECT_FALSE (wasRendered (p, 3));
    EXPECT_EQ (p.takeLength.load(), 82000);
    EXPECT_EQ (p.stems[3].source.getNumSamples(), 0);
}

TEST (StemRendering, TempoDelayFollowsTheBuildTempo)
{
    TempHome home;
    DravikAudioProcessor p;
    p.spec.bpm = 120;
    setSource (p, 0, noise (2, 5000, 1, 0.3f));
    p.setStemFxOn (0, fx::tempoDelay, true);
    ASSERT_TRUE (p.waitForStemRenders (30000));
    // At 120 bpm a beat lasts 0.5 s; three quarters of it are 18000 samples, and four such steps
    // make the tail of 72000.
    EXPECT_EQ (p.stems[0].playback.getNumSamples(), 5000 + 72000);

    p.spec.bpm = 300;   // clamped to 220 bpm
    p.renderStem (0);
    // At 220 bpm a step is 9818 samples, so the tail is 39272. An unclamped 300 bpm would give 4 *
    // 7200 = 28800 and fail here.
    EXPECT_EQ (p.stems[0].playback.getNumSamples(), 5000 + 4 * (int) (60.0 / 220.0 * 0.75 * 48000.0));
}

TEST (StemRendering, RendersRunWithoutHoldingTheStemsLock)
{
    TempHome home;
    DravikAudioProcessor p;
    // Twenty seconds of stereo with four effects keep the render busy long enough for the loop
    // below to sample the lock many times.
    setSource (p, 1, noise (3, 48000 * 20, 2, 0.3f));
    for (int id : { fx::reverb, fx::chorus, fx::phaser, fx::vinyl })
        p.stems[1].effectFlag (id).store (true);

    std::atomic<bool> done { false };
    std::thread renderer ([&] { p.renderStem (1); done = true; });

    int tries = 0, free = 0;
    while (! done)
    {
        ++tries;
        // tryEnter never waits, so a failed try means that the renderer holds the lock at that
        // moment. It is released at once, to hold up the renderer as little as possible.
        if (p.stemsLock.tryEnter())
        {
            ++free;
            p.stemsLock.exit();
        }
        std::this_thread::yield();
    }
    renderer.join();

    // A loaded machine may give this thread few turns while the render runs: the share
    // of free tries is what counts, not their number.
    ASSERT_GT (tries, 10);
    // Whole-number arithmetic: of 1000 tries, more than 900 must find the lock free.
    EXPECT_GT (free, tries * 9 / 10);   // only the two short copies hold it
    // Longer than the source, which shows that the effects really ran during the measurement.
    EXPECT_GT (p.stems[1].playback.getNumSamples(), 48000 * 20);
}

TEST (StemRendering, AnOlderRenderNeverReplacesANewerOne)
{
    TempHome home;
    DravikAudioProcessor p;
    auto source = noise (4, 48000 * 30, 2, 0.3f);
    setSource (p, 4, source);
    for (int id : { fx::reverb, fx::chorus, fx::flanger, fx::phaser })
        p.stems[4].effectFlag (id).store (true);

    // A slow render starts with every effect on...
    std::thread slow ([&] { p.renderStem (4); });
    // Without this wait the flags could be cleared before the slow render has begun, and there
    // would be no older result to keep out. Each pass gives the lock back, so the renderer can get
    // in to count its start.
    for (;;)
    {
        const juce::SpinLock::ScopedLockType sl (p.stemsLock);
        if (p.stemRenderStarted[4] >= 1)
            break;
    }

    // ...then the user switches them off; that quick render finishes first.
    for (int id : { fx::reverb, fx::chorus, fx::flanger })
        p.stems[4].effectFlag (id).store (false);
    p.setStemFxOn (4, fx::phaser, false);
    slow.join();
    ASSERT_TRUE (p.waitForStemRenders (30000));

    // With every effect off the playback equals the source. Had the slow render been installed
    // last, its effects would show here.
    EXPECT_TRUE (identical (p.stems[4].playback, source));
}

TEST (StemControls, PitchAndHalfTime)
{
    TempHome home;
    DravikAudioProcessor p;
    setSource (p, 0, sine (440.0, 20000, sr, 1, 0.5f));

    // Shifts are held to an octave: 20 becomes 12 and -40 becomes -12. The last entry checks that
    // going back to 0 renders too, since the playback would otherwise keep the old shift.
    const std::pair<int, int> pitches[] = { { 20, 12 }, { -40, -12 }, { 5, 5 }, { 0, 0 } };
    for (auto& [asked, stored] : pitches)
    {
        markPlayback (p, 0);
        p.setStemPitch (0, asked);
        EXPECT_EQ (p.getStemPitch (0), stored);
        EXPECT_TRUE (wasRendered (p, 0)) << asked;
    }

    markPlayback (p, 0);
    p.setStemHalftime (0, true);
    EXPECT_TRUE (p.isStemHalftime (0));
    EXPECT_TRUE (wasRendered (p, 0));
    // Half-time does not lengthen the stem: 20000 samples go in and 20000 come out.
    EXPECT_EQ (p.stems[0].playback.getNumSamples(), 20000);

    for (int bad : { -1, 6 })
    {
        p.setStemPitch (bad, 3);
        p.setStemHalftime (bad, true);
        // For a bad index the setters do nothing and the getters answer with the neutral value.
        EXPECT_EQ (p.getStemPitch (bad), 0);
        EXPECT_FALSE (p.isStemHalftime (bad));
    }
}

TEST (StemControls, EqBands)
{
    TempHome home;
    DravikAudioProcessor p;
    setSource (p, 1, sine (1000.0, 20000, sr, 2, 0.5f));

    float hz = 0, db = 0;
    // Out-of-range values are clamped, not refused: the frequency to 20 to 20000 Hz and the gain
    // to 15 dB either way.
    p.setStemEqBand (1, 2, 10.0f, 20.0f);
    p.getStemEqBand (1, 2, hz, db);
    EXPECT_EQ (hz, 20.0f);
    EXPECT_EQ (db, 15.0f);

    p.setStemEqBand (1, 2, 50000.0f, -99.0f);
    p.getStemEqBand (1, 2, hz, db);
    EXPECT_EQ (hz, 20000.0f);
    EXPECT_EQ (db, -15.0f);

    // Invalid band or stem, or a value that is not a number: nothing changes.
    p.setStemEqBand (1, 4, 500.0f, 3.0f);
    p.setStemEqBand (6, 0, 500.0f, 3.0f);
    p.setStemEqBand (1, 2, std::nanf (""), 3.0f);
    // An infinite gain is refused as a whole rather than clamped to 15 dB, so the valid 500 Hz
    // beside it is not stored either.
    p.setStemEqBand (1, 2, 500.0f, INFINITY);
    p.getStemEqBand (1, 2, hz, db);
    EXPECT_EQ (hz, 20000.0f);
    EXPECT_EQ (db, -15.0f);
    p.getStemEqBand (1, 0, hz, db);
    EXPECT_EQ (hz, 1000.0f);   // a fresh stem's bands

    // A bad stem or band still fills in hz and db. Those answers are not a fresh stem's own
    // settings: band 0 of stem 1 has just read 1000 Hz, while band -3 answers 90 Hz.
    p.getStemEqBand (7, 2, hz, db);
    EXPECT_EQ (hz, 2500.0f);
    EXPECT_EQ (db, 0.0f);
    p.getStemEqBand (7, 9, hz, db);
    EXPECT_EQ (hz, 9000.0f);
    p.getStemEqBand (1, -3, hz, db);
    EXPECT_EQ (hz, 90.0f);

    // Re-rendered only when asked and the EQ is on.
    markPlayback (p, 1);
    p.setStemEqBand (1, 1, 1000.0f, 6.0f, true);
    EXPECT_FALSE (wasRendered (p, 1));

    // Stored directly, so that switching the EQ on causes no render of its own. The marker set
    // above is still in place for the next check.
    p.stems[1].effectFlag (fx::eq).store (true);
    p.setStemEqBand (1, 1, 1000.0f, 6.0f, false);
    EXPECT_FALSE (wasRendered (p, 1));
    p.setStemEqBand (1, 1, 1000.0f, 6.0f, true);
    EXPECT_TRUE (wasRendered (p, 1));
}

TEST (StemControls, EffectSwitchesAndAmounts)
{
    TempHome home;
    DravikAudioProcessor p;
    setSource (p, 5, noise (5, 8000, 2, 0.2f));

    // Reverse and EQ keep no amount.
    for (int id : { fx::reverse, fx::eq })
    {
        p.setStemFxAmount (5, id, 0.7f);
        EXPECT_EQ (p.getStemFxAmount (5, id), 0.0f);
    }

    markPlayback (p, 5);
    // Amounts are held to 0 to 1, so 1.7 is stored as 1. The value is kept even while the effect
    // is off; only the render is left out.
    p.setStemFxAmount (5, fx::reverb, 1.7f, true);
    EXPECT_EQ (p.getStemFxAmount (5, fx::reverb), 1.0f);
    EXPECT_FALSE (wasRendered (p, 5));   // the effect is off

    p.setStemFxAmount (5, fx::reverb, -0.5f, true);
    EXPECT_EQ (p.getStemFxAmount (5, fx::reverb), 0.0f);
    p.setStemFxAmount (5, fx::reverb, std::nanf (""), true);
    EXPECT_EQ (p.getStemFxAmount (5, fx::reverb), 0.0f);
    EXPECT_EQ (p.getStemFxAmount (6, fx::reverb), 0.0f);

    EXPECT_FALSE (p.anyStemFxOn (5));
    p.setStemFxOn (5, 15, true);
    p.setStemFxOn (5, -1, true);
    p.setStemFxOn (6, fx::delay, true);
    EXPECT_FALSE (p.anyStemFxOn (5));
    // The marker has been in place since before the first amount was set, so this covers all the
    // calls in between, those with bad ids and stems included.
    EXPECT_FALSE (wasRendered (p, 5));

    p.setStemFxOn (5, fx::delay, true);
    EXPECT_TRUE (p.isStemFxOn (5, fx::delay));
    EXPECT_TRUE (p.anyStemFxOn (5));
    EXPECT_TRUE (wasRendered (p, 5));

    // Re-rendered even when the switch keeps its value.
    markPlayback (p, 5);
    p.setStemFxOn (5, fx::delay, true);
    EXPECT_TRUE (wasRendered (p, 5));

    markPlayback (p, 5);
    p.setStemFxAmount (5, fx::delay, 0.9f, false);
    EXPECT_FALSE (wasRendered (p, 5));
    // The amount is already 0.9: it is the request that triggers the render, not a change of
    // value.
    p.setStemFxAmount (5, fx::delay, 0.9f, true);
    EXPECT_TRUE (wasRendered (p, 5));

    EXPECT_FALSE (p.isStemFxOn (5, 15));
    EXPECT_FALSE (p.isStemFxOn (-1, fx::delay));
    EXPECT_FALSE (p.anyStemFxOn (6));
}

TEST (StemControls, StemPreviewAndTakeTransport)
{
    TempHome home;
    DravikAudioProcessor p;

    // Without a take nothing starts.
    p.toggleSolo (2);
    p.setTakePlaying (true);
    EXPECT_FALSE (p.takePlaying.load());
    EXPECT_EQ (p.soloStem.load(), -1);

    // A length above zero is all the transport needs to count as a take; no stem holds audio in
    // this test.
    p.takeLength.store (48000);
    // Any position other than 0 will do: it shows further down that stopping does not rewind.
    p.playPosition.store (1234);

    p.toggleSolo (2);
    EXPECT_TRUE (p.takePlaying.load());
    EXPECT_EQ (p.soloStem.load(), 2);

    p.toggleSolo (4);                       // another stem: the preview moves to it
    EXPECT_EQ (p.soloStem.load(), 4);
    p.toggleSolo (4);                       // the same stem: back to the whole mix, still playing
    EXPECT_EQ (p.soloStem.load(), -1);
    EXPECT_TRUE (p.takePlaying.load());

    p.toggleSolo (1);
    p.setTakePlaying (true);                // play ends the preview
    EXPECT_EQ (p.soloStem.load(), -1);
    EXPECT_TRUE (p.takePlaying.load());

    // Raised by hand, because without playback the meters would already be at zero and the reset
    // on stop would go unseen.
    for (auto& stem : p.stems)
        stem.meter.store (0.8f);
    p.toggleSolo (3);
    p.setTakePlaying (false);
    EXPECT_FALSE (p.takePlaying.load());
    EXPECT_EQ (p.soloStem.load(), -1);
    EXPECT_EQ (p.playPosition.load(), 1234);
    for (auto& stem : p.stems)
        EXPECT_EQ (stem.meter.load(), 0.0f);

    // Stopped, a preview starts playback with that stem alone.
    p.toggleSolo (3);
    EXPECT_TRUE (p.takePlaying.load());
    EXPECT_EQ (p.soloStem.load(), 3);
}

TEST (StemImport, AFileReplacesTheStemAtTheProcessorRate)
{
    TempHome home;
    dvk::test::TempFolder folder;
    DravikAudioProcessor p;
    // Set beforehand so that the test can see the import clear it.
    p.stemClipCurrent[3].store (true);
    p.setStemPitch (3, 0);

    auto audio = sine (1000.0, 44100, 44100.0, 2, 0.5f);
    // The upper-case extension is part of the test: it must be accepted like .wav.
    auto file = writeWav (folder.getChildFile ("Guitar.WAV"), audio, 44100.0);

    ASSERT_TRUE (p.importStemFile (3, file));
    // One second at 44.1 kHz becomes one second at 48 kHz, so 44100 samples turn into 48000.
    EXPECT_EQ (p.stems[3].source.getNumSamples(), 48000);
    EXPECT_EQ (p.stems[3].source.getNumChannels(), 2);
    EXPECT_TRUE (identical (p.stems[3].playback, p.stems[3].source));
    EXPECT_TRUE (p.stems[3].hasContent.load());
    EXPECT_FALSE (p.stemClipCurrent[3].load());
    EXPECT_EQ (p.takeLength.load(), 48000);
    // Proves a real conversion: samples merely taken over at the new rate would read about 1088
    // Hz. The first and last 4800 samples are left out, as a resampler is least exact at the
    // edges.
    EXPECT_NEAR (zeroCrossingFrequency (p.stems[3].source, 0, 4800, 38400), 1000.0, 2.0);

    // A silent file imports, but the stem has no audible content.
    juce::AudioBuffer<float> silence (1, 4800);
    silence.clear();
    auto silentFile = writeWav (folder.getChildFile ("silence.wav"), silence, 48000.0);
    p.setStemFxOn (0, fx::reverse, true);
    ASSERT_TRUE (p.importStemFile (0, silentFile));
    EXPECT_FALSE (p.stems[0].hasContent.load());
    EXPECT_EQ (p.stems[0].source.getNumChannels(), 1);
}

TEST (StemImport, WhatCannotBeReadLeavesTheStemAsItWas)
{
    TempHome home;
    dvk::test::TempFolder folder;
    DravikAudioProcessor p;
    auto source = noise (9, 3000, 2, 0.3f);
    setSource (p, 1, source);
    // Makes the playback equal to the source, so the loop can check both against the same buffer
    // after each refused file.
    p.renderStem (1);
    p.stems[1].hasContent.store (true);

    auto garbage = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (garbage.replaceWithText ("RIFF but not really a wave file at all"));
    auto empty = writeWav (folder.getChildFile ("empty.wav"), juce::AudioBuffer<float> (2, 0), 48000.0);

    // In turn: text named as a wave file, a wave file without samples, a folder, a path that does
    // not exist and an empty path.
    for (auto& bad : { garbage, empty, folder.getFolder(), folder.getChildFile ("missing.wav"), juce::File() })
    {
        EXPECT_FALSE (p.importStemFile (1, bad)) << bad.getFullPathName();
        EXPECT_TRUE (identical (p.stems[1].source, source));
        EXPECT_TRUE (identical (p.stems[1].playback, source));
        EXPECT_TRUE (p.stems[1].hasContent.load());
    }

    // The file itself is readable, so only the stem index can be the reason for the refusal.
    auto good = writeWav (folder.getChildFile ("good.wav"), sine (300.0, 100, sr, 1, 0.5f), 48000.0);
    EXPECT_FALSE (p.importStemFile (-1, good));
    EXPECT_FALSE (p.importStemFile (6, good));
}

TEST (StemImport, AHeaderThatClaimsMoreIsReadAsWhatTheFileHolds)
{
    TempHome home;
    dvk::test::TempFolder folder;
    DravikAudioProcessor p;

    // One second of audio whose data chunk (and RIFF size) claim far more.
    auto claimOf = [&folder] (const juce::String& name, juce::uint32 claimedBytes)
    {
        auto file = writeWav (folder.getChildFile (name), sine (440.0, 48000, sr, 2, 0.5f), 48000.0);
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        auto* data = static_cast<char*> (bytes.getData());
        // Writes the number lowest byte first, as WAV headers store it: 1 << 30 becomes 00 00 00
        // 40.
        auto put = [] (char* at, juce::uint32 v)
        {
            for (int k = 0; k < 4; ++k)
                at[k] = (char) ((v >> (8 * k)) & 0xff);
        };
        // Starts after the 12 bytes of the RIFF header. The + 8 keeps both the chunk's name and
        // its size field inside the file.
        for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
            if (std::memcmp (data + i, "data", 4) == 0)
            {
                put (data + i + 4, claimedBytes);
                break;
            }
        // The RIFF size counts the header bytes after it as well. With the 4 GB claim the unsigned
        // sum wraps round to 20, so the two sizes contradict each other.
        put (data + 4, claimedBytes + 36u);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    };

    juce::String error;
    ASSERT_TRUE (p.importStemFile (2, claimOf ("claims.wav", 1u << 30), &error)) << error;
    EXPECT_EQ (p.stems[2].source.getNumSamples(), 48000);
    EXPECT_NEAR (zeroCrossingFrequency (p.stems[2].source, 1, 4800, 38400), 440.0, 1.0);
    EXPECT_EQ (p.takeLength.load(), 48000);

    // A claim of 4 GB: read as its real length too, or refused with a reason.
    if (! p.importStemFile (3, claimOf ("claims4g.wav", 0xfffffff0u), &error))
    {
        EXPECT_TRUE (error.isNotEmpty());
    }
    // Stem 3 was empty before, so it either stays so or holds the one real second; no length in
    // between is accepted.
    EXPECT_TRUE (p.stems[3].source.getNumSamples() == 0 || p.stems[3].source.getNumSamples() == 48000);

    // Longer than twenty minutes at its own rate: refused, with the reason.
    auto longFile = writeWav (folder.getChildFile ("long.wav"), sine (50.0, 1000 * 60 * 21, 1000.0, 1, 0.5f), 1000.0);
    EXPECT_FALSE (p.importStemFile (2, longFile, &error));
    EXPECT_TRUE (error.contains ("20 minutes")) << error;
    EXPECT_EQ (p.stems[2].source.getNumSamples(), 48000);
}

TEST (StemImport, RunsOnAWorkerAndReportsItsProgress)
{
    TempHome home;
    dvk::test::TempFolder folder;
    DravikAudioProcessor p;

    auto file = writeWav (folder.getChildFile ("Keys.wav"), sine (220.0, 48000 * 20, sr, 2, 0.5f), 48000.0);
    std::vector<float> seen;
    p.startStemImport (4, file);
    // Progress is negative when no import is running. Asking for one reading at least keeps seen
    // from being empty, which the end() - 1 below relies on.
    while (p.getStemImportProgress (4) >= 0.0f || seen.empty())
    {
        seen.push_back (p.getStemImportProgress (4));
        juce::Thread::sleep (1);
        // With a sleep of 1 ms per reading this ends the test after some minutes at most, instead
        // of hanging on an import that never finishes.
        ASSERT_LT (seen.size(), 100000u);
    }

    ASSERT_TRUE (p.waitForStemRenders (30000));
    EXPECT_EQ (p.stems[4].source.getNumSamples(), 48000 * 20);
    EXPECT_TRUE (p.getStatusText().contains ("Keys.wav")) << p.getStatusText();
    // The last reading is left out: the import may end between the loop's test and the second
    // read, which then stores a negative value.
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end() - 1));

    p.startStemImport (4, folder.getChildFile ("missing.wav"));
    ASSERT_TRUE (p.waitForStemRenders (30000));
    EXPECT_TRUE (p.getStatusText().startsWith ("Couldn't import missing.wav")) << p.getStatusText();
    // The failed import leaves the twenty seconds of the earlier one in place.
    EXPECT_EQ (p.stems[4].source.getNumSamples(), 48000 * 20);
}

TEST (Resample, ConvertsBetweenRates)
{
    auto audio = sine (1000.0, 44100, 44100.0, 2, 0.5f);

    auto same = audio;
    // Rates half a hertz apart count as equal, so the samples stay the same bit for bit.
    dvk::audio::resampleBuffer (same, 44100.0, 44100.5);
    EXPECT_TRUE (identical (same, audio));

    // A rate that is zero, negative, infinite or not a number gives no usable ratio; the buffer
    // must come back untouched.
    for (auto bad : { std::make_pair (0.0, 48000.0), std::make_pair (44100.0, -1.0), std::make_pair ((double) NAN, 48000.0),
                      std::make_pair (44100.0, (double) INFINITY) })
    {
        auto copy = audio;
        dvk::audio::resampleBuffer (copy, bad.first, bad.second);
        EXPECT_TRUE (identical (copy, audio));
    }

    auto up = audio;
    dvk::audio::resampleBuffer (up, 44100.0, 48000.0);
    EXPECT_EQ (up.getNumSamples(), 48000);
    EXPECT_EQ (up.getNumChannels(), 2);
    EXPECT_NEAR (zeroCrossingFrequency (up, 1, 4800, 38400, 48000.0), 1000.0, 1.0);
    // A sine of amplitude 0.5 has an RMS of about 0.354, so this checks that the conversion keeps
    // the level.
    EXPECT_NEAR (rms (up, 0, 4800, 38400), 0.5 / std::sqrt (2.0), 0.01);

    auto down = audio;
    dvk::audio::resampleBuffer (down, 44100.0, 22050.0);
    EXPECT_EQ (down.getNumSamples(), 22050);
    EXPECT_NEAR (zeroCrossingFrequency (down, 0, 2000, 18000, 22050.0), 1000.0, 1.0);

    juce::AudioBuffer<float> one (1, 1);
    one.setSample (0, 0, 0.5f);
    // One sample at a twelfth of the rate would round to none; a buffer that holds audio keeps at
    // least one.
    dvk::audio::resampleBuffer (one, 96000.0, 8000.0);
    EXPECT_EQ (one.getNumSamples(), 1);

    juce::AudioBuffer<float> empty;
    dvk::audio::resampleBuffer (empty, 44100.0, 48000.0);
    EXPECT_EQ (empty.getNumSamples(), 0);
}
