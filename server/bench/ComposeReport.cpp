// Composes random blueprints (every scale, 60-180 BPM, every genre) and reports, from its
// own analysis of the notes and the rendered audio, what a listener would check: the key
// a key-profile estimate hears, the tempo of the audio, notes in the scale, hooks against
// verses (level, parts and notes), loudness and true peak, and how far a regenerated stem
// and another seed differ; the summary counts the songs off each goal.
//
//   zolva_compose_report [songs = 100] [first seed = 1]
//
// With ZOLVA_REPORT_SCORE_ONLY set it writes the scores only and leaves out what needs
// the audio (tempo, levels, speed): a quick look at keys and regenerations. With
// ZOLVA_REPORT_TAKES=n each stem is regenerated n times in a row, each take measured
// against the one before. ZOLVA_REPORT_DETAIL prints, for each song whose key is heard
// wrong, the pitch classes of its parts, its chords and its ideas, and each regeneration
// that changed less than half its stem.
// Run it on one core (taskset -c 2 ...) for the speed figure.

#include "server/compose/Composer.h"
#include "server/compose/Loudness.h"
#include "server/bench/TempoEstimate.h"
#include "engine/analysis/ScaleSnap.h"
#include "model/options/Options.h"
#include "model/spec/DravikSpec.h"
#include "model/theory/Chords.h"
#include "support/AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

using namespace dvk::server::compose;

namespace
{
    //==============================================================================
    // Key: Krumhansl and Kessler's probe-tone profiles, correlated with the notes'
    // pitch-class durations (the Krumhansl-Schmuckler estimate).
    const double majorProfile[12] = { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
    // Entry n belongs to the tone n semitones above the tonic. The thirds tell the two profiles
    // apart: here entry 3 (5.38) outweighs entry 4 (2.60), while the major profile has 2.33 and
    // 4.38.
    const double minorProfile[12] = { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };

    // Pearson correlation of the histogram, turned so that the tonic comes first, with a profile.
    // With tonic 9, profile entry 3 meets pitch class (3 + 9) % 12 = 0. The result lies between -1
    // and 1, and is 0 when the histogram is flat or empty, where the quotient would be undefined.
    double correlate (const std::array<double, 12>& histogram, const double* profile, int tonic)
    {
        // The means run over all twelve classes, so they are the same for every tonic and need no
        // turning.
        double mx = 0, my = 0;
        for (int i = 0; i < 12; ++i) { mx += histogram[(size_t) i]; my += profile[i]; }
        mx /= 12; my /= 12;
        double sxy = 0, sxx = 0, syy = 0;
        for (int i = 0; i < 12; ++i)
        {
            const double x = histogram[(size_t) ((i + tonic) % 12)] - mx, y = profile[i] - my;
            sxy += x * y; sxx += x * x; syy += y * y;
        }
        return sxx > 0 && syy > 0 ? sxy / std::sqrt (sxx * syy) : 0.0;
    }

    struct KeyEstimate { int tonic = 0; bool minor = false; };

    // Tries all 24 keys and keeps the best. The start score of -2 lies below any correlation, so
    // the first key is always taken; a tie keeps the earlier one. Without pitched notes all scores
    // are 0 and the answer is tonic 0, major.
    KeyEstimate estimateKey (const std::array<double, 12>& histogram)
    {
        KeyEstimate best;
        double bestScore = -2.0;
        for (int tonic = 0; tonic < 12; ++tonic)
            for (bool minor : { false, true })
                if (auto r = correlate (histogram, minor ? minorProfile : majorProfile, tonic); r > bestScore)
                {
                    bestScore = r;
                    best = { tonic, minor };
                }
        return best;
    }

    // Reduces a scale index to the one distinction estimateKey() can make: 3 and 4 count as major,
    // every other index as minor.
    bool hasMinorThird (int scale)   { return scale != 3 && scale != 4; }

    //==============================================================================
    // The audio as a client reads it.
    juce::AudioBuffer<float> readWav (const juce::File& file) { return dvk::test::readAudioFile (file); }

    // Mean power over all channels between two times in seconds, in dB. Times outside the buffer
    // are clamped to it. The added 1.0e-12 keeps the logarithm finite and puts silence at -120 dB,
    // the value an empty span returns too.
    double rmsDb (const juce::AudioBuffer<float>& b, double from, double to, double rate)
    {
        const int start = juce::jlimit (0, b.getNumSamples(), (int) (from * rate));
        const int end = juce::jlimit (0, b.getNumSamples(), (int) (to * rate));
        double sum = 0;
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = start; i < end; ++i)
                sum += (double) b.getSample (c, i) * b.getSample (c, i);
        return end > start ? 10.0 * std::log10 (1.0e-12 + sum / ((end - start) * b.getNumChannels())) : -120.0;
    }

