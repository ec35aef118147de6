#include "server/compose/Score.h"
#include "server/compose/Patches.h"
#include "server/compose/ScoreTools.h"
#include "model/options/Options.h"
#include "model/theory/Notes.h"
#include "model/theory/Voicing.h"

#include <cmath>

namespace dvk::server::compose
{
namespace
{
    // General MIDI drum notes of the drum stem (the alternates play a category's second sound).
    enum DrumNote { kickNote = 36, kickAlt = 35, rimNote = 37, rimAlt = 75, snareNote = 38, snareAlt = 40, clapNote = 39,
                    clapAlt = 54, hatNote = 42, hatAlt = 44, openHatNote = 46, openHatAlt = 55, crashNote = 49, crashAlt = 57,
                    percNote = 63, percAlt = 64 };


    //==============================================================================
    /** Where each choice of a part (its pattern, register, voicing, fills) starts: the song's
        seed alone sets it, for each kind of section (or each section) on its own, and each
        new take of the part moves every choice on by one from there. */
    struct PartChoices
    {
        juce::uint32 songSeed = 0;
        int stem = 0;
        int take = 0;

        /** Choice `what` of n, in sections of the given kind or at the given place (-1: the whole song). */
        int get (int what, int n, int where = -1) const { return (take % n + start (what, n, where)) % n; }

        /** Choice `what` of three, in sections of the given kind, where the hooks never take a
            sparser one than the verses: the seed picks one of five pairings of the verses'
            and the hooks' choices (in the order of the notes they play), and each new take
            moves both of them on. The second verse and the hooks after it (round 1) pair
            anew. */
        int inSection (int what, int sectionType, const std::array<int, 3>& notesOfChoice, int round = 0) const
        {
            if (sectionType != 1 && sectionType != 2)
                return get (what, 3, sectionType + 5 * round);
            static const int pairings[5][2] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 0, 1 }, { 1, 2 } };
            std::array<int, 3> order { 0, 1, 2 };
            std::stable_sort (order.begin(), order.end(), [&] (int a, int b) { return notesOfChoice[(size_t) a] < notesOfChoice[(size_t) b]; });
            return order[(size_t) pairings[get (what, 5, round > 0 ? round : -1)][sectionType - 1]];
        }