    /** The notes of a stem as (time in 1/96 beat, pitch) pairs. */
    std::multiset<std::pair<int, int>> noteSet (const std::vector<Track>& stem)
    {
        // Rounding to 1/96 beat gives whole numbers that can be compared exactly: beat 1.5 becomes
        // 144. A multiset keeps doubled notes, so two tracks playing the same note count twice.
        // Length is left out, so a note that only changes its length counts as the same.
        std::multiset<std::pair<int, int>> set;
        for (auto& t : stem)
            for (auto& n : t.notes)
                set.insert ({ (int) std::llround (n.beat * 96.0), n.pitch });
        return set;
    }

    /** The share of notes of the larger part that the other does not play. */
    double difference (const std::vector<Track>& a, const std::vector<Track>& b)
    {
        // Both multisets are sorted, as set_intersection requires. With 40 and 50 notes of which
        // 30 are shared, the result is 1 - 30 / 50 = 0.4. If just one side is empty the result is
        // 1, and two empty sides are caught above the division.
        auto x = noteSet (a), y = noteSet (b);
        if (x.empty() && y.empty())
            return 0.0;
        std::vector<std::pair<int, int>> common;
        std::set_intersection (x.begin(), x.end(), y.begin(), y.end(), std::back_inserter (common));
        return 1.0 - (double) common.size() / (double) std::max (x.size(), y.size());
    }

    // Takes a copy because it sorts. An even count gives the upper of the two middle values: 1, 2,
    // 3, 4 gives 3. An empty list gives NaN, which the summary prints as such.
    double median (std::vector<double> v)
    {
        if (v.empty())
            return std::nan ("");
        std::sort (v.begin(), v.end());
        return v[v.size() / 2];
    }

    // Builds the blueprint from the index and the generator alone, so the same pair always gives
    // the same song. The order and number of draws are part of that: a draw added in the middle
    // changes everything after it.
    DravikSpec randomBlueprint (juce::Random& r, int index)
    {
        DravikSpec s;
        // The scale follows the index and is not drawn, so any eight songs in a row cover all
        // eight scales once.
        s.scale = index % 8;
        s.root = r.nextInt (12);
        s.bpm = 60 + r.nextInt (121);
        s.grooves = { r.nextInt (dvk::options::getBuiltInGenres().size()) };
        // Families 0, 2 and 4 are switched on three times in four, the others once in four.
        for (size_t f = 0; f < s.instOn.size(); ++f)
            s.instOn[f] = r.nextFloat() < (f == 0 || f == 2 || f == 4 ? 0.75f : 0.25f);
        for (auto& m : s.melody)  m = r.nextFloat() < 0.2f;
        for (auto& h : s.harmony) h = r.nextFloat() < 0.2f;
        // All moods are cleared first, so exactly one is set.
        s.mood.fill (false);
        s.mood[(size_t) r.nextInt ((int) s.mood.size())] = true;
        if (r.nextFloat() < 0.3f)
            s.lyrics = "we ride under the open sky, the city lights are calling";
        // The numbers are section types; main() takes 1 as the verse and 2 as the hook. Each form
        // holds both, which the hook and verse comparisons need.
        static const std::vector<std::vector<int>> forms {
            { 0, 1, 2, 1, 3, 2, 4 }, { 1, 2, 1, 2 }, { 0, 1, 2, 4 }, { 0, 1, 2, 1, 2, 3, 2, 4 } };
        s.arrangement = forms[(size_t) r.nextInt ((int) forms.size())];
        return s;
    }
}