        int start (int what, int n, int where = -1) const
        {
            Random r (mixSeeds (songSeed, 0x5eedu + (juce::uint32) stem * 131u + (juce::uint32) what * 7919u + (juce::uint32) (where + 1) * 104729u));
            r.next();
            return r.below (n);
        }
    };

    //==============================================================================
    // Parts

    struct PartWriter
    {
        const SongRequest& request;
        const SongPlan& plan;

        bool humanVelocity() const   { return request.hasMelodyIdea ("Human Velocity"); }

        int velocity (Random& rng, int base) const
        {
            if (humanVelocity())
                base += rng.below (21) - 10;
            return juce::jlimit (1, 127, base);
        }

        const Section* sectionOfBar (int bar) const
        {
            for (auto& s : plan.sections)
                if (bar >= s.startBar && bar < s.startBar + s.bars)
                    return &s;
            return plan.sections.empty() ? nullptr : &plan.sections.back();
        }

        /** A section's kind, and whether another of its kind came before it: the second verse
            and the hooks after it choose their patterns anew (a third hook keeps the second's,
            so that no hook is sparser than the verse before it). */
        struct Place
        {
            int type = 1, round = 0;
            int where() const { return type + 5 * round; }
        };

        Place placeOf (const Section& section) const
        {
            Place place { juce::jlimit (0, 4, section.type), 0 };
            for (auto& s : plan.sections)
            {
                if (&s == &section)
                    break;
                place.round = s.type == section.type ? 1 : place.round;
            }
            return place;
        }

        static bool isOn (const juce::String& pattern, int step)   { return step < pattern.length() && (pattern[step] == 'x' || pattern[step] == 'o'); }
        static bool isLoud (const juce::String& pattern, int step) { return step < pattern.length() && pattern[step] == 'x'; }

        //==========================================================================
        /** One of the genre's kick patterns: as it stands, or with its off-beat kicks moved
            an eighth later, or a sixteenth earlier with a pickup into the next bar, or a
            sixteenth later with the downbeat doubled. */
        static juce::String varyKick (const juce::String& base, int variant)
        {
            if (variant == 0)
                return base;
            juce::String k ("................");
            for (int s = 0; s < 16; ++s)
                if (isOn (base, s))
                {
                    int to = s;
                    if (s != 0 && s != 8)
                        to = variant == 1 ? s + 2 : (variant == 2 ? s - 1 : s + 1);
                    if (to <= 0 || to >= 16 || to == 4 || to == 12)
                        to = s;
                    k = k.replaceSection (to, 1, juce::String::charToString (base[s]));
                }
            if (variant == 2)
                k = k.replaceSection (15, 1, "o");
            // A kick with nothing to move (its hits on the beats, or just before the backbeats)
            // pushes on the and of two instead. The downbeat is doubled on the a of one (of
            // three, where that one plays).
            if (variant == 1 && k == base && ! isOn (k, 6))
                k = k.replaceSection (6, 1, "o");
            if (variant == 3)
                k = k.replaceSection (isOn (k, 3) ? 11 : 3, 1, "o");
            return k;
        }

        /** The closed hats of a take: the genre's own; none when the open hat keeps the
            time instead (else eighths or sixteenths, whichever the genre does not play, or
            the off-beats under a dense line that does not roll);
            then skipping sixteenths between the eighths (a triplet-like figure when the
            genre plays sixteenths, quarters under a dense line that does not roll). */
        static juce::String varyHats (const juce::String& base, int variant, bool openHatLine, bool rolls)
        {
            const int hits = base.removeCharacters (".").length();
            const bool sixteenths = hits >= 12;
            const bool dense = sixteenths && (hits < 16 || ! rolls);
            switch (variant)
            {
                case 1:  return openHatLine ? "................" : (sixteenths ? (dense ? "..x...x...x...x." : "x.x.x.x.x.x.x.x.") : "xxxxxxxxxxxxxxxx");
                case 2:  return sixteenths ? (dense ? "x...x...x...x..." : "x..x..x..x..x.x.") : "xx.x.x.xox.x.x.x";
                default: return base;
            }
        }

        /** The snare of a take: the genre's own, or, in the third take, a busy line of four
            hits or more (a dembow) with every other hit left out. */
        static juce::String varySnare (const juce::String& base, int variant)
        {
            if (variant != 2 || base.removeCharacters (".").length() < 4)
                return base;
            auto thinned = base;
            for (int s = 0, hit = 0; s < thinned.length(); ++s)
                if (isOn (base, s) && hit++ % 2 == 0)
                    thinned = thinned.replaceSection (s, 1, ".");
            return thinned;
        }

        /** A kick of two hits or fewer (the half-time and orchestral ones) has nothing for
            the other takes to move: they answer the second hit with a push an eighth before
            it, or with one on the last beat. */
        static juce::String sparseKick (const juce::String& base, int variant)
        {
            if (variant == 0 || base.removeCharacters (".").length() > 2)
                return base;
            const int at = variant == 1 ? 6 : (variant == 2 ? 12 : 14);
            return isOn (base, at) ? base : base.replaceSection (at, 1, "o");
        }

        /** The percussion of a take: the genre's own, turned round by two steps; or, for a
            line on every beat (timpani and toms), the same line with its accent moved or with
            a pickup into the bar. */
        static juce::String varyPercussion (const juce::String& base, int variant)
        {
            if (base.removeCharacters (".").length() < 4 || ! (isOn (base, 0) && isOn (base, 4) && isOn (base, 8)))
                return rotate (base, variant * 2);
            switch (variant)
            {
                case 1: return "x..o..x.x...x.o.";
                case 2: return "x...x.o.x...x.oo";
                default: return base;
            }
        }

        /** A pattern turned round by some steps. */
        static juce::String rotate (const juce::String& pattern, int steps)
        {
            const int n = pattern.length();
            return n == 0 ? pattern : pattern.substring (n - steps % n) + pattern.substring (0, n - steps % n);
        }

        /** The groove of one kind of section: kick, hats, snare, percussion and ghost notes. */
        struct DrumGroove
        {
            juce::String kick, hats, snare, openHats, rim, perc;
            int variant = 0;
            bool openHatLine = false, ghosts = false;
            std::array<int, 2> ghostSteps { 7, 15 };
        };

        DrumGroove makeDrumGroove (const PartChoices& choices, Place place, bool hasOpenHat) const
        {
            std::array<int, 3> notes {};
            for (int v = 0; v < 3; ++v)
            {
                const auto g = makeDrumGroove (v, 0, 0, hasOpenHat);
                for (auto* line : { &g.kick, &g.hats, &g.snare })
                    notes[(size_t) v] += line->removeCharacters (".").length();
                notes[(size_t) v] += (g.openHatLine ? 8 : 0) + (g.ghosts ? 2 : 0);
            }
            const int where = place.where();
            auto g = makeDrumGroove (choices.inSection (0, place.type, notes, place.round), choices.get (1, 4, where), choices.get (2, 3, where),
                                     hasOpenHat);
            // Ghost notes on the a of two and four, before the backbeats, or around the third beat.
            static const std::array<int, 2> ghostSteps[] = { { 7, 15 }, { 3, 11 }, { 9, 13 } };
            g.ghostSteps = ghostSteps[choices.get (3, 3, where)];
            return g;
        }

        DrumGroove makeDrumGroove (int variant, int kickVariant, int percVariant, bool hasOpenHat) const
        {
            const auto& st = plan.style;
            DrumGroove g;
            g.variant = variant;
            g.openHatLine = g.variant == 1 && hasOpenHat;
            g.kick = varyKick (sparseKick (st.kick, kickVariant), kickVariant);
            g.hats = varyHats (st.hat, g.variant, g.openHatLine, st.hatRolls);
            g.snare = varySnare (st.snare, g.variant);
            g.openHats = g.openHatLine ? juce::String ("x.x.x.x.x.x.x.x.") : st.openHat;
            g.rim = rotate (st.rim, percVariant * 2);
            g.perc = varyPercussion (st.perc, percVariant);
            g.ghosts = g.variant != 0;
            return g;
        }

        void writeDrums (std::vector<Track>& stem, juce::uint32 seed, const PartChoices& choices,
                         std::shared_ptr<const std::array<juce::AudioBuffer<float>, 128>> samples) const
        {
            Random rng (seed);
            Track t;
            t.patch.kind = Patch::Kind::drums;
            t.patch.drumSamples = std::move (samples);
            t.patch.level = 0.36f * request.stemLevels[0];
            const auto& st = plan.style;
            auto has = [this] (int category) { return ! request.drums[(size_t) category].empty(); };

            // Each take plays the genre's groove another way: kick, hats, ghost notes and fills.
            // The verses, the hooks and the other kinds of section each choose their own groove,
            // and each section end its own fill, so that songs of other seeds differ all over
            // the kit; every new take still moves each of them on.
            std::vector<DrumGroove> grooves;
            for (auto& section : plan.sections)
                grooves.push_back (makeDrumGroove (choices, placeOf (section), has (3)));
            const int take = choices.take;
            // Without a snare the clap keeps the backbeat.
            const auto& backbeat = has (1) ? st.clap : (st.clap.containsChar ('x') ? st.clap : st.snare);

            // A category's second chosen sound takes every other hit of it.
            std::array<int, numDrumCategories> hits {};
            auto pick = [&] (int category, int note, int alternate)
            {
                const bool second = request.drums[(size_t) category].size() > 1 && (hits[(size_t) category]++ % 2 == 1);
                return second ? alternate : note;
            };
            auto add = [&] (double beat, int note, int vel, double length = 0.25)
            {
                t.notes.push_back ({ beat, length, note, velocity (rng, vel), {} });
            };

            for (size_t index = 0; index < plan.sections.size(); ++index)
            {
                const auto& section = plan.sections[index];
                const auto& groove = grooves[index];
                const auto& kick = groove.kick;
                const auto& hats = groove.hats;
                const auto& snare = groove.snare;
                const auto& openHats = groove.openHats;
                const auto& rim = groove.rim;
                const auto& perc = groove.perc;
                const bool ghosts = groove.ghosts, openHatLine = groove.openHatLine;
                const int variant = groove.variant;
                const int fillKind = ((take / 3) % 3 + take % 3 + choices.start (4, 3, (int) index)) % 3;
                for (int b = 0; b < section.bars; ++b)
                {
                    const int bar = section.startBar + b;
                    const bool lastBar = b == section.bars - 1;
                    const bool firstBar = b == 0;
                    const bool hook = section.type == 2;
                    const bool intro = section.type == 0, bridge = section.type == 3, outro = section.type == 4;
                    const bool outroTail = outro && b >= section.bars / 2;
                    const bool finalBar = bar == plan.totalBars - 1;

                    if (finalBar)
                    {
                        if (has (7)) add (getStepBeat (plan, bar, 0), pick (7, crashNote, crashAlt), 110, 4.0);
                        if (has (0)) add (getStepBeat (plan, bar, 0), kickNote, 115);
                        continue;
                    }

                    if (firstBar && (hook || section.type == 1 || outro) && section.startBar > 0 && has (7))
                        add (getStepBeat (plan, bar, 0), pick (7, crashNote, crashAlt), 105, 4.0);

                    const bool fill = lastBar && ! outro && ! intro && section.bars >= 4;
                    // The last bar of each four in the verses and hooks turns its hats towards the
                    // next: a sixteenth pickup, or the open hat on the and of four (without one,
                    // the hats stop for the last beat).
                    const int turn = (section.type == 1 || hook) && b % 4 == 3 && ! fill ? choices.get (5, 3, (int) index * 16 + b / 4) : 0;

                    for (int s = 0; s < 16; ++s)
                    {
                        const double at = getStepBeat (plan, bar, s);
                        const bool fillStep = fill && s >= 12;

                        // Kick: the intro and the outro's tail keep only the downbeats, the bridge every other bar.
                        if (has (0) && isOn (kick, s) && ! (fillStep && fillKind != 1))
                        {
                            bool play = ! (intro || outroTail) || s == 0 || s == 8;
                            if (bridge && (b % 2 == 1) && s != 0) play = false;
                            if (play)
                                add (at, pick (0, kickNote, kickAlt), isLoud (kick, s) ? 118 : 92);
                        }

                        if (! intro && ! bridge && ! fillStep)
                        {
                            if (has (1) && isOn (snare, s) && ! outroTail)
                                add (at, pick (1, snareNote, snareAlt), isLoud (snare, s) ? 112 : 70);
                            else if (has (1) && ghosts && (section.type == 1 || hook) && (s == groove.ghostSteps[0] || s == groove.ghostSteps[1])
                                     && ! isOn (kick, s))
                                add (at, snareNote, 46);   // ghost notes
                            if (has (5) && (isOn (backbeat, s) || (hook && isLoud (st.snare, s))) && ! (outroTail && ! isLoud (backbeat, s)))
                                add (at, pick (5, clapNote, clapAlt), isOn (backbeat, s) && isLoud (backbeat, s) ? 104 : 86);
                        }

                        const bool openTurn = turn == 2 && s == 14 && has (3) && ! openHatLine;
                        if (openTurn)
                            add (at, pick (3, openHatNote, openHatAlt), 84, 0.5);
                        const bool hatOn = turn == 1 && (s == 13 || s == 15) ? true : (isOn (hats, s) && ! (turn == 2 && s >= 12 && (openTurn || ! has (3))));
                        if (has (2) && hatOn && ! fillStep && ! (outroTail && s % 4 != 0))
                        {
                            const bool roll = st.hatRolls && (section.type == 1 || hook) && (s == 14 || s == 6) && rng.chance (0.35f);
                            if (roll)
                            {
                                // A roll: 32nd notes over the step.
                                add (at, hatNote, 80, 0.125);
                                add (at + 0.125, hatNote, 72, 0.125);
                            }
                            else
                                add (at, pick (2, hatNote, hatAlt), isLoud (hats, s) ? (s % 4 == 0 ? 94 : (s % 2 == 0 ? 80 : 68)) : 60);
                        }

                        // The open hat lifts the hooks (and, as the time-keeper, the verses too).
                        if (has (3) && isOn (openHats, s) && (hook || (section.type == 1 && (openHatLine || b % 2 == 1))
                                                                 || (openHatLine && (intro || outro))) && ! fillStep)
                            add (at, pick (3, openHatNote, openHatAlt), openHatLine ? (s % 4 == 0 ? 80 : 66) : 84, openHatLine ? 0.3 : 0.5);
                        if (has (6) && isOn (perc, s) && (hook || bridge || intro || (variant == 2 && section.type == 1)))
                            add (at, pick (6, percNote, percAlt), isLoud (perc, s) ? 86 : 62);
                        if (has (8) && isOn (rim, s) && (bridge || section.type == 1))
                            add (at, pick (8, rimNote, rimAlt), 80);

                        // The fill into the next section.
                        if (fillStep)
                        {
                            if (fillKind == 0 && has (1))
                                add (at, snareNote, 70 + (s - 12) * 12);                       // snare sixteenths rising
                            else if (fillKind == 1 && has (1) && s % 2 == 1)
                                add (at, snareNote, 96);                                        // kick and snare trading
                            else if (fillKind == 2 && (s == 12 || s == 14 || s == 15))
                                add (at, has (5) ? clapNote : (has (1) ? snareNote : kickNote), 100);   // a stop and a pickup
                            else if (fillKind == 0 && ! has (1) && has (0) && s % 2 == 0)
                                add (at, kickNote, 100);
                        }
                    }
                }
            }

            if (! t.notes.empty())
                stem.push_back (std::move (t));
        }

        //==========================================================================
        int bassPitch (int pitchClass, bool low808) const
        {
            return low808 ? 28 + (pitchClass - 4 + 12) % 12 : 33 + (pitchClass - 9 + 12) % 12;
        }

        void writeBass (std::vector<Track>& stem, juce::uint32 seed, const PartChoices& choices, std::shared_ptr<const juce::AudioBuffer<float>> tuned808,
                        float base808) const
        {
            Random rng (seed);
            const auto sound = request.sounds[2].isEmpty() ? juce::String() : request.sounds[2][0];
            const bool use808 = tuned808 != nullptr && (plan.style.use808 || sound.containsIgnoreCase ("808"));
            if (! request.isFamilyOn (2) && ! use808)
                return;

            Track t;
            if (use808)
            {
                t.patch.kind = Patch::Kind::drums;
                t.patch.tunedSample = std::move (tuned808);
                t.patch.tunedBasePitch = base808;
                t.patch.level = 0.6f;
            }
            else
                t.patch = choosePatch (2, sound, request);
            t.patch.level *= request.stemLevels[1];

            const auto& kick = plan.style.kick;
            // Some seeds move the line to the fifth on a bar's last note, some don't.
            const bool fifths = rng.chance (0.6f);
            // Each take another line: the register alternates, the rhythm goes round the
            // genre's own and two others (an 808 keeps its long notes, halves them or bounces).
            // The verses, the hooks and the other kinds of section each choose their own.
            static const int others[] = { 0, 2, 3, 4 };
            auto styleOfVariant = [&] (int variant) {
                int style = use808 ? 1 : plan.style.bassStyle;
                if (variant > 0)
                {
                    const int at = (int) (std::find (std::begin (others), std::end (others), style) - std::begin (others));
                    style = use808 ? (variant == 1 ? 5 : 6) : others[(at + variant) % 4];
                }
                return style;
            };
            std::array<int, 3> notesOfStyle {};
            for (int v = 0; v < 3; ++v)
            {
                const int style = styleOfVariant (v);
                notesOfStyle[(size_t) v] = style == 2 ? 8 : (style == 0 || style == 1 ? plan.style.kick.removeCharacters (".").length() : (style == 5 ? 3 : 4));
            }


            for (size_t index = 0; index < plan.sections.size(); ++index)
            {
                const auto& section = plan.sections[index];
                const auto place = placeOf (section);
                const int style = styleOfVariant (choices.inSection (0, place.type, notesOfStyle, place.round));
                const int octave = choices.get (1, 2, place.where()) * 12;
                // Every other bar some sections answer the line with its octave or its fifth
                // before the bar's last beat; each section end walks into the next from above
                // or below.
                const int answer = choices.get (2, 3, place.where());
                const bool approachFromAbove = choices.get (3, 2, (int) index) == 0;
                for (int b = 0; b < section.bars; ++b)
                {
                    const int bar = section.startBar + b;
                    const auto& chord = plan.chords[(size_t) bar];
                    const int rootPitch = bassPitch (chord.bass >= 0 ? chord.bass : chord.root, use808) + octave;
                    const int fifthInterval = chord.intervals.size() >= 3 ? chord.intervals[2] : 7;
                    const int fifth = rootPitch + fifthInterval <= 50 ? rootPitch + fifthInterval : rootPitch + fifthInterval - 12;
                    const bool finalBar = bar == plan.totalBars - 1;

                    if (section.type == 0 && b < section.bars / 2)
                        continue;   // the intro brings the bass in halfway

                    if (section.type == 3 || finalBar || (section.type == 4 && b >= section.bars / 2))
                    {
                        t.notes.push_back ({ getStepBeat (plan, bar, 0), finalBar ? 4.0 : 3.75, rootPitch, velocity (rng, 100), {} });
                        continue;
                    }

                    std::vector<int> steps;
                    switch (style)
                    {
                        case 2: steps = std::vector<int> { 0, 2, 4, 6, 8, 10, 12, 14 }; break;
                        case 3: steps = std::vector<int> { 2, 6, 10, 14 }; break;
                        case 4: steps = std::vector<int> { 0, 4, 8, 12 }; break;
                        case 5: steps = std::vector<int> { 0, 8, 14 }; break;   // halves and a pickup
                        case 6: steps = std::vector<int> { 0, 3, 8, 11 }; break;   // a dotted bounce
                        default:
                            for (int s = 0; s < 16; ++s)
                                if (PartWriter::isOn (kick, s))
                                    steps.push_back (s);
                            if (steps.empty() || steps.front() != 0)
                                steps.insert (steps.begin(), 0);
                            break;
                    }
                    const int answerStep = answer == 0 || b % 2 == 0 || style == 2 || style == 4 ? -1 : (answer == 1 ? 7 : 11);
                    if (answerStep >= 0 && std::find (steps.begin(), steps.end(), answerStep) == steps.end())
                        steps.insert (std::upper_bound (steps.begin(), steps.end(), answerStep), answerStep);

                    for (size_t i = 0; i < steps.size(); ++i)
                    {
                        const int s = steps[i];
                        const int end = i + 1 < steps.size() ? steps[i + 1] : 16;
                        int pitch = rootPitch;
                        if (s == answerStep)
                            pitch = answer == 1 ? rootPitch + 12 : fifth;
                        else if (style == 2 && i % 2 == 1)
                            pitch = rootPitch + 12;
                        else if (style == 4)
                        {
                            if (i > 0)
                            {
                                auto degreeNote = chord.intervals.size() > (size_t) (i % 3) ? chord.intervals[(size_t) (i % 3)] : 7;
                                // The chord's tones above its bass (the tonic, under a slash chord).
                                const int tone = ((chord.root + degreeNote - rootPitch) % 12 + 12) % 12;
                                // The fourth beat leads into the next bar's root from a scale step
                                // above or from its fifth below.
                                if (i == 3)
                                {
                                    const auto& nextChord = plan.chords[(size_t) std::min (bar + 1, plan.totalBars - 1)];
                                    const int nextPc = nextChord.bass >= 0 ? nextChord.bass : nextChord.root;
                                    const int next = rootPitch + ((nextPc - rootPitch) % 12 + 12) % 12;
                                    pitch = nearestScaleNote (next + (rng.chance (0.5f) ? 2 : -5), false, nextChord);
                                }
                                else
                                    pitch = rootPitch + tone;
                            }
                        }
                        else if (fifths && i + 1 == steps.size() && steps.size() > 2)
                            pitch = fifth;

                        const double start = getStepBeat (plan, bar, s);
                        const double stop = end >= 16 ? (bar + 1) * 4.0 : getStepBeat (plan, bar, end);
                        double length = std::max (0.2, (stop - start) * (style == 1 ? 0.95 : 0.8));
                        if (style == 3) length = 0.4;
                        while (pitch > 64)
                            pitch -= 12;
                        t.notes.push_back ({ start, length, juce::jlimit (24, 64, pitch), velocity (rng, s == 0 ? 110 : 96), {} });
                    }

                    // The last bar of a section walks into the next one's root from a step away.
                    if (b == section.bars - 1 && section.bars >= 4 && ! steps.empty() && steps.back() < 14 && bar + 1 < plan.totalBars)
                    {
                        const auto& nextChord = plan.chords[(size_t) bar + 1];
                        const int target = bassPitch (nextChord.bass >= 0 ? nextChord.bass : nextChord.root, use808) + octave;
                        const int approach = nearestScaleNote (target + (approachFromAbove ? 2 : -1), false, nextChord);
                        t.notes.push_back ({ getStepBeat (plan, bar, 14), 0.4, juce::jlimit (24, 64, approach), velocity (rng, 90), {} });
                    }
                }
            }

            if (! t.notes.empty())
                stem.push_back (std::move (t));
        }

        //==========================================================================
        std::vector<int> voice (const dvk::theory::ParsedChord& chord, int centre, std::vector<int>& previous, int maxNotes,
                                int inversion = 0) const
        {
            const float spread = request.hasHarmony ("Rich Voicings") ? 0.5f : 0.0f;
            const bool smooth = request.hasHarmony ("Smooth Voice Leading") || ! request.hasHarmony ("Rich Voicings");
            // An inversion lifts the lower notes: it starts a little lower to keep the register,
            // and a voicing the voice leading would lift too high starts an octave down.
            centre -= 4 * inversion;
            auto notes = dvk::theory::voiceChord (chord, centre, inversion, spread, smooth && ! previous.empty() ? &previous : nullptr);
            if (! notes.empty() && notes.back() > 100)
                notes = dvk::theory::voiceChord (chord, centre - 12, inversion, spread, nullptr);
            // Keep the voicing within two octaves of its centre, and at most maxNotes notes.
            while ((int) notes.size() > maxNotes)
                notes.erase (notes.begin() + (notes.size() > 3 ? 1 : 0));

            previous = notes;
            return notes;
        }

        void writeKeys (std::vector<Track>& stem, juce::uint32 seed, const PartChoices& choices) const
        {
            Random rng (seed);
            // Each take another voicing (inversion), register and comping rhythm; the verses,
            // the hooks and the other kinds of section choose their voicing and register each
            // on their own.
            static const int centres[] = { 60, 55, 66 };
            static const int stabPatterns[][4] = { { 0, 6, 10, -1 }, { 0, 3, 8, 11 }, { 2, 6, 10, 14 } };
            for (int family : { 0, 10 })
            {
                if (! request.isFamilyOn (family))
                    continue;

                Track t;
                t.patch = choosePatch (family, request.sounds[(size_t) family][0], request);
                t.patch.level *= request.stemLevels[2];
                int ownStyle = family == 10 ? 0 : plan.style.compStyle;
                if (ownStyle == 3)
                    ownStyle = 1;
                // The comping rhythm holds for the whole song: a held chord carries more than the
                // same chord broken, so a hook must not trade one for the other.
                const int variant = choices.get (0, 3);
                const bool pedal = request.hasMelodyIdea ("Pedal Tone") && family == 0;
                std::vector<int> previous;
                int lastCentre = -1;

                for (int bar = 0; bar < plan.totalBars; ++bar)
                {
                    const auto* section = sectionOfBar (bar);
                    const int where = placeOf (*section).where();
                    const int inversion = choices.get (1, 3, where);
                    const int centre = centres[choices.get (2, 3, where)];
                    const bool downFirst = choices.get (3, 2, where) == 1;
                    int style = (ownStyle + variant) % 3;
                    if (request.hasMelodyIdea ("Broken Chords") && family == 0)
                        style = 2;
                    if (centre != lastCentre)
                        previous.clear();   // a section in another register leads its voices from there
                    lastCentre = centre;
                    auto notes = voice (plan.chords[(size_t) bar], centre + (family == 10 ? -5 : 0), previous, 5, inversion);
                    doubleTonicThird (plan.chords[(size_t) bar], notes);
                    // Hooks are fuller: the chord's root doubled above the voicing, whichever
                    // inversion the section plays.
                    if (section->type == 2 && ! notes.empty())
                    {
                        const auto& chord = plan.chords[(size_t) bar];
                        int root = notes.back() + 1;
                        while ((root - chord.root) % 12 != 0)
                            ++root;
                        if (root <= 96)
                            notes.push_back (root);
                    }
                    if (notes.empty())
                        continue;
                    const bool finalBar = bar == plan.totalBars - 1;
                    int barStyle = (section->type == 0 || section->type == 3 || section->type == 4 || finalBar) ? 0 : style;

                    auto chordAt = [&] (int step, double length, int vel)
                    {
                        for (auto n : notes)
                            t.notes.push_back ({ getStepBeat (plan, bar, step), length, n, velocity (rng, vel), {} });
                    };

                    switch (barStyle)
                    {
                        case 1:
                        {
                            for (auto s : stabPatterns[variant])
                                if (s >= 0)
                                    chordAt (s, 0.45, s == stabPatterns[variant][0] ? 96 : 84);
                            break;
                        }
                        case 2:
                        {
                            // Broken chords: the voicing up and down in eighths (down and up in another take).
                            const int turn = juce::jmax (1, (int) notes.size() * 2 - 2);
                            for (int e = 0; e < 8; ++e)
                            {
                                int i = e % turn;
                                if (i >= (int) notes.size())
                                    i = turn - i;
                                if (downFirst)
                                    i = (int) notes.size() - 1 - juce::jlimit (0, (int) notes.size() - 1, i);
                                const int n = notes[(size_t) juce::jlimit (0, (int) notes.size() - 1, i)];
                                t.notes.push_back ({ getStepBeat (plan, bar, e * 2), 0.45, n, velocity (rng, e == 0 ? 94 : 80), {} });
                            }
                            break;
                        }
                        default:
                            chordAt (0, finalBar ? 4.0 : 3.8, section->type == 0 ? 72 : 86);
                            break;
                    }

                    if (pedal)
                        t.notes.push_back ({ getStepBeat (plan, bar, 0), 3.8, 36 + plan.root, velocity (rng, 80), {} });
                }

                stem.push_back (std::move (t));
            }
        }

        //==========================================================================
        void writeGuitar (std::vector<Track>& stem, juce::uint32 seed, const PartChoices& choices) const
        {
            if (! request.isFamilyOn (1))
                return;
            Random rng (seed);
            // Each take another voicing position on the neck (another inversion too) and
            // another rhythm, for the verses, the hooks and the other kinds of section each.
            static const int centres[] = { 55, 50, 61 };
            static const int strums[][5] = { { 0, 6, 8, 14, -1 }, { 0, 3, 6, 10, 12 }, { 2, 6, 10, 14, -1 } };
            static const int chopSteps[][4] = { { 2, 6, 10, 14 }, { 0, 3, 8, 11 }, { 2, 7, 10, 15 } };
            static const int pickOrders[][8] = { { 0, 2, 1, 3, 2, 4, 1, 3 }, { 0, 1, 2, 3, 4, 3, 2, 1 }, { 4, 2, 3, 1, 2, 0, 3, 1 } };
            const auto sound = request.sounds[1][0];
            Track t;
            t.patch = choosePatch (1, sound, request);
            t.patch.level *= request.stemLevels[3];

            const bool chops = hasWord (sound, "muted|palm|funk");
            const bool picked = hasWord (sound, "nylon|fingerstyle|flamenco|acoustic|12-string|baritone");
            const bool power = hasWord (sound, "distorted");
            std::vector<int> previous;
            int lastPosition = -1;
            const double strum = 0.012 * plan.bpm / 60.0;   // 12 ms between strings, in beats

            for (int bar = 0; bar < plan.totalBars; ++bar)
            {
                const auto* section = sectionOfBar (bar);
                if (section->type == 0 && bar - section->startBar < section->bars / 2)
                    continue;
                const auto place = placeOf (*section);
                const int variant = choices.inSection (0, place.type, { strums[0][4] < 0 ? 4 : 5, strums[1][4] < 0 ? 4 : 5, strums[2][4] < 0 ? 4 : 5 },
                                                       place.round);
                const int position = choices.get (1, 3, place.where());
                const int inversion = choices.get (2, 3, place.where());
                if (position != lastPosition)
                    previous.clear();   // another position on the neck leads its voices from there
                lastPosition = position;
                const auto& chord = plan.chords[(size_t) bar];
                auto notes = voice (chord, centres[position], previous, 5, inversion);
                if (power)
                {
                    const int r = 40 + (chord.root - 4 + 12) % 12 + (position == 2 ? 7 : 0);
                    notes = std::vector<int> { r, r + (chord.intervals.size() >= 3 ? chord.intervals[2] : 7), r + 12 };
                }
                if (notes.empty())
                    continue;
                const bool finalBar = bar == plan.totalBars - 1;

                if (finalBar || section->type == 4 || section->type == 3)
                {
                    for (size_t i = 0; i < notes.size(); ++i)
                        t.notes.push_back ({ getStepBeat (plan, bar, 0) + strum * (double) i, finalBar ? 3.9 : 3.7, notes[i], velocity (rng, 84), {} });
                    continue;
                }

                if (chops)
                {
                    for (int s : chopSteps[variant])
                        for (size_t i = 0; i < notes.size(); ++i)
                            t.notes.push_back ({ getStepBeat (plan, bar, s) + 0.3 * strum * (double) i, 0.2, notes[i], velocity (rng, 90), {} });
                }
                else if (picked)
                {
                    for (int e = 0; e < 8; ++e)
                    {
                        const int n = notes[(size_t) (pickOrders[variant][e] % (int) notes.size())];
                        t.notes.push_back ({ getStepBeat (plan, bar, e * 2), 0.9, n, velocity (rng, e % 4 == 0 ? 92 : 76), {} });
                    }
                }
                else
                {
                    // Strums: down on the beats, up on the off-beats.
                    for (int s : strums[variant])
                    {
                        if (s < 0)
                            continue;
                        const bool up = s % 4 != 0;
                        for (size_t i = 0; i < notes.size(); ++i)
                        {
                            const size_t k = up ? notes.size() - 1 - i : i;
                            t.notes.push_back ({ getStepBeat (plan, bar, s) + strum * (double) i, up ? 0.9 : 1.4, notes[k],
                                                 velocity (rng, up ? 72 : 90), {} });
                        }
                    }
                }
            }

            if (! t.notes.empty())
                stem.push_back (std::move (t));
        }

        //==========================================================================
        /** A note of the scale near a pitch, that is a chord tone when wanted. */
        int nearestScaleNote (int pitch, bool chordTone, const dvk::theory::ParsedChord& chord) const
        {
            for (int d = 0; d < 12; ++d)
                for (int candidate : { pitch - d, pitch + d })
                {
                    const int pc = ((candidate - plan.root) % 12 + 12) % 12;
                    const bool inScale = std::find (plan.scaleNotes.begin(), plan.scaleNotes.end(), pc) != plan.scaleNotes.end();
                    bool isChordTone = false;
                    for (auto i : chord.intervals)
                        isChordTone = isChordTone || ((chord.root + i) % 12 == ((candidate % 12) + 12) % 12);
                    if (inScale && (! chordTone || isChordTone))
                        return candidate;
                }
            return pitch;
        }

        /** Every note of Dorian also belongs to the major key a fourth up, and melodic minor
            shares its upper half with the major on its own tonic: there the minor third of
            the tonic chord is what tells the key, and the held parts double it an octave up. */
        void doubleTonicThird (const dvk::theory::ParsedChord& chord, std::vector<int>& notes) const
        {
            if ((plan.scale != 2 && plan.scale != 6) || chord.root != plan.root || chord.bass >= 0
                 || chord.intervals.size() < 2 || chord.intervals[1] != 3)
                return;
            const int third = (chord.root + chord.intervals[1]) % 12;
            for (auto n : notes)
                if (n % 12 == third)
                {
                    if (std::find (notes.begin(), notes.end(), n + 12) == notes.end())
                        notes.push_back (n + 12);
                    return;
                }
        }

        /** What a line's note on a strong beat lands on: a tone of the bar's chord, or, on the
            tonic chord of the modes that share their notes with a neighbouring key (Dorian,
            Mixolydian, melodic minor), on the chord's third, the note that names the mode. */
        dvk::theory::ParsedChord strongTones (const dvk::theory::ParsedChord& chord, int step) const
        {
            if (step != 0 || (plan.scale != 2 && plan.scale != 3 && plan.scale != 6) || chord.root != plan.root
                 || chord.bass >= 0 || chord.intervals.size() < 2)
                return chord;
            auto third = chord;
            third.intervals = { chord.intervals[1] };
            return third;
        }

        /** The tonic alone, as a "chord" of one note, for lines that come home to it. */
        dvk::theory::ParsedChord tonicNote() const
        {
            dvk::theory::ParsedChord c;
            c.valid = true;
            c.root = plan.root;
            c.intervals = { 0 };
            return c;
        }

        /** A two-bar motif: rhythm steps and contour, from the melody ideas and the seed. */
        struct Motif { std::vector<int> steps; std::vector<int> contour; std::vector<double> lengths; };

        Motif makeMotif (Random& rng, int rhythmIndex = -1) const
        {
            static const char* const rhythms[] = {
                "x.x...x.x...x...|x...x.x...x.....", "x..x..x...x.x...|x..x..x.x.......",
                "x...x...x.x.x...|x.......x...x...", "x.xx..x...x..x..|x.x...x.........",
            };
            const int chosen = rng.below (4);
            juce::String rhythm (rhythms[rhythmIndex >= 0 ? rhythmIndex % 4 : chosen]);
            rhythm = rhythm.removeCharacters ("|");
            if (request.hasMelodyIdea ("Sparse Notes"))
                for (int s = 0; s < rhythm.length(); ++s)
                    if (s % 4 != 0 && rhythm[s] == 'x')
                        rhythm = rhythm.replaceSection (s, 1, ".");

            Motif m;
            int level = 4 + rng.below (3);
            const bool descending = request.hasMelodyIdea ("Descending Melody");
            for (int s = 0; s < 32; ++s)
            {
                if (rhythm[s] != 'x')
                    continue;
                m.steps.push_back (s);
                m.contour.push_back (level);
                level += descending ? -(1 + rng.below (2)) + (rng.chance (0.2f) ? 2 : 0) : rng.below (5) - 2;
                // A falling line that reaches the bottom starts again from high up, rather
                // than staying on its lowest note.
                if (descending && level < 0)
                    level += 8;
                level = juce::jlimit (0, 9, level);
            }
            for (size_t i = 0; i < m.steps.size(); ++i)
            {
                const int next = i + 1 < m.steps.size() ? m.steps[i + 1] : 32;
                m.lengths.push_back (std::min (4, next - m.steps[i]) * 0.25 * 0.9);
            }
            return m;
        }

        void writeMelodic (std::vector<Track>& stem, juce::uint32 seed, const PartChoices& choices) const
        {
            Random rng (seed);
            const bool vocals = request.lyrics.trim().isNotEmpty();
            // Each take moves the parts to another register; held chords move by an octave,
            // so that every chord tone of theirs is a new note, and change their rhythm and
            // voicing. The verses, the hooks and the other kinds of section choose each on
            // their own.
            static const int shifts[] = { 0, -7, 5 };
            static const int heldShifts[] = { 0, -12, 12 };
            auto registerOf = [&] (int type) { return choices.get (0, 3, type); };

            // Sustained families: chords over each bar.
            for (int family : { 3, 4, 5 })
            {
                if (! request.isFamilyOn (family))
                    continue;
                Track t;
                const auto sound = request.sounds[(size_t) family][0];
                t.patch = choosePatch (family, sound, request);
                t.patch.level *= request.stemLevels[4];
                const bool shortNotes = family == 3 && hasWord (sound, "pizzicato|staccato|spiccato|harp");
                std::vector<int> previous;
                int lastRegister = -1;
                for (int bar = 0; bar < plan.totalBars; ++bar)
                {
                    const auto* section = sectionOfBar (bar);
                    if (section->type == 1 && bar - section->startBar < section->bars / 2)
                        continue;   // held chords enter halfway through a verse: the hook has them all along
                    const auto place = placeOf (*section);
                    const int variant = choices.inSection (1, place.type, { 1, 2, 2 }, place.round);   // whole bars, or two halves
                    const int heldRegister = registerOf (place.where());
                    if (heldRegister != lastRegister)
                        previous.clear();   // a section in another register leads its voices from there
                    lastRegister = heldRegister;
                    auto notes = voice (plan.chords[(size_t) bar], (family == 5 ? 62 : 67) + heldShifts[heldRegister], previous, 4,
                                        choices.get (2, 3, place.where()));
                    doubleTonicThird (plan.chords[(size_t) bar], notes);
                    const bool finalBar = bar == plan.totalBars - 1;
                    if (shortNotes)
                    {
                        for (int s : { 0, 4, 8, 12 })
                            for (auto n : notes)
                                t.notes.push_back ({ getStepBeat (plan, bar, s + (variant == 1 && s > 0 ? 2 : 0)), 0.4, n, velocity (rng, 80), "ah" });
                    }
                    else if (variant > 0 && ! finalBar)
                    {
                        // Two halves, the second on the third beat or swelling in a little later.
                        const int second = variant == 1 ? 8 : 10;
                        for (auto n : notes)
                        {
                            t.notes.push_back ({ getStepBeat (plan, bar, 0), second * 0.25 - 0.1, n, velocity (rng, section->type == 2 ? 92 : 76), family == 5 ? "ooh" : juce::String() });
                            t.notes.push_back ({ getStepBeat (plan, bar, second), 3.9 - second * 0.25, n, velocity (rng, section->type == 2 ? 84 : 70), family == 5 ? "ah" : juce::String() });
                        }
                    }
                    else
                        for (auto n : notes)
                            t.notes.push_back ({ getStepBeat (plan, bar, 0), finalBar ? 4.0 : 3.9, n, velocity (rng, section->type == 2 ? 92 : 76),
                                                 family == 5 ? "ooh" : juce::String() });
                }
                stem.push_back (std::move (t));
            }

            // Lead families: a motif built from the melody ideas.
            for (int family : { 6, 7, 8, 9 })
            {
                if (! request.isFamilyOn (family))
                    continue;

                Track t;
                t.patch = choosePatch (family, request.sounds[(size_t) family][0], request);
                t.patch.level *= request.stemLevels[4];
                auto centreIn = [&] (int type) { return (family == 8 ? 67 : (family == 7 ? 79 : 74)) + shifts[registerOf (juce::jlimit (0, 4, type))]; };
                const int rhythm = choices.get (3, 4);
                const Motif motif = makeMotif (rng, rhythm);   // each take another rhythm
                const Motif answer = request.hasMelodyIdea ("Call & Response") || request.hasMelodyIdea ("Question & Answer")
                    ? makeMotif (rng, rhythm + 2)
                    : motif;
                const bool repeat = request.hasMelodyIdea ("Repeating Motif") || ! request.hasMelodyIdea ("Rhythmic Variation");
                const bool octaves = request.hasMelodyIdea ("Octave Layering");
                const bool grace = request.hasMelodyIdea ("Grace Notes");
                const bool tension = request.hasMelodyIdea ("Tension Notes");
                const bool resolve = request.hasMelodyIdea ("Resolution Notes") || request.hasMelodyIdea ("Question & Answer");
                const bool arpeggio = request.hasMelodyIdea ("Arpeggio");

                for (auto& section : plan.sections)
                {
                    // The lead carries the hooks; without a singer it also answers in the verses'
                    // second halves.
                    const bool play = section.type == 2 || (section.type == 1 && ! vocals) || (section.type == 0 && family != 8);
                    if (! play)
                        continue;
                    const int variant = registerOf (juce::jlimit (0, 4, section.type));
                    const int centre = centreIn (section.type);

                    for (int b = 0; b + 1 < section.bars || (b < section.bars && section.bars == 1); b += 2)
                    {
                        if (section.type == 1 && b + 2 <= section.bars / 2)
                            continue;
                        const int bar = section.startBar + b;
                        const bool isAnswer = (b / 2) % 2 == 1;
                        Random variation (mixSeeds (seed, (juce::uint32) bar));
                        const Motif& m = isAnswer ? answer : (repeat ? motif : makeMotif (variation));

                        if (arpeggio && section.type == 2 && isAnswer)
                        {
                            std::vector<int> previous;
                            for (int half = 0; half < 2 && bar + half < plan.totalBars; ++half)
                            {
                                const auto notes = voice (plan.chords[(size_t) (bar + half)], centre, previous, 4, variant);
                                if (notes.empty())
                                    continue;
                                for (int s = 0; s < 16; s += 2)
                                    t.notes.push_back ({ getStepBeat (plan, bar + half, s), 0.4, notes[(size_t) ((s / 2) % (int) notes.size())],
                                                         velocity (rng, 84), {} });
                            }
                            continue;
                        }

                        for (size_t i = 0; i < m.steps.size(); ++i)
                        {
                            const int barOffset = m.steps[i] / 16;
                            const int step = m.steps[i] % 16;
                            const int noteBar = bar + barOffset;
                            if (noteBar >= plan.totalBars || noteBar >= section.startBar + section.bars)
                                continue;
                            const auto& chord = plan.chords[(size_t) noteBar];
                            const bool strong = step % 8 == 0;
                            int target = centre - 6 + m.contour[i] * 2;
                            int pitch = nearestScaleNote (target, strong && ! (tension && rng.chance (0.3f)), strongTones (chord, step));
                            const bool last = i + 1 == m.steps.size();
                            if (last && (resolve || isAnswer))   // answers come home
                                pitch = nearestScaleNote (centre - 5 + (isAnswer ? 0 : 7), true, isAnswer ? tonicNote() : plan.chords.front());
                            const double at = getStepBeat (plan, noteBar, step);
                            if (grace && strong && at >= 0.125 && rng.chance (0.4f))
                                t.notes.push_back ({ at - 0.125, 0.1, nearestScaleNote (pitch - 1, false, chord), velocity (rng, 64), {} });
                            t.notes.push_back ({ at, m.lengths[i], pitch, velocity (rng, strong ? 100 : 86), {} });
                            if (octaves && section.type == 2)
                                t.notes.push_back ({ at, m.lengths[i], pitch + 12, velocity (rng, 70), {} });
                        }
                    }
                }

                if (request.hasMelodyIdea ("Counter Melody"))
                {
                    // A slow line a sixth below: one chord tone per half bar in the hooks.
                    for (auto& section : plan.sections)
                        if (section.type == 2)
                            for (int b = 0; b < section.bars; ++b)
                                for (int half = 0; half < 2; ++half)
                                {
                                    const int bar = section.startBar + b;
                                    const int pitch = nearestScaleNote (centreIn (2) - 9 + (half == 0 ? 0 : -2), true, plan.chords[(size_t) bar]);
                                    t.notes.push_back ({ getStepBeat (plan, bar, half * 8), 1.8, pitch, velocity (rng, 70), {} });
                                }
                }

                if (! t.notes.empty())
                    stem.push_back (std::move (t));
            }
        }

        //==========================================================================
        static juce::StringArray splitSyllables (const juce::String& lyrics)
        {
            juce::StringArray words, syllables;
            words.addTokens (lyrics.toLowerCase(), " \t\r\n,.;:!?\"()[]", {});
            words.removeEmptyStrings();
            const juce::String vowels ("aeiouy");
            for (auto& word : words)
            {
                // Break after each vowel group followed by a consonant and a vowel: "shin-ing".
                juce::String current;
                for (int i = 0; i < word.length(); ++i)
                {
                    current += word[i];
                    const bool vowel = vowels.containsChar (word[i]);
                    const bool nextConsonant = i + 1 < word.length() && ! vowels.containsChar (word[i + 1]);
                    const bool thenVowel = i + 2 < word.length() && vowels.containsChar (word[i + 2]);
                    if (vowel && nextConsonant && thenVowel && current.length() >= 2)
                    {
                        syllables.add (current);
                        current.clear();
                    }
                }
                if (current.isNotEmpty())
                    syllables.add (current);
                if (syllables.size() > 4096)
                    break;
            }
            return syllables;
        }

        void writeVocals (std::vector<Track>& stem, juce::uint32 seed, int take) const
        {
            auto syllables = splitSyllables (request.lyrics);
            if (syllables.isEmpty())
                return;

            Random rng (seed);
            Track t;
            t.patch.kind = Patch::Kind::voice;
            t.patch.voiceRegister = request.voiceGender == "male" ? 1 : 0;
            t.patch.attack = 0.015f; t.patch.decay = 0.3f; t.patch.sustain = 0.8f; t.patch.release = 0.06f;   // each syllable sung anew
            t.patch.vibrato = 0.25f; t.patch.noise = 0.03f;
            t.patch.level = 0.3f * request.stemLevels[5];
            // Each take sings its phrases a little higher or lower.
            static const int shifts[] = { 0, 3, -2 };
            const int centre = (t.patch.voiceRegister == 1 ? 57 : 67) + shifts[take % 3];

            int next = 0;
            const Motif phrase = makeMotif (rng, take);   // each take another rhythm,
            const int late = (take % 2) * 2;               // every other one an eighth later
            // Verses and hooks are sung; a song that has neither sings its lyrics in every section.
            const bool hasSongSections = std::any_of (plan.sections.begin(), plan.sections.end(),
                                                      [] (const Section& s) { return s.type == 1 || s.type == 2; });
            for (auto& section : plan.sections)
            {
                if (hasSongSections && section.type != 1 && section.type != 2)
                    continue;
                // Two bars sung, then the next two: a phrase of the motif's rhythm, the verse lower than the hook.
                for (int b = 0; b + 1 < section.bars; b += 2)
                {
                    const int bar = section.startBar + b;
                    for (size_t i = 0; i < phrase.steps.size(); ++i)
                    {
                        const int noteBar = bar + (phrase.steps[i] + late) / 16;
                        const int step = (phrase.steps[i] + late) % 16;
                        const auto& chord = plan.chords[(size_t) noteBar];
                        const int target = centre - (section.type == 1 ? 5 : 0) + (phrase.contour[i] - 4);
                        int pitch = nearestScaleNote (target, step % 8 == 0, strongTones (chord, step));
                        if (i + 1 == phrase.steps.size() && (b / 2) % 2 == 1)
                        {
                            // The answer comes home, sung anew (not tied to the note before).
                            const int home = nearestScaleNote (target, true, tonicNote());
                            if (t.notes.empty() || t.notes.back().pitch != home)
                                pitch = home;
                        }
                        // The hook is sung out, the verse held back.
                        t.notes.push_back ({ getStepBeat (plan, noteBar, step), std::max (0.2, phrase.lengths[i]), pitch,
                                             velocity (rng, section.type == 2 ? 112 : 96), syllables[next % syllables.size()] });
                        ++next;
                    }
                }
            }

            if (! t.notes.empty())
                stem.push_back (std::move (t));
        }
    };
}