int main (int argc, char** argv)
{
    // Text that is not a number reads as 0 and is raised to one song.
    const int songs = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 100;
    const int firstSeed = argc > 2 ? std::atoi (argv[2]) : 1;
    // A folder of this run's own: reports run side by side must not write into each other's.
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zolva-compose-report-" + juce::Uuid().toString());
    std::atomic<bool> abort { false };
    const auto scaleNames = dvk::options::getScaleNames();
    const auto keyNames = dvk::options::getKeyNames();
    const auto stemNames = dvk::getStemNames();
    // Only the presence of the variable counts, so setting it to 0 switches it on as well. The
    // other switches, apart from the number of takes, work the same way.
    const bool scoreOnly = std::getenv ("ZOLVA_REPORT_SCORE_ONLY") != nullptr;
    const int takes = std::getenv ("ZOLVA_REPORT_TAKES") != nullptr ? juce::jmax (1, std::atoi (std::getenv ("ZOLVA_REPORT_TAKES"))) : 1;

    // Sums for one scale over the whole run. The array is indexed by the request's scale, and its
    // eight entries match the index % 8 of randomBlueprint().
    struct PerScale { int songs = 0, keyRight = 0; double inScale = 0, notes = 0; };
    std::array<PerScale, 8> perScale;
    // A song adds a value only where the measure exists for it, so these lists can differ in
    // length. The summary therefore divides by each list's own size, not by the number of songs.
    std::vector<double> hookOverVerse, hookDensity, hookExtraParts, loudness, truePeaks, tempoErrors;
    std::array<std::vector<double>, numStems> regenerated, reseeded;
    int chordsKept = 0, regenerations = 0, tempoRight = 0, tempoRightFolded = 0;
    double audioSeconds = 0, wallSeconds = 0;

    std::printf ("%-4s %-28s %-16s %4s  %-12s %6s %7s %6s %5s %7s %7s\n", "#", "genre", "key", "bpm", "key heard", "tempo", "inscale", "hook-v",
                 "dense", "LUFS", "dBTP");
    for (int i = 0; i < songs; ++i)
    {
        // The generator, the blueprint index and the song seed depend only on firstSeed + i. Song
        // 12 of a run that starts at seed 1 can thus be repeated alone with the arguments 1 13.
        juce::Random random ((juce::int64) (firstSeed + i) * 2654435761ll + 0x5bd1e995ll);
        // One value is drawn and dropped. Taking this line out would shift every later draw and so
        // change all blueprints.
        random.nextInt();
        const auto spec = randomBlueprint (random, firstSeed - 1 + i);
        SongRequest request;
        juce::String error;
        if (! parseSongRequest (spec.toRequestJson(), request, error))
        {
            std::printf ("blueprint %d refused: %s\n", i, error.toRawUTF8());
            continue;
        }
        // Unsigned arithmetic, so a large first seed wraps around in a defined way.
        const auto seed = (juce::uint32) (firstSeed + i) * 7919u + 13u;
        StemSeeds stemSeeds {};

        ComposedSong song;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // In score-only mode the first test stops the condition before anything is rendered, and
        // song keeps its initial values. All songs use the same subfolder, so the files must be
        // read before the next turn of the loop.
        if (! scoreOnly && ! composeSong (request, seed, stemSeeds, {}, folder.getChildFile ("song"), abort, song, error))
        {
            std::printf ("song %d failed: %s\n", i, error.toRawUTF8());
            continue;
        }
        // The clock stops before the score is written again and the audio analysed, so the speed
        // figure covers composeSong() alone. Failed songs have left the loop by now and add
        // neither time nor audio.
        wallSeconds += (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        audioSeconds += song.audio.seconds;

        const auto sounds = loadSoundBank (request, renderSampleRate);
        // The notes are analysed from this score while the levels come from the rendered files.
        // Request, seed and stem seeds must therefore be the same as in composeSong() above, or
        // the two would describe different songs.
        const auto score = writeScore (request, seed, stemSeeds, sounds);

        // Key and scale from the pitched parts.
        std::array<double, 12> histogram {};
        const auto degrees = dvk::analysis::getScaleDegrees (request.scale);
        auto& ps = perScale[(size_t) request.scale];
        // Starts at 1 because stem 0 holds the drums, whose pitches say nothing about the key.
        for (int s = 1; s < numStems; ++s)
            for (auto& t : score.stems[(size_t) s])
                for (auto& n : t.notes)
                {
                    // Notes weigh by length for the key, so one of 4 beats counts as much as eight
                    // of half a beat. The share in the scale below counts each note once, whatever
                    // its length.
                    histogram[(size_t) (n.pitch % 12)] += n.length;
                    ps.notes += 1;
                    ps.inScale += dvk::analysis::isInScale (n.pitch, request.root, degrees) ? 1 : 0;
                }
        const auto key = estimateKey (histogram);
        // Both the tonic and the third must match. A song on root 9 with a minor third that is
        // heard as tonic 0, major, counts as wrong although the two keys can share all their
        // tones.
        const bool keyRight = key.tonic == request.root && key.minor == hasMinorThird (request.scale);
        ++ps.songs;
        ps.keyRight += keyRight ? 1 : 0;

        // The audio as a client gets it.
        double lufs = std::nan (""), peakDb = std::nan (""), tempo = std::nan (""), hookDb = std::nan ("");
        // NaN marks what was not measured. In score-only mode all four stay so and show up as nan
        // in the song's line.
        if (! scoreOnly)
        {
            const auto mix = readWav (song.audio.mixFile);
            LoudnessMeter meter (renderSampleRate);
            // Reads channels 0 and 1, so the mix has to be stereo.
            meter.process (mix.getReadPointer (0), mix.getReadPointer (1), mix.getNumSamples());
            lufs = meter.getIntegratedLoudness();
            peakDb = juce::Decibels::gainToDecibels ((double) measureTruePeak (mix), -200.0);
            loudness.push_back (lufs);
            truePeaks.push_back (peakDb);

            // The tempo is read from the drums where they play (as a listener follows them),
            // else from the mix: a pad's tremolo at its own rate can outweigh soft drums there.
            // The chord changes that mark the bars are heard in the pitched parts, the mix
            // without the drums (the sum of the other stems), whose hits would blur them.
            const auto drums = score.stems[0].empty() ? juce::AudioBuffer<float>() : readWav (song.audio.stemFiles[0]);
            // A drum stem can have notes and still be next to silent. Below a peak of 1.0e-4 (-80
            // dB) it counts as not playing, and the tempo is read from the mix.
            const bool drumsPlay = drums.getNumSamples() > 0 && drums.getMagnitude (0, drums.getNumSamples()) > 1.0e-4f;
            // A copy, because the drums are subtracted from it by adding them with gain -1, while
            // the hook and verse levels further down still need the whole mix.
            auto pitched = mix;
            if (drumsPlay)
                for (int c = 0; c < juce::jmin (pitched.getNumChannels(), drums.getNumChannels()); ++c)
                    pitched.addFrom (c, 0, drums, c, 0, juce::jmin (pitched.getNumSamples(), drums.getNumSamples()), -1.0f);
            const auto reading = dvk::server::bench::estimateTempo (drumsPlay ? drums : mix, pitched, renderSampleRate);
            tempo = reading.bpm;
            // The error is relative to the requested tempo: 120 BPM read as 122 is off by 0.017
            // and passes the 2 % limit, 123 is off by 0.025 and does not.
            const double tempoError = std::abs (tempo - request.bpm) / request.bpm;
            tempoErrors.push_back (tempoError);
            tempoRight += tempoError <= 0.02 ? 1 : 0;
            // The beat heard at another level (half or double) is the same tempo to a listener.
            double folded = 1.0;
            // Takes the smallest error against half, the same and double tempo. For a song of 90
            // BPM a reading of 178 is compared with 180 and is off by 0.011, so it counts here but
            // not in tempoRight.
            for (double f : { 0.5, 1.0, 2.0 })
                folded = std::min (folded, std::abs (tempo - request.bpm * f) / (request.bpm * f));
            tempoRightFolded += folded <= 0.02 ? 1 : 0;
            if (tempoError > 0.02 && std::getenv ("ZOLVA_REPORT_DETAIL") != nullptr)
            {
                std::printf ("     song %d (%s): tempo %d read as %.1f; the levels weighed (bpm: pulse, chord changes, backbeat, preference):", i,
                             request.grooves[0].toRawUTF8(), request.bpm, tempo);
                for (auto& c : reading.candidates)
                    std::printf ("  %.1f: %.2f %.3f %.2f %.2f", c.bpm, c.pulse, c.harmony, c.backbeat, c.prior);
                std::printf ("\n");
            }

            // Hooks against verses.
            const double barSeconds = 240.0 / request.bpm;
            // Compares the mean power of hooks and verses. Decibels are turned back into power
            // before averaging and weighted by bars, so a section of 8 bars counts twice as much
            // as one of 4. A bar has four beats, hence 240 / bpm seconds: 2 s at 120 BPM. Mean
            // powers of 0.02 and 0.01 give about +3 dB. Without a hook or a verse the result is
            // NaN.
            auto hookOverVerseDb = [&] (const juce::AudioBuffer<float>& audio) {
                double hookPower = 0, versePower = 0, hookBars = 0, verseBars = 0;
                for (auto& section : score.plan.sections)
                    if (section.type == 1 || section.type == 2)
                    {
                        const double p = std::pow (10.0, rmsDb (audio, section.startBar * barSeconds, (section.startBar + section.bars) * barSeconds, renderSampleRate) / 10.0);
                        (section.type == 2 ? hookPower : versePower) += p * section.bars;
                        (section.type == 2 ? hookBars : verseBars) += section.bars;
                    }
                return hookBars > 0 && verseBars > 0 ? 10.0 * std::log10 ((hookPower / hookBars) / (versePower / verseBars)) : std::nan ("");
            };
            hookDb = hookOverVerseDb (mix);
            // NaN has no place in an order and would upset the sorting in median() and the search
            // for the extremes, so it stays out of the list.
            if (std::isfinite (hookDb))
                hookOverVerse.push_back (hookDb);
            // A NaN compares false here, so songs without a hook or a verse print no detail.
            if (hookDb < 1.0 && std::getenv ("ZOLVA_REPORT_DETAIL") != nullptr)
            {
                std::printf ("     song %d (%s): hooks %+.1f dB over the verses; per stem:", i, request.grooves[0].toRawUTF8(), hookDb);
                for (int s = 0; s < numStems; ++s)
                    if (! score.stems[(size_t) s].empty())
                        std::printf ("  %s %+.1f", stemNames[s].toRawUTF8(), hookOverVerseDb (readWav (song.audio.stemFiles[(size_t) s])));
                std::printf ("\n");
            }
        }

        // Hooks against verses: the parts that play in a bar (a part plays where a note of it
        // starts) and the notes per bar, over all stems.
        double hookNotes = 0, verseNotes = 0, hookParts = 0, verseParts = 0, hookBarsInScore = 0, verseBarsInScore = 0;
        for (auto& section : score.plan.sections)
            if (section.type == 1 || section.type == 2)
            {
                // The sums are picked by section type, and bars are added once per section while
                // notes and parts are added per bar and track.
                const bool hook = section.type == 2;
                for (int bar = section.startBar; bar < section.startBar + section.bars; ++bar)
                    for (auto& stem : score.stems)
                        for (auto& t : stem)
                        {
                            // The bar includes its first beat and excludes its end: a note on beat
                            // 4.0 belongs to bar 1, not bar 0, so no note is counted in two bars.
                            // A note held over from an earlier bar does not make its part play in
                            // this one.
                            const auto inBar = std::count_if (t.notes.begin(), t.notes.end(), [bar] (const auto& n) { return n.beat >= bar * 4.0 && n.beat < bar * 4.0 + 4.0; });
                            (hook ? hookNotes : verseNotes) += (double) inBar;
                            (hook ? hookParts : verseParts) += inBar > 0 ? 1 : 0;
                        }
                (hook ? hookBarsInScore : verseBarsInScore) += section.bars;
            }
        double density = std::nan ("");
        // All three conditions guard divisions: a verse without a single note would make the ratio
        // infinite. Such songs are left out of both lists.
        if (hookBarsInScore > 0 && verseBarsInScore > 0 && verseNotes > 0)
        {
            // For example, 96 notes in 8 hook bars against 64 in 8 verse bars are 12 and 8 per
            // bar, a density of 1.5.
            density = (hookNotes / hookBarsInScore) / (verseNotes / verseBarsInScore);
            hookDensity.push_back (density);
            // A difference, not a ratio: on average 5.5 parts per hook bar against 4.25 per verse
            // bar gives 1.25 more.
            hookExtraParts.push_back (hookParts / hookBarsInScore - verseParts / verseBarsInScore);
            if (density <= 1.0 && std::getenv ("ZOLVA_REPORT_DETAIL") != nullptr)
            {
                // Notes per bar of each part in the hooks and in the verses.
                std::printf ("     song %d (%s): hooks %.2fx the verses' notes per bar:", i, request.grooves[0].toRawUTF8(), density);
                for (int s = 0; s < numStems; ++s)
                    for (auto& t : score.stems[(size_t) s])
                    {
                        double inHooks = 0, inVerses = 0;
                        for (auto& section : score.plan.sections)
                            for (auto& n : t.notes)
                                if ((section.type == 1 || section.type == 2) && n.beat >= section.startBar * 4.0 && n.beat < (section.startBar + section.bars) * 4.0)
                                    (section.type == 2 ? inHooks : inVerses) += 1;
                        std::printf ("  %s %.1f/%.1f", stemNames[s].toRawUTF8(), inHooks / hookBarsInScore, inVerses / verseBarsInScore);
                    }
                std::printf ("\n");
            }
        }

        // A regeneration of each stem, and another seed for the whole song.
        const auto other = writeScore (request, seed + 1, stemSeeds, sounds);
        // A stem without tracks is skipped, since comparing nothing with nothing would enter a
        // change of 0 and pull down the lowest value.
        for (int s = 0; s < numStems; ++s)
        {
            if (score.stems[(size_t) s].empty())
                continue;
            // Each regeneration against the take before it.
            auto newSeeds = stemSeeds;
            // newSeeds and previous carry over from take to take, but both start afresh for each
            // stem. Only the seeds of one stem are moved on at a time, starting from the song's
            // own.
            auto previous = score.stems[(size_t) s];
            for (int t = 0; t < takes; ++t)
            {
                moveToNextTake (newSeeds, s);
                const auto take = writeScore (request, seed, newSeeds, sounds);
                const double changed = difference (previous, take.stems[(size_t) s]);
                regenerated[(size_t) s].push_back (changed);
                if (changed < 0.5 && std::getenv ("ZOLVA_REPORT_DETAIL") != nullptr)
                    std::printf ("     regeneration %d of the %s stem of song %d (%s) changed %.1f %% of its notes\n", t + 1,
                                 stemNames[s].toRawUTF8(), i, request.grooves[0].toRawUTF8(), 100.0 * changed);
                ++regenerations;
                // The chords are compared with those of the first score, not of the take before,
                // so a drift over several takes would show.
                chordsKept += take.plan.chordSymbols == score.plan.chordSymbols ? 1 : 0;
                previous = take.stems[(size_t) s];
            }
            // One value per song however many takes were asked for, because other was written once
            // with the next seed.
            reseeded[(size_t) s].push_back (difference (score.stems[(size_t) s], other.stems[(size_t) s]));
            if (reseeded[(size_t) s].back() < 0.2 && std::getenv ("ZOLVA_REPORT_DETAIL") != nullptr)
                std::printf ("     another seed changed %.1f %% of the notes of the %s stem of song %d (%s)\n",
                             100.0 * reseeded[(size_t) s].back(), stemNames[s].toRawUTF8(), i, request.grooves[0].toRawUTF8());
        }

        const auto keyText = keyNames[request.root] + " " + scaleNames[request.scale];
        const auto heard = keyNames[key.tonic] + (key.minor ? " minor" : " major");
        // The share of notes in the scale is taken from the sums for this scale, so it covers all
        // its songs so far, not this one alone. The name of the genre is cut to the width of its
        // column.
        std::printf ("%-4d %-28s %-16s %4d  %-12s %6.1f %6.1f%% %6.1f %5.2f %7.2f %7.2f%s\n", i,
                     request.grooves[0].substring (0, 28).toRawUTF8(), keyText.toRawUTF8(), request.bpm, heard.toRawUTF8(),
                     tempo, 100.0 * ps.inScale / juce::jmax (1.0, ps.notes), hookDb, density, lufs, peakDb, keyRight ? "" : "  <- key");
        // scoreOnly has to come first: lufs and peakDb are NaN then, every comparison with them is
        // false, and each song would be reported as off its level.
        const bool levelRight = scoreOnly || (std::abs (lufs - targetLoudness) <= 1.0 && peakDb <= -1.0);
        if ((! keyRight || ! levelRight) && std::getenv ("ZOLVA_REPORT_DETAIL") != nullptr)
            std::printf ("      blueprint: %s\n      seed: %u\n", juce::JSON::toString (spec.toRequestJson(), true).toRawUTF8(), seed);
        if (! keyRight && std::getenv ("ZOLVA_REPORT_DETAIL") != nullptr)
        {
            // The pitch-class durations from the tonic up, per part of each stem, and the
            // bars' chords.
            static const char* const kinds[] = { "keys", "synth", "pluck", "bell", "voice", "drums" };
            // Indexed by the patch's kind, so the order and number of names must follow that
            // enumeration.
            for (int s = 1; s < numStems; ++s)
                for (auto& t : score.stems[(size_t) s])
                {
                    std::array<double, 12> h {};
                    double total = 0;
                    // Counts from the root, so the first column is the root and columns 3 and 4
                    // are the two thirds. The second + 12 and % 12 keep the index positive for a
                    // pitch below the root: pitch 2 with root 11 gives -9, then 3.
                    for (auto& n : t.notes) { h[(size_t) (((n.pitch - request.root) % 12 + 12) % 12)] += n.length; total += n.length; }
                    if (total <= 0) continue;
                    std::printf ("      %-8s %-5s", stemNames[s].toRawUTF8(), kinds[(int) t.patch.kind]);
                    for (auto v : h) std::printf (" %4.0f", 100 * v / total);
                    std::printf ("   (%.0f beats)\n", total);
                }
            std::printf ("      chords: %s\n", score.plan.chordSymbols.joinIntoString (" ").toRawUTF8());
            juce::StringArray ideas;
            // The flags and the option names share their index, so position m in the request picks
            // name m.
            for (int m = 0; m < (int) request.melody.size(); ++m)
                if (request.melody[(size_t) m]) ideas.add (dvk::options::getMelodyIdeaNames()[m]);
            for (int h = 0; h < (int) request.harmony.size(); ++h)
                if (request.harmony[(size_t) h]) ideas.add (dvk::options::getHarmonyStyleNames()[h]);
            std::printf ("      ideas: %s\n", ideas.joinIntoString (", ").toRawUTF8());
        }
        // Output to a file or pipe is buffered. Flushing after each song shows the progress of a
        // long run and keeps the finished lines if it is broken off.
        std::fflush (stdout);
    }
    if (std::getenv ("ZOLVA_REPORT_KEEP") == nullptr)
        folder.deleteRecursively();
    else
        std::printf ("kept %s\n", folder.getFullPathName().toRawUTF8());

    std::printf ("\nKey heard right (tonic and third) and notes in the scale, per scale:\n");
    for (int s = 0; s < 8; ++s)
        if (perScale[(size_t) s].songs > 0)
            std::printf ("  %-15s %3d/%-3d = %5.1f %%   notes in scale %6.2f %%\n", scaleNames[s].toRawUTF8(), perScale[(size_t) s].keyRight,
                         perScale[(size_t) s].songs, 100.0 * perScale[(size_t) s].keyRight / perScale[(size_t) s].songs,
                         100.0 * perScale[(size_t) s].inScale / juce::jmax (1.0, perScale[(size_t) s].notes));

    // Gives 0 for both ends of an empty list, since there is no element to dereference, while
    // median() gives NaN for it.
    auto range = [] (const std::vector<double>& v, double& lo, double& hi)
    {
        lo = v.empty() ? 0 : *std::min_element (v.begin(), v.end());
        hi = v.empty() ? 0 : *std::max_element (v.begin(), v.end());
    };
    double lo, hi;
    range (tempoErrors, lo, hi);
    // Both counts share one denominator, the songs whose tempo was read. In score-only mode that
    // is 0/0.
    std::printf ("Tempo heard within 2 %%: %d/%zu; with the beat heard at half or double speed counted: %d/%zu\n",
                 tempoRight, tempoErrors.size(), tempoRightFolded, tempoErrors.size());
    auto countIf = [] (const std::vector<double>& v, auto&& predicate) { return (int) std::count_if (v.begin(), v.end(), predicate); };
    range (hookOverVerse, lo, hi);
    std::printf ("Hook over verse: median %+.2f dB (%+.2f .. %+.2f), not louder in %d of %zu\n", median (hookOverVerse), lo, hi,
                 countIf (hookOverVerse, [] (double d) { return d <= 0.0; }), hookOverVerse.size());
    range (hookExtraParts, lo, hi);
    std::printf ("Hook over verse in parts playing per bar: median %+.2f (%+.2f .. %+.2f), fewer in %d of %zu, as many in %d\n", median (hookExtraParts), lo, hi,
                 countIf (hookExtraParts, [] (double d) { return d < 0.0; }), hookExtraParts.size(),
                 countIf (hookExtraParts, [] (double d) { return d == 0.0; }));
    range (hookDensity, lo, hi);
    std::printf ("Hook over verse in notes per bar: median %.2fx (%.2f .. %.2f), not denser in %d of %zu\n", median (hookDensity), lo, hi,
                 countIf (hookDensity, [] (double d) { return d <= 1.0; }), hookDensity.size());
    range (loudness, lo, hi);
    std::printf ("Integrated loudness: median %.2f LUFS (%.2f .. %.2f), outside %.0f +- 1 in %d of %zu\n", median (loudness), lo, hi,
                 targetLoudness, countIf (loudness, [] (double l) { return std::abs (l - targetLoudness) > 1.0; }), loudness.size());
    range (truePeaks, lo, hi);
    std::printf ("True peak: median %.2f dBTP, highest %.2f dBTP, over -1 dBTP in %d of %zu\n", median (truePeaks), hi,
                 countIf (truePeaks, [] (double p) { return p > -1.0; }), truePeaks.size());
    std::printf ("Regenerations keeping the chords: %d/%d\n", chordsKept, regenerations);
    std::printf ("Notes changed by a regeneration / by another seed, per stem (lowest, median):\n");
    for (int s = 0; s < numStems; ++s)
    {
        double rlo = 0, rhi = 0, slo = 0, shi = 0;
        range (regenerated[(size_t) s], rlo, rhi);
        range (reseeded[(size_t) s], slo, shi);
        // The same limit of one half that triggers the detail line for a regeneration.
        const auto under = std::count_if (regenerated[(size_t) s].begin(), regenerated[(size_t) s].end(), [] (double d) { return d < 0.5; });
        // The first list holds one value per song and take, the second one per song. The lowest
        // values matter most here, as they show the regeneration or seed that changed least.
        std::printf ("  %-8s regenerated %5.1f %% / %5.1f %% (%d of %zu under half)   other seed %5.1f %% / %5.1f %%\n",
                     stemNames[s].toRawUTF8(), 100 * rlo, 100 * median (regenerated[(size_t) s]), (int) under,
                     regenerated[(size_t) s].size(), 100 * slo, 100 * median (reseeded[(size_t) s]));
    }
    // The lower bound avoids a division by zero when no song was rendered.
    std::printf ("Speed: %.1f s of audio in %.1f s, %.1fx real time\n", audioSeconds, wallSeconds, audioSeconds / juce::jmax (1.0e-9, wallSeconds));
    // The status is 0 whatever the figures say; songs off their goals show only in the text.
    return 0;
}