Score writeScore (const SongRequest& request, juce::uint32 seed, const StemSeeds& stemSeeds, const SoundBank& sounds)
{
    Score score;
    score.plan = makePlan (request, seed);
    PartWriter writer { request, score.plan };

    // A part's take: its stem seed (one more for each regeneration) from a start the song's
    // seed picks, so that songs of other seeds play their parts in other ways too.
    auto take = [&] (int stem)
    {
        Random start (mixSeeds (seed, (juce::uint32) stem * 7919u + 1u));
        return (int) ((stemSeeds[(size_t) stem] + (juce::uint32) start.below (64)) & 0x7fffffff);
    };
    auto partSeed = [&] (int stem) { return mixSeeds (seed, stemSeeds[(size_t) stem] + 100u * (juce::uint32) (stem + 1)); };
    auto choices = [&] (int stem) { return PartChoices { seed, stem, take (stem) }; };

    if (request.stemLevels[0] > 0.0f)
        writer.writeDrums (score.stems[0], partSeed (0), choices (0), sounds.drums);
    if (request.stemLevels[1] > 0.0f)
        writer.writeBass (score.stems[1], partSeed (1), choices (1), sounds.tuned808, sounds.base808);
    if (request.stemLevels[2] > 0.0f)
        writer.writeKeys (score.stems[2], partSeed (2), choices (2));
    if (request.stemLevels[3] > 0.0f)
        writer.writeGuitar (score.stems[3], partSeed (3), choices (3));
    if (request.stemLevels[4] > 0.0f)
        writer.writeMelodic (score.stems[4], partSeed (4), choices (4));
    if (request.stemLevels[5] > 0.0f)
        writer.writeVocals (score.stems[5], partSeed (5), take (5));

    // Sections by energy: the hooks carry the song, verses sit lower, intros, bridges and
    // outros lower still.
    static const float sectionLevels[] = { 0.74f, 0.8f, 1.0f, 0.8f, 0.76f };
    for (auto& stem : score.stems)
        for (auto& track : stem)
            for (auto& note : track.notes)
                if (const auto* section = writer.sectionOfBar ((int) (note.beat / 4.0)))
                    note.velocity = juce::jlimit (1, 127, (int) std::lround (note.velocity * sectionLevels[section->type]));

    int families = 0;
    for (int f = 0; f < numFamilies; ++f)
        families += request.isFamilyOn (f) ? 1 : 0;
    int notes = 0;
    for (auto& stem : score.stems)
        for (auto& t : stem)
            notes += (int) t.notes.size();
    const double seconds = juce::jmax (1.0, score.plan.totalBars * 240.0 / score.plan.bpm);
    score.energy = juce::jlimit (30, 96, (int) (30 + 3 * families + (score.plan.bpm - 60) / 3 + notes / seconds));
    return score;
}
}
