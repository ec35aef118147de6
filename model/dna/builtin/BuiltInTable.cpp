// The built-in Chord DNA table: 106 supplied progressions with their lessons, then 100 reference
// records that wait for reviewed transcriptions. Everything here is constant data; the builders in
// BuiltInStudies.cpp turn each row into a study.

#include "model/dna/builtin/BuiltInStudies.h"

namespace dvk::dna::builtin
{
    namespace
    {
        /** A view of one of the constant tables below. */
        template <typename Row>
        struct Rows
        {
            // Points at the first element of a table that the view does not own. getLabels,
            // getSuppliedRows and getReferenceRows each hand over a function-local static array,
            // so the pointer stays good after the getter has returned, and a view can be copied or
            // dropped without touching the rows.
            const Row* first;
            // Taken from std::size of the same array, so adding or removing a row needs no number
            // to be edited. makeBuiltInStudies adds the counts of the two study tables to size its
            // vector.
            size_t count;

            // begin and end let the range-based for loops walk a table directly. Such a loop keeps
            // the temporary view alive until it finishes, so writing the getter call inside the
            // loop header is enough.
            const Row* begin() const { return first; }
            // One past the last row, as a half-open range needs. With a count of 0 it equals begin
            // and the loop body does not run.
            const Row* end() const   { return first + count; }
            // There is no bounds check, so the caller must keep i below count. The result refers
            // into the static table and not into the view, which is why it may be kept after the
            // view itself is gone.
            const Row& operator[] (size_t i) const { return first[i]; }
        };

        //==============================================================================
        struct Label
        {
            // Reaches a supplied study in three places: as its category, as its artist, and as the
            // opening words of its subtitle. All three come from this one literal, so a rename
            // here changes them together. Lessons also mention labels in their running text
            // ("Compare ... under ..."), and those mentions have to be edited by hand. The name is
            // converted to juce::String both with and without the UTF-8 helper, so it has to stay
            // plain ASCII.
            const char* name;       // the style label, also the artist of its studies
            // The lower-case form of the name, spelled out here and not derived from it, so a
            // changed name needs this changed as well.
            const char* styleKey;   // its first tag
            // The ids of supplied rows begin with this and an underscore, as in km_dorian_walk for
            // label 1. No code joins the two: each row spells its id in full, so a new row has to
            // repeat the prefix that belongs to its label number.
            const char* prefix;     // its id prefix
        };

        // The one table of style labels. Supplied rows refer to it by number, while
        // getArtistLabels, getStyleKeys and getIdPrefixes each walk it from the top and copy out
        // one column.
        Rows<Label> getLabels()
        {
            // Position is part of the data: a row's label number is the place in this list counted
            // from 1, as the remarks at the line ends show. Inserting or moving an entry would
            // give the supplied rows that use later numbers another artist, category and style
            // tag, while their ids kept the old prefix. A new label can go at the end without
            // disturbing any row.
            static const Label labels[] =
            {
                { "Kilo Marsh Type",      "kilo marsh type",      "km" },   //  1
                { "Velma Oaks Type",      "velma oaks type",      "vo" },   //  2
                { "Juno Starling Type",   "juno starling type",   "js" },   //  3
                { "Rook Alvarez Type",    "rook alvarez type",    "ra" },   //  4
                { "Deacon Wells Type",    "deacon wells type",    "dw" },   //  5
                { "Amaya Vell Type",      "amaya vell type",      "av" },   //  6
                { "Tobin Creed Type",     "tobin creed type",     "tc" },   //  7
                { "Lark Devereaux Type",  "lark devereaux type",  "ld" },   //  8
                { "Soren Blaise Type",    "soren blaise type",    "sb" },   //  9
                { "Nyx Corvin Type",      "nyx corvin type",      "nc" },   // 10
                { "Mira Solano Type",     "mira solano type",     "ms" },   // 11
                { "Cass Ambrose Type",    "cass ambrose type",    "ca" },   // 12
            };
            // Only a pointer and a count leave the function; the static storage above is what
            // keeps the pointer valid. std::size works because labels is still an array in this
            // scope and has not yet decayed to a pointer.
            return { labels, std::size (labels) };
        }

        //==============================================================================
        /** What the row's sourceReference says beyond the standard paragraph. */
        enum Provenance
        {
            // Being the first enumerator it is 0, so a row that left out its last member would get
            // this value too, since aggregate initialisation fills missing members with zero.
            standard,               // the supplied-progression paragraph alone
            // Used by km_dorian_walk alone. The standard paragraph calls the tempo a suggested
            // one, which does not fit a row whose tempo was supplied, so this value replaces the
            // source text instead of adding to it.
            keyRecordedDorian,      // a paragraph of its own: supplied as Db major, recorded in D minor
            // Concerns how complete the chords are, as in ra_static_dark and vo_light_tonic. The
            // values below concern other matters, such as order, detection or key.
            simplified,             // caveats appended after one space
            // For detected chords that came without a reliable order, as in tc_sparse_three,
            // js_plain_scale and ms_night_aeolian. It differs from orderNotConfirmed, whose text
            // does not mention detection and affirms the chords themselves.
            orderUnverified,
            // Here the chords themselves are in question and not just their sequence.
            // ra_slow_minor and av_dorian_pair carry it.
            approximate,
            // Carried by nc_sharp_three. It applies to the progression as a whole, without saying
            // whether chords, order or key are in doubt.
            notConfident,
            // Carried by ld_four_chord_song: the four chords stand, their sequence is open.
            orderNotConfirmed,
            // Carried by av_dorian_nine, where different transcriptions give different chords.
            variesByTranscription,
            // Carried by dw_church_vamp. It tells of material left out of the row, not of doubt
            // about what is in it.
            furtherVariations,
            // Carried by ld_walk_down, whose sequence as a whole was detected and not confirmed.
            detectedSequence,
            // Carried by js_four_to_one. Unlike keyRecordedDorian, it keeps the standard paragraph
            // and adds the explanation of the key after it.
            keyRecordedAbMajor
        };

        // Maps a provenance to the text that buildSupplied appends to the standard paragraph, or
        // to null when there is nothing to append. The pointers lead to string literals, so they
        // stay valid for the whole run and nobody frees them. Each text begins with a capital and
        // without a leading space, because the caller supplies the space in between. The texts are
        // appended as const char*, without the UTF-8 helper, so they have to be ASCII.
        const char* getCaveat (Provenance provenance)
        {
            // There is no default case and each enumerator has a case of its own, so a compiler
            // that warns about unhandled enum values points here when Provenance grows. Without a
            // case, a new value would reach the null return and its caveat would be missing from
            // the study without any error.
            switch (provenance)
            {
                // Shared by rows under several labels, from ra_static_dark to ca_rustic_drone, so
                // the wording has to stay general: a change here alters the source text of each of
                // them.
                case simplified:
                    return "The producer supplied this as a simplified arrangement, and it is kept on that basis: "
                           "a playable reduction, not a full account of a recording.";
                // The stress on ORDER separates what was given from what was arranged. For
                // tc_sparse_three the chords Gm, Eb and F were detected, while playing them in
                // that sequence, with Gm held for four bars, is the arrangement.
                case orderUnverified:
                    return "The producer supplied these as detected chords with the ORDER unverified. The sequence "
                           "here is one arrangement of them, not the record's.";
                // Leaves the harmony itself open, where the order caveats leave only the sequence
                // open. In av_dorian_pair this matters to the lessons, since their point rests on
                // one note, the C sharp inside A13.
                case approximate:
                    return "The producer supplied these as approximate detected chords, and they are kept on that "
                           "basis: one reading of the harmony, not a settled account of a recording.";
                // The study's status remains Study::original like that of the other supplied rows,
                // so this sentence, and not the status, is where the doubt is recorded.
                case notConfident:
                    return "The producer marked this one as not confidently verified, and it is kept on that basis: "
                           "a usable progression, not a claim about a recording.";
                // In ld_four_chord_song the order decides the analysis: G, D, Em, C reads as I, V,
                // vi, IV in G major, while the same chords begun on Em, as Em, C, G, D, read as
                // vi, IV, I, V.
                case orderNotConfirmed:
                    return "The producer noted that the ORDER of these chords is not confirmed, only that they are "
                           "the chords. Treat the sequence as one arrangement of them rather than as the record's.";
                // The row's Am9, D9, Am9, Bm7 is thus one version among several. The key and
                // lessons describe this version only.
                case variesByTranscription:
                    return "The producer noted that this one varies by transcription, and it is kept on that basis: "
                           "one reading of the chords, not a settled account of a recording.";
                // The text speaks of a two-chord figure although dw_church_vamp lists four
                // entries, Eb, Ab/Eb, Eb7, Ab/Eb. Eb7 counts as the tonic again with a seventh
                // added, which leaves the one and the four.
                case furtherVariations:
                    return "The producer noted further variations on this loop that are not included here; this is "
                           "the core two-chord figure only.";
                // Milder than the text for orderUnverified: it calls the sequence detected, but
                // does not say that the order was arranged for this table.
                case detectedSequence:
                    return "The producer supplied this as a detected sequence rather than a confirmed one, and it is "
                           "kept on that basis.";
                // Tied to the content of js_four_to_one: it names that row's Eb chord, its four
                // chords and their numerals. Db, Ab, Fm, Eb are IV, I, vi, V in Ab major, which is
                // also what the row's key field says. On a row with other chords this analysis
                // would be false, so another corrected key needs a text of its own.
                case keyRecordedAbMajor:
                    return "The key was supplied as Db major. The Eb chord in it is a plain major triad containing a "
                           "G natural, and Db major has Gb; all four chords sit inside Ab major, where they read as "
                           "IV-I-vi-V, so the key is recorded as Ab major. The chords themselves are unchanged.";
                // These two share the null result for different reasons: standard has nothing to
                // add, and keyRecordedDorian has a full paragraph of its own. buildSupplied tests
                // for the latter before it calls this function, so from there only standard
                // arrives here.
                case standard:
                case keyRecordedDorian:
                    break;
            }
            // Also the answer for an integer outside the enumeration. A caller has to test for
            // null before using the result as text.
            return nullptr;
        }

        // Stands in place of the standard paragraph, so it repeats that the progression was
        // supplied and then gives its own facts on tempo and key. It lists the chords of
        // km_dorian_walk, so row and text must change together. The reading can be checked by
        // notes: Dm has D F A, Em has E G B, F has F A C and Am has A C E, which together make D E
        // F G A B C, with B natural where D minor has Bb. The row's key field still says "D
        // minor"; the mode is told here, in the lessons and in the concept tag.
        const char* const dorianKeyParagraph =
            "Chord progression supplied by the producer. ZOLVA did not transcribe or measure it, and the tempo is "
            "the one supplied, not a measurement. The key was supplied as Db major; the chords as given (Dm, Em, "
            "F, Em, Am, Dm) contain D, E, A and B naturals and none of Db major's flats, so they are recorded in "
            "D minor - D Dorian - which is what they are. The chords themselves are unchanged.";

        //==============================================================================
        struct Chord
        {
            // A plain ASCII chord name; a slash puts a bass note under the chord, as in "C7/E".
            // buildSupplied copies it into ChordStep::symbol, and validateStudy reports a chord
            // that theory::parseChord does not find valid, so the spelling here is bound to what
            // that parser reads.
            const char* symbol;     // nullptr ends the row's chords
            // In quarter-note beats, four to a bar, so 8 is two bars and 12 is three. In the
            // unused tail of a row it is 0.0, which is not read, because the null symbol stops the
            // loop first.
            double beats;
        };

        // P and V are short names that keep a row's tempo, key and shape on one line. They are int
        // and not the enum type because the builders take the shape as int. P goes with rows that
        // move through three or more harmonies, such as vo_minor_five_home with Em, F#m and Bm.
        constexpr int P = Study::progression;
        // Goes with rows that alternate between two harmonies, such as nc_icy_pair, which plays
        // Bbm7 and Gbmaj7 twice. A changed extension does not count as a new harmony: av_open_vamp
        // has Dmaj7 first and a plain D on the repeat, and is still a vamp.
        constexpr int V = Study::vamp;

        /** One supplied progression. Every row spans 32 beats of 4/4; every chord starts on a bar line. */
        struct SuppliedRow
        {
            // Counted from 1, so a 0 or a number above 12 would index outside the label table.
            // Rows are not sorted by it: labels 1, 2 and 5 each turn up in two separate stretches,
            // and label 3 comes after label 9. Code that wants the rows of one label has to test
            // each row and cannot rely on a single run.
            int label;                  // 1..12
            // Copied into the study as it stands. Ids differ even where titles do not:
            // vo_altered_five and sb_altered_five have the same title stem, so their titles come
            // out equal and only the id and the label fields tell the two apart.
            const char* id;
            // Written without the ending, or the finished title would carry "Type" twice. The
            // label names are different in this respect and already contain it.
            const char* titleStem;      // the title is this followed by " Type"
            // Ends up in the middle of the subtitle, between the label name with " - " and the
            // supplied-progression ending. For that reason it has no full stop and starts in lower
            // case, unless it opens with a numeral, as "IV, I, vi, V" does.
            const char* idea;           // the subtitle's phrase after the label
            // Independent of the label: vo_slow_aeolian is "R&B" and vo_floating_four is "Soul"
            // under the same label. To collect the studies of a label, compare the category or the
            // style tag and not the genre.
            const char* genre;
            // A single word in the present rows. Neither the table nor the builders check it
            // against a list, and a word may occur more than once, as "Grim" does in ra_slow_minor
            // and ra_aeolian_climb.
            const char* mood;
            // "Simple", "Intermediate" or "Advanced" in the rows below. It is plain text, so a
            // misspelling would compile and act as a fourth level.
            const char* complexity;
            // Must lie in 40 to 220 to pass validateStudy, and above 0 for isPlayable. The rows
            // run from 54 in ca_long_four to 170 in ra_minimal_pulse. Since a row holds 32 beats,
            // one pass lasts about 36 seconds at 54 (32 * 60 / 54) and about 11 seconds at 170.
            int bpm;
            // Tonic and mode as text, such as "F# minor"; validateStudy reports it when
            // theory::parseKey cannot read it. Modal rows still say major or minor: km_dorian_walk
            // has "D minor" and ms_lydian_float "C major", with the mode explained in their
            // lessons.
            const char* key;
            // P or V in the present rows. makeOriginalStudy casts it back to Study::HarmonicShape.
            // No check compares it with the chords, so a row whose chords change may need another
            // shape too.
            int shape;
            // Eight slots allow one chord per bar over 8 bars; a ninth entry in a row would not
            // compile. Slots that a row leaves out are zero-filled by aggregate initialisation,
            // which produces the null symbol that ends the list. sb_two_dominants fills all eight
            // and has no such end mark, so a reader must also stop at the end of the array. The
            // lengths of a row have to add up to 32, as 12 + 12 + 8 do in av_inverted_dominant;
            // with another sum validateStudy reports the beats covered.
            Chord chords[8];
            // Unused slots are null through the same zero-filling as the chords. The texts name
            // the chords, bars and shared notes of their own row and point to other rows by title
            // stem, so after changing a chord, a title or a label the lessons of that row, and of
            // the rows that mention it, need to be read again.
            const char* lessons[4];     // nullptr after the last paragraph
            // A short lower-case term for the device the row demonstrates. It groups rows across
            // labels: "borrowed", for instance, appears on dw_minor_four, ld_flat_three_lift and
            // ca_hazy_six, which stand under three different labels.
            const char* concept;        // the fourth tag
            // Chooses the source text and nothing else. Status, reviewer, tags and chords come out
            // the same whichever value is given. It is applied after the study has been built.
            Provenance provenance;
        };

        //==============================================================================
        // The supplied progressions, in catalogue order.
        Rows<SuppliedRow> getSuppliedRows()
        {
            // Row order is the order in which the studies leave makeBuiltInStudies, so moving a
            // row moves its study. Initialisers are positional: label number, id, title stem and
            // idea, then genre, mood, complexity, BPM, key and shape, then chords, lessons,
            // concept and provenance. Chord starts are not written down but follow from the
            // lengths: km_dorian_walk has 8, 4, 4, 4, 4, 8, so its chords start at 0, 8, 12, 16,
            // 20 and 24 and the last one ends at 32.
            static const SuppliedRow rows[] =
            {
                //==========================================================================
                // Label 1
                { 1, "km_flat_seven_rise", "Flat Seven Rise", "the flat seven rises to the tonic",
                  "Hip-Hop", "Reflective", "Simple", 86, "A minor", P,
                  { { "Fmaj7", 8 }, { "Gadd9", 8 }, { "Am7", 8 }, { "Cmaj7", 8 } },
                  { "Four chords, two bars each. All four come from one scale - there is not an accidental anywhere in these eight bars.",
                    "Read in A minor these are VI, VII, i and III. The G rises a whole step INTO the Am7 rather than falling to a C, which is the flat-seven cadence: no leading tone, so it arrives without pulling.",
                    "The same four chords also read as IV-V-vi-I in C major, because C major and A minor share every note. What settles it is where the G goes. Resolving up to A makes A home; if the loop ran F-G-C instead, C would be.",
                    "Gadd9 is a major triad with the ninth added and NO seventh. That is what keeps it from becoming a G7 and turning this into a functional dominant - which nothing in this section has." },
                  "modal", standard },

                { 1, "km_dorian_walk", "Dorian Walk", "six chords, one scale, no leading tone",
                  "Hip-Hop", "Restless", "Intermediate", 143, "D minor", P,
                  { { "Dm", 8 }, { "Em", 4 }, { "F", 4 }, { "Em", 4 }, { "Am", 4 }, { "Dm", 8 } },
                  { "Six chords in eight bars: Dm takes two bars at each end, and the four chords between take one bar each. Every note belongs to one scale, D Dorian, and none of them is a leading tone.",
                    "In D minor the chords read i, ii, III, ii, v and i. The Em is the Dorian mark: its B natural is the raised sixth, where plain D minor would have Bb, and it is the only note from outside the minor scale.",
                    "The Am is a MINOR v, so there is no C sharp to pull the last bars home. The bass climbs D, E, F, falls back to E, then moves to A and on to D, a fifth-to-root close with no leading tone inside it." },
                  "dorian", keyRecordedDorian },

                { 1, "km_minor_five", "Minor Five", "a minor five closes the loop",
                  "Hip-Hop", "Brooding", "Simple", 90, "E minor", P,
                  { { "Em7", 8 }, { "Cmaj7", 8 }, { "Am7", 8 }, { "Bm7", 8 } },
                  { "Four chords, two bars each, and every one a seventh chord from E natural minor. In E minor they read i7, VImaj7, iv7 and v7.",
                    "The last chord is Bm7, a MINOR five: its D natural is the flat seventh of the key, not the D sharp a leading tone would need. So the turn back to Em7 is a change of colour rather than a resolution.",
                    "Voiced close, most notes are held from chord to chord: Em7 and Cmaj7 share E, G and B, and Cmaj7 and Am7 share C, E and G. Compare Flat Seven Rise under this label, where the flat seven rises into the tonic; here the loop comes home from the minor five." },
                  "aeolian", standard },

                { 1, "km_six_and_seven", "Six And Seven", "the flat six opens and the flat seven returns",
                  "Hip-Hop", "Nocturnal", "Intermediate", 78, "C minor", P,
                  { { "Cm9", 8 }, { "Abmaj7", 8 }, { "Ebmaj7", 8 }, { "Bb", 8 } },
                  { "Four chords of two bars each, all from C natural minor: i9, VImaj7, IIImaj7 and VII. The tonic opens with its ninth, D, on top, which softens the minor third beneath it.",
                    "Abmaj7 and Ebmaj7 share Eb and G, so the change between them moves only two voices, each up a whole step. They are the two major sevenths of the key, and together they keep the middle of the loop warm.",
                    "The Bb in the last two bars is a plain triad. With its seventh, Ab, added it would lean toward Eb; left bare, it rises a whole step straight back to Cm9, the flat-seven return again." },
                  "aeolian", standard },

                { 1, "km_never_home", "Never Home", "the tonic never sounds",
                  "Hip-Hop", "Adrift", "Intermediate", 84, "G minor", P,
                  { { "Ebmaj7", 8 }, { "F", 8 }, { "Dm7", 8 }, { "Cm7", 8 } },
                  { "Four chords, two bars each, and not one of them is G minor. In G minor they read VImaj7, VII, v7 and iv7; the key is implied by the scale and by where the loop leans, never stated.",
                    "Ebmaj7 holds both G and Bb, so the first chord almost names the tonic before the loop moves away from it. Dm7 is a minor v with F natural, so nothing here pulls to G with a leading tone.",
                    "The bass rises Eb to F, then falls through D to C, and the loop restarts on Eb with no G minor chord anywhere in it. Put a G minor chord after bar 8 and the loop closes; leave it out and it keeps circling." },
                  "absent tonic", standard },

                { 1, "km_suspended_seven", "Suspended Seven", "a suspended seven leans back home",
                  "Hip-Hop", "Hazy", "Simple", 72, "F minor", P,
                  { { "Fm9", 16 }, { "Dbmaj7", 8 }, { "Ebsus2", 8 } },
                  { "Three chords: Fm9 holds four bars, then Dbmaj7 and Ebsus2 take two bars each. In F minor that is i9, VImaj7 and VIIsus2.",
                    "Ebsus2 replaces the third of Eb, G, with F, the tonic note. So the chord before the loop restarts already contains the home note, and the return to Fm9 feels prepared rather than resolved.",
                    "Without a third the VIIsus2 is neither bright nor dark, which keeps the second half of the loop open after the long tonic. A plain Eb triad would brighten it; the suspension keeps the haze." },
                  "suspension", standard },

                //==========================================================================
                // Label 2
                { 2, "vo_altered_five", "Altered Five", "a half-diminished two and an altered five",
                  "R&B", "Tender", "Advanced", 80, "Bb minor", P,
                  { { "Bbm7", 8 }, { "Gbmaj7", 8 }, { "Ebm/C", 4 }, { "Faug7", 4 }, { "Bbm7", 8 } },
                  { "Five chords over eight bars: Bbm7 and Gbmaj7 take two bars each, Ebm/C and Faug7 one bar each, and Bbm7 returns for the last two. In Bb minor they read i7, VImaj7, iv over C, Vaug7 and i7.",
                    "Ebm/C puts C under an Eb minor triad, and C, Eb, Gb and Bb together are the half-diminished chord on C, the minor key's own two chord. It does the work of a pre-dominant while keeping the smooth Ebm shape in the hands.",
                    "Faug7 raises the fifth of F to C sharp, which is the key's own Db respelled, and adds A, the leading tone. A rises a half step to Bb while the C sharp, held as Db, becomes the third of Bbm7: a real V to i cadence, softened by the sevenths on both sides." },
                  "cadence", standard },

                //==========================================================================
                // Label 4
                { 4, "ra_cold_minor", "Cold Minor", "plain triads in natural minor",
                  "Trap", "Cold", "Simple", 140, "F# minor", P,
                  { { "F#m", 8 }, { "D", 8 }, { "E", 8 }, { "C#m", 8 } },
                  { "Four triads, two bars each, all in F# natural minor: i, VI, VII and v. Trap loops lean on plain triads like these because the 808 and the hats leave little room for extensions.",
                    "C#m is a MINOR five. Its E natural is the flat seventh of the key, so the return to F#m is a change of colour, not the snap that a C# major chord with its E sharp would give.",
                    "The bass moves F#, D, E, C#: down a third, up a step, down a third. Those wide moves suit an 808, which needs space around each note to ring." },
                  "aeolian", standard },

                { 4, "ra_harmonic_edge", "Harmonic Edge", "the raised seventh of harmonic minor",
                  "Trap", "Menacing", "Intermediate", 150, "C minor", P,
                  { { "Cm", 16 }, { "Ab", 8 }, { "G7b9", 8 } },
                  { "Three chords: Cm holds four bars, Ab takes two and G7b9 the last two. In C minor that is i, VI and V7b9.",
                    "G7b9 is the harmonic-minor five: its B natural is the raised seventh, a half step under C, and its flat ninth is Ab, the key's own sixth. Together they pull the loop back to Cm harder than anything in natural minor could.",
                    "From Ab to G7b9 the note Ab stays in place while the bass falls a half step, Ab to G. That semitone in the bass and the B natural above it are the whole sound of harmonic minor in two chords." },
                  "harmonic minor", standard },

                { 4, "ra_static_dark", "Static Dark", "two chords that share two notes",
                  "Trap", "Ominous", "Simple", 160, "Eb minor", V,
                  { { "Ebm", 8 }, { "B", 8 }, { "Ebm", 8 }, { "B", 8 } },
                  { "Two harmonies, two bars each, twice through: i and VI in Eb minor. The B major triad is the key's Cb chord written under its simpler name.",
                    "Ebm and B share two notes, Eb and Gb (D sharp and F sharp in B's own spelling), so only one voice moves: Bb up a half step to B and back. The harmony barely changes; the bass is what moves.",
                    "That is why this is static rather than a progression: nothing resolves, and the loop can run for sixteen bars under a hook without tiring. The tension comes from the drums and the 808, not from the chords." },
                  "static", simplified },

                { 4, "ra_chromatic_creep", "Chromatic Creep", "one inner voice creeps by half steps",
                  "Trap", "Creeping", "Advanced", 145, "E minor", P,
                  { { "Em", 8 }, { "C", 8 }, { "Cm", 4 }, { "B7", 4 }, { "Em", 8 } },
                  { "Five chords: Em and C take two bars each, Cm and B7 one bar each, and Em closes the last two. In E minor they read i, VI, vi, V7 and i.",
                    "Cm is the chromatic chord: it is the VI with its third lowered from E to Eb, a note that E natural minor does not have. That Eb is then respelled as D sharp, the third of B7, and rises to E in the tonic.",
                    "So one inner voice creeps E, Eb, D sharp, E across bars 3 to 7 while the bass holds C for two chords and falls to B. It is a small move, but it is what makes the loop sound uneasy." },
                  "chromatic", standard },

                { 4, "ra_slow_minor", "Slow Minor", "the natural-minor loop without a leading tone",
                  "Trap", "Grim", "Simple", 136, "G# minor", P,
                  { { "G#m", 8 }, { "E", 8 }, { "B", 8 }, { "F#", 8 } },
                  { "Four triads, two bars each: i, VI, III and VII in G# minor. It is the natural minor scale's most common loop, and it never touches a leading tone.",
                    "E and B are the two major triads that share notes with the tonic: E holds G# and B, and B holds B and D#. So the first half of the loop stays close to home, and only F# moves fully away.",
                    "F# rises a whole step back to G#m, the flat-seven return that keeps dark trap loops from sounding resolved. Compare Cold Minor under this label, which ends its loop on a minor five instead." },
                  "aeolian", approximate },

                { 4, "ra_no_tonic", "No Tonic", "the loop circles a tonic it never plays",
                  "Trap", "Uneasy", "Intermediate", 142, "Bb minor", P,
                  { { "Gb", 8 }, { "Ab", 8 }, { "Ebm", 8 }, { "Fm", 8 } },
                  { "Four chords, two bars each, and the tonic never arrives: in Bb minor they read VI, VII, iv and v. The key is the scale all four share, and the loop keeps circling it.",
                    "Fm is a minor five, so even with Bbm after it the last bar would lead home only weakly. Ending on it leaves the loop hanging, which is the point: the hook or the 808 supplies the tonic note.",
                    "The bass climbs Gb to Ab, drops a fourth to Eb and steps up to F. Every move is a step or a fourth, so an 808 can glide between them." },
                  "absent tonic", standard },

                { 4, "ra_modal_drift", "Modal Drift", "the bass steps down the scale and back",
                  "Trap", "Distant", "Simple", 132, "B minor", P,
                  { { "Bm", 8 }, { "A", 8 }, { "G", 8 }, { "A", 8 } },
                  { "Four triads, two bars each: i, VII, VI and VII in B minor. The bass steps down B, A, G and back up to A, and nothing in the loop is a dominant.",
                    "That is modal harmony: the chords move along the scale by step instead of by fifths, so the key is felt through repetition rather than cadence. The A major triad in bar 7 rises a whole step to Bm, a softer arrival than an A sharp leading tone would give.",
                    "Keep all three as triads. With sevenths the loop turns lush; as plain triads under a fast hat pattern it stays hard and open." },
                  "modal", standard },

                { 4, "ra_minimal_pulse", "Minimal Pulse", "two chords and one moving voice",
                  "Trap", "Relentless", "Simple", 170, "F minor", V,
                  { { "Fm", 8 }, { "Db", 8 }, { "Fm", 8 }, { "Dbmaj7", 8 } },
                  { "Two harmonies, two bars each, played twice: i and VI in F minor, with the second VI opened out to Dbmaj7. At 170 BPM in half time the loop breathes slowly even though the hats run fast.",
                    "Fm and Db share F and Ab, so only one voice moves, C up a half step to Db. The C that returns on top of Dbmaj7 in bar 7 is that same note coming back, a hint of the tonic before the loop restarts.",
                    "Minimal loops like this leave the melody and the 808 to carry the movement. Two chords a half step apart in one voice are enough to set the mood." },
                  "minimal", standard },

                { 4, "ra_aeolian_climb", "Aeolian Climb", "a minor five and a climb home",
                  "Trap", "Grim", "Simple", 138, "A minor", P,
                  { { "Am", 8 }, { "Em", 8 }, { "F", 8 }, { "G", 8 } },
                  { "Four triads in A natural minor, two bars each: i, v, VI and VII. The Em in bars 3 and 4 is a MINOR five with G natural, and the G major at the end rises a whole step to the tonic.",
                    "The bass runs A, E, F, G: a leap down to the fifth and then two steps up, so the loop climbs into its own restart. Every chord is a plain triad, which leaves the top register to the melody.",
                    "Compare Cold Minor under this label, which also uses a minor five: there it closes the loop, here it sits second and the flat seven takes the last two bars. The same chord placed differently changes how the loop ends." },
                  "aeolian", standard },

                { 4, "ra_double_time", "Double Time", "the chord changes double in the second half",
                  "Trap", "Restless", "Intermediate", 164, "D minor", P,
                  { { "Dm", 8 }, { "Bb", 8 }, { "C", 4 }, { "Am", 4 }, { "Gm", 4 }, { "A", 4 } },
                  { "Six chords: Dm and Bb take two bars each, then C, Am, Gm and A take one bar each. The harmonic rhythm doubles halfway, so the second half of the loop feels faster at the same tempo.",
                    "In D minor the line is i, VI, VII, v, iv and V. The minor v in bar 6 and the major V in bar 8 share a root: first with C natural, then with C sharp, the leading tone that turns the last bar back to Dm.",
                    "The bass walks down C, A, G before rising to A, so the faster changes run downhill into the final lift. Speeding up the chord changes near the end builds tension without touching the tempo." },
                  "acceleration", standard },

                //==========================================================================
                // Label 2
                { 2, "vo_minor_five_home", "Minor Five Home", "iv, the minor five, home",
                  "R&B", "Hypnotic", "Simple", 76, "B minor", P,
                  { { "Em", 8 }, { "F#m", 8 }, { "Bm", 16 } },
                  { "Three chords: Em and F#m take two bars each and Bm holds the last four. In B minor that is iv, v and i.",
                    "F#m is the minor five: it has A natural, not the A sharp a leading tone needs, so the arrival on Bm is gentle. The bass rises E to F# and then a fourth to B, and the long tonic gives the melody four bars to settle.",
                    "With only three triads and half the loop on the tonic, the groove does the work. Add sevenths and it turns lusher; as written it stays hypnotic." },
                  "minimal", standard },

                { 2, "vo_slow_aeolian", "Slow Aeolian", "four sevenths in natural minor",
                  "R&B", "Sultry", "Intermediate", 68, "C minor", P,
                  { { "Cm7", 8 }, { "Fm7", 8 }, { "Abmaj7", 8 }, { "Gm7", 8 } },
                  { "Four seventh chords, two bars each: i7, iv7, VImaj7 and v7 in C minor. All of them come from natural minor, and the Gm7 at the end keeps the Bb of the scale.",
                    "Each change keeps common notes: Cm7 and Fm7 share C and Eb, Fm7 and Abmaj7 share Ab, C and Eb, and Abmaj7 and Gm7 share G. So the voicings barely move while the bass travels C, F, Ab, G.",
                    "That smoothness is the R&B habit: a seventh on every chord, small moves in the hands, and a minor v7 in place of a dominant so that nothing sounds like a cadence. The loop moves, but it never stops to announce the key." },
                  "aeolian", standard },

                { 2, "vo_floating_four", "Floating Four", "the dominant sets up a tonic that never comes",
                  "Soul", "Floating", "Advanced", 74, "F major", P,
                  { { "Bbmaj9", 8 }, { "Am7", 8 }, { "Gm7", 8 }, { "C9", 8 } },
                  { "Four chords, two bars each: IVmaj9, iii7, ii7 and V9 in F major. The loop walks down from the four to the two and ends on the dominant, and then, instead of F, it starts again on Bbmaj9.",
                    "So the tonic is implied by everything and sounded by nothing. C9 sets up F with its E, the leading tone, and the restart on Bbmaj9 sidesteps it, which is why the loop floats.",
                    "The bass steps Bb, A, G and then rises a fourth to C. Keep the ninth on C9: its D is also the third of Bbmaj9, so the top voice can hold D across the restart.",
                    "Bbmaj9 carries C on top, the ninth, which is the root of the dominant that ends the loop. So the first and last chords share a note, and the seam between them is hard to hear." },
                  "absent tonic", standard },

                { 2, "vo_second_dominant", "Second Dominant", "the six chord made a dominant",
                  "R&B", "Yearning", "Intermediate", 88, "G major", P,
                  { { "Gmaj7", 8 }, { "E7b9", 8 }, { "Am7", 8 }, { "D7", 8 } },
                  { "Four chords, two bars each: Imaj7, VI7b9, ii7 and V7 in G major. It is the familiar one-six-two-five, with the six made a dominant seventh.",
                    "E7b9 is the secondary dominant: its G sharp is outside G major and leads up to A, the root of Am7, so E7b9 acts as the five of the two. The diatonic chord in its place would be Em7, with G natural.",
                    "From there D7 is the real dominant, and its F sharp leads back to Gmaj7. Two dominants in a row, each falling a fifth to its goal, give the loop its forward pull.",
                    "The flat ninth of E7b9 is F natural, which falls a half step to E, the fifth of Am7. So two voices resolve into the two chord: G sharp up to A and F down to E." },
                  "secondary dominant", standard },

                { 2, "vo_falling_line", "Falling Line", "a bass line that walks down the scale",
                  "R&B", "Wistful", "Simple", 82, "E major", P,
                  { { "E", 8 }, { "B/D#", 8 }, { "C#m7", 8 }, { "Amaj7", 8 } },
                  { "Four chords, two bars each: I, V with D sharp in the bass, vi7 and IVmaj7 in E major. The bass walks down E, D sharp, C sharp, A.",
                    "B/D# is what makes the line: with the third of B in the bass, the leap from E to B becomes a half step down. The chord is still the five; only its lowest note changed.",
                    "The walk stops at A rather than going on to B, so the loop returns to E from the four, a soft plagal turn. Voice the upper notes close and they hold or move by step the whole way down." },
                  "descending", standard },

                { 2, "vo_light_tonic", "Light Tonic", "the tonic only in first inversion",
                  "Soul", "Warm", "Intermediate", 96, "Bb major", P,
                  { { "Eb", 8 }, { "Bb/D", 8 }, { "Cm7", 8 }, { "F", 8 } },
                  { "Four chords, two bars each: IV, I over D, ii7 and V in Bb major. The tonic appears only in first inversion, with its third in the bass.",
                    "Bb/D sounds like home but not like an ending: with D underneath it is lighter than a root-position Bb and keeps the line moving. The bass falls Eb, D, C and then leaps up to F, so the inversion sits inside a stepwise line.",
                    "The loop ends on F, the five, and goes back to Eb rather than to Bb, which keeps the tonic in its lighter form for all eight bars. A root-position Bb at the end would close the phrase; this one stays open." },
                  "inversion", simplified },

                { 2, "vo_turnaround", "Turnaround", "the one-six-two-five circle",
                  "R&B", "Easy", "Simple", 92, "A major", P,
                  { { "Amaj7", 8 }, { "F#m7", 8 }, { "Bm7", 8 }, { "E7", 8 } },
                  { "Four chords, two bars each: Imaj7, vi7, ii7 and V7 in A major. This is the classic turnaround, and every chord is diatonic.",
                    "After the first move, down a third from A to F#, the roots fall by fifths: F# to B, B to E, E to A. Each of those falls is a small cadence, so the loop keeps arriving without ever stopping.",
                    "E7 is the only dominant seventh, and its G sharp, the leading tone, rises back to A as the loop restarts. Compare Second Dominant under this label, which turns the vi into a dominant as well." },
                  "turnaround", standard },

                { 2, "vo_dorian_glow", "Dorian Glow", "the major four of Dorian",
                  "Soul", "Glowing", "Intermediate", 84, "G minor", P,
                  { { "Gm9", 8 }, { "Am7", 8 }, { "C9", 8 }, { "Gm9", 8 } },
                  { "Four chords, two bars each: i9, ii7, IV9 and i9 in G minor. The tonic returns in the last two bars, so the loop closes on itself.",
                    "The E natural in Am7 and C9 is the Dorian sixth: plain G minor would have Eb there. The major IV, C9, is the chord that makes Dorian sound bright and soulful rather than dark.",
                    "C9 has the shape of a dominant but moves to Gm9, so the tritone between its Bb and E settles sideways instead of resolving. That is the difference between a Dorian four and a real dominant." },
                  "dorian", standard },

                { 2, "vo_bare_triads", "Bare Triads", "four triads and no extensions",
                  "Soul", "Earnest", "Simple", 100, "E minor", P,
                  { { "Em", 8 }, { "G", 8 }, { "D", 8 }, { "C", 8 } },
                  { "Four plain triads, two bars each: i, III, VII and VI in E minor. No sevenths and no extensions: the loop is built from the bare shapes and gets its colour from the voicing.",
                    "G and D are the relative major and its five, so the middle of the loop leans bright before C sets it back into the minor. The bass runs E, G, D, C: up a third, down a fourth, down a step.",
                    "Triads leave room: a horn line or a vocal can add the sevenths and ninths that the chords leave out. Compare Slow Aeolian under this label, where every chord carries a seventh." },
                  "triads", standard },

                //==========================================================================
                // Label 5
                { 5, "dw_plain_cadence", "Plain Cadence", "I, IV, V, I",
                  "Gospel", "Plain", "Simple", 68, "C major", P,
                  { { "C", 8 }, { "F", 8 }, { "G", 8 }, { "C", 8 } },
                  { "Four triads, two bars each: I, IV, V and I in C major. It is the standard closing formula of hymns, and every note is diatonic.",
                    "G carries B, the leading tone, and B rises a half step to C as the last chord arrives. That half step and the bass falling from G to C are what make the ending sound final.",
                    "Because the loop begins and ends on C, it closes completely every eight bars. That is its strength for a congregation and its limit for a groove, so gospel players fill the long chords with passing notes rather than new harmony." },
                  "cadence", standard },

                { 5, "dw_three_to_six", "Three To Six", "the three made a dominant, pulling to six",
                  "Gospel", "Joyful", "Intermediate", 72, "Db major", P,
                  { { "Dbmaj7", 8 }, { "F7", 8 }, { "Bbm7", 8 }, { "Gb/Ab", 8 } },
                  { "Four chords, two bars each: Imaj7, III7, vi7 and IV over Ab in Db major. The F7 is where the colour comes from.",
                    "The diatonic chord on F would be Fm7, with Ab. F7 raises that to A natural, which leads up a half step to Bb, so F7 works as the five of Bbm7, a secondary dominant.",
                    "Gb/Ab is the gospel way to play a dominant: the four chord over the fifth in the bass. It has the Ab of a five chord without the leading tone C, so the return to Dbmaj7 is smooth rather than sharp." },
                  "secondary dominant", standard },

                { 5, "dw_amen_pedal", "Amen Pedal", "the four chord over a tonic pedal",
                  "Gospel", "Reverent", "Simple", 60, "Ab major", P,
                  { { "Ab", 16 }, { "Db/Ab", 8 }, { "Ab", 8 } },
                  { "Three chords: Ab holds four bars, Db over Ab takes two and Ab returns for the last two. In Ab major that is I, IV over the tonic and I, the amen cadence.",
                    "The bass never leaves Ab. Above it the Db chord moves two voices, C up to Db and Eb up to F, and both fall back as the tonic returns.",
                    "That is the plagal sound: a cadence with no leading tone, carried by the upper voices while the foundation stays still. It suits the end of a hymn, where nothing should sound urgent." },
                  "plagal", standard },

                { 5, "dw_church_vamp", "Church Vamp", "the tonic and the four over a pedal, then the seventh",
                  "Gospel", "Fervent", "Simple", 104, "Eb major", V,
                  { { "Eb", 8 }, { "Ab/Eb", 8 }, { "Eb7", 8 }, { "Ab/Eb", 8 } },
                  { "Two harmonies, two bars each, twice: I and IV over Eb in Eb major, with the second tonic turned into I7. The bass holds Eb the whole time.",
                    "Eb7 adds Db, a note outside the key, which makes the tonic lean toward Ab as if Ab were a new home. So the second time round the four chord lands harder, without the bass moving at all.",
                    "Vamps like this carry a congregation through a shout section. The chords barely change, and the energy comes from repetition, the drums and the voices." },
                  "vamp", furtherVariations },

                { 5, "dw_walking_hymn", "Walking Hymn", "a bass that walks down from the tonic",
                  "Gospel", "Solemn", "Intermediate", 66, "F major", P,
                  { { "F", 8 }, { "C/E", 4 }, { "Dm", 4 }, { "Bb", 4 }, { "F/A", 4 }, { "Gm7", 8 } },
                  { "Six chords: F takes two bars, the next four take one bar each, and Gm7 holds the last two. In F major they read I, V over E, vi, IV, I over A and ii7.",
                    "The bass walks F, E, D, then skips to Bb, comes down to A and ends on G. The two inverted chords, C/E and F/A, exist so that the line can move by step.",
                    "The loop ends on the ii7 rather than on a dominant, and the bass steps down from G to F as it restarts. That keeps the hymn moving without ever sounding a full cadence." },
                  "descending", standard },

                { 5, "dw_minor_four", "Minor Four", "the four chord turned minor",
                  "Gospel", "Aching", "Intermediate", 70, "G major", P,
                  { { "G", 8 }, { "C", 8 }, { "Cm", 8 }, { "G", 8 } },
                  { "Four chords, two bars each: I, IV, iv and I in G major. The change from C to Cm in the middle is the whole story.",
                    "Cm is borrowed from G minor: its Eb is the flat sixth of the key, and it falls a half step to D as the tonic returns. That falling half step gives the plagal close its ache.",
                    "Only one note changes between C and Cm, E down to Eb. Hold the other voices still and let that one move, and the borrowed chord sounds like a sigh rather than a new key." },
                  "borrowed", standard },

                { 5, "dw_rising_bass", "Rising Bass", "the tonic in first inversion lifts the bass",
                  "Gospel", "Hopeful", "Simple", 76, "Bb major", P,
                  { { "Bb", 8 }, { "Bb/D", 8 }, { "Eb", 8 }, { "F", 8 } },
                  { "Four chords, two bars each: I, I over D, IV and V in Bb major. The bass climbs Bb, D, Eb, F.",
                    "Bb/D is the same chord as the first, with its third in the bass. Nothing changes in the hands; the inversion exists only to carry the bass up toward Eb.",
                    "From F the loop falls back to Bb, a plain five-to-one. Compare Light Tonic under Velma Oaks Type, which uses the same inversion but never returns to the root position." },
                  "inversion", standard },

                { 5, "dw_deceptive_end", "Deceptive End", "the five resolves to six",
                  "Soul", "Stirring", "Advanced", 80, "A major", P,
                  { { "Amaj7", 8 }, { "D", 8 }, { "E7", 8 }, { "F#m7", 8 } },
                  { "Four chords, two bars each: Imaj7, IV, V7 and vi7 in A major. The loop sets up a cadence and then swerves.",
                    "E7 pulls toward A with its G sharp, and the ear expects Amaj7 next. F#m7 arrives instead: the G sharp still rises to A, but the bass climbs a step to F# rather than falling to the tonic.",
                    "F#m7 shares A and C sharp with the tonic, so the swerve sounds related rather than wrong. Then the loop restarts on Amaj7, and the cadence that was withheld in bar 7 finally lands.",
                    "Keep the seventh on F#m7. Its E is the note the dominant was built on, now held over a new bass, which ties the deceptive chord to the one before it." },
                  "deceptive", standard },

                //==========================================================================
                // Label 6
                { 6, "av_inverted_dominant", "Inverted Dominant", "a secondary dominant in first inversion",
                  "Soul", "Easy", "Advanced", 92, "Eb major", P,
                  { { "Abmaj7", 12 }, { "Ebmaj7", 12 }, { "C7/E", 8 } },
                  { "Three chords in uneven lengths: Abmaj7 and Ebmaj7 take three bars each and C7/E the last two. In Eb major that is IVmaj7, Imaj7 and VI7 over E.",
                    "C7 is the secondary dominant of F minor: its E natural, outside the key, is the leading tone of F. With that E in the bass the pull is stronger still, because the bass itself wants to rise a half step.",
                    "But no F minor chord comes. The loop returns to Abmaj7 and the bass moves from E to Ab instead of up to F, so the pull is left unanswered and the loop stays open." },
                  "secondary dominant", standard },

                { 6, "av_dorian_pair", "Dorian Pair", "the minor one and the major four of Dorian",
                  "Soul", "Languid", "Simple", 82, "E minor", V,
                  { { "Em9", 16 }, { "A13", 16 } },
                  { "Two chords, four bars each: i9 and IV13 in E minor. It is the whole of Dorian in two shapes.",
                    "A13 holds C sharp, the raised sixth of E minor; plain E minor would have C natural. That one note turns the minor key warm; every other note of the chord, the thirteenth F# included, belongs to E minor.",
                    "A13 has a dominant shape but never resolves like one: it falls back to Em9, a fourth below. The loop rocks between the two for as long as the groove needs." },
                  "dorian", approximate },

                { 6, "av_open_vamp", "Open Vamp", "the tonic and the four, with the extension changed on the repeat",
                  "Soul", "Mellow", "Simple", 90, "D major", V,
                  { { "Dmaj7", 8 }, { "Gmaj7", 8 }, { "D", 8 }, { "Gmaj7", 8 } },
                  { "Two harmonies, two bars each, twice: Imaj7 and IVmaj7 in D major, with the second tonic played as a plain I. The change of extension is the only variation.",
                    "Dmaj7 and Gmaj7 share D and F#, so the hands barely move. Dropping the seventh, C sharp, from the second tonic makes bar 5 sound plainer, and Gmaj7 blooms again after it.",
                    "A vamp does not need to go anywhere. Its interest is in the voicing, the rhythm and the small change of colour each time round." },
                  "vamp", standard },

                { 6, "av_mixolydian_sun", "Mixolydian Sun", "the flat seven of Mixolydian",
                  "Soul", "Sunny", "Intermediate", 98, "G major", P,
                  { { "G", 8 }, { "Fadd9", 8 }, { "C", 8 }, { "G", 8 } },
                  { "Four chords, two bars each: I, bVIIadd9, IV and I in G major. Fadd9 is the flat seven, and its F natural is the one note outside the key.",
                    "With F natural the scale becomes G Mixolydian, the major scale with a lowered seventh. It keeps the brightness of major but loses the leading tone, so the loop returns home by the plagal step from C to G.",
                    "The bass falls G, F and then a fourth down to C before rising to G. That descent by whole step is the sound of a modal rock or soul groove rather than a classical cadence." },
                  "modal", standard },

                { 6, "av_dorian_nine", "Dorian Nine", "the Dorian four and two around a minor nine",
                  "Soul", "Cool", "Advanced", 86, "A minor", P,
                  { { "Am9", 8 }, { "D9", 8 }, { "Am9", 8 }, { "Bm7", 8 } },
                  { "Four chords, two bars each: i9, IV9, i9 and ii7 in A minor. Both chords away from the tonic carry F sharp, the raised sixth of the Dorian mode.",
                    "D9 is the Dorian four, a major chord where plain A minor would have Dm. Bm7 is the Dorian two, a minor seventh where A minor would have a diminished chord on B.",
                    "The loop ends on Bm7 and steps down a whole tone to Am9. Compare Dorian Pair under this label, which makes the same point with two chords instead of three." },
                  "dorian", variesByTranscription },

                { 6, "av_minimal_nines", "Minimal Nines", "the one and the two in ninth chords",
                  "Soul", "Smoky", "Simple", 70, "Db major", V,
                  { { "Dbmaj9", 8 }, { "Ebm9", 8 }, { "Dbmaj9", 8 }, { "Ebm9", 8 } },
                  { "Two chords, two bars each, twice: Imaj9 and ii9 in Db major. Two shapes a whole step apart are the whole loop.",
                    "Both chords are ninths, and they share three notes, Db, Eb and F, so only two voices change between them. Move the shape up a whole step and back, and the colour stays constant while the bass rocks." },
                  "minimal", standard },

                { 6, "av_absent_home", "Absent Home", "ninth chords around a tonic that never sounds",
                  "Soul", "Patient", "Intermediate", 76, "Ab major", P,
                  { { "Fm9", 8 }, { "Dbmaj9", 8 }, { "Bbm9", 8 }, { "Eb9", 8 } },
                  { "Four chords, two bars each: vi9, IVmaj9, ii9 and V9 in Ab major. The tonic, Ab, never sounds as a chord.",
                    "Eb9 is a real dominant, with G, the leading tone, and its pull is toward Ab. The loop answers with Fm9 instead, the relative minor, so the arrival always lands beside home rather than on it.",
                    "The ninths keep every chord soft: the top voice can sit on G, C or F and move by step. Without a tonic chord anywhere, the key lives in the melody." },
                  "absent tonic", standard },

                { 6, "av_plagal_sixth", "Plagal Sixth", "the four chord and then its minor form",
                  "Soul", "Bittersweet", "Intermediate", 68, "Eb major", P,
                  { { "Ebmaj7", 8 }, { "Abmaj7", 8 }, { "Abm6", 8 }, { "Ebmaj7", 8 } },
                  { "Four chords, two bars each: Imaj7, IVmaj7, iv6 and Imaj7 in Eb major. The four chord appears twice, first major, then minor with a sixth.",
                    "Abm6 lowers C to Cb, borrowed from Eb minor, and adds F as its sixth. The Cb then falls a half step to Bb in the tonic, the plagal close with a sigh inside it.",
                    "Compare Minor Four under Deacon Wells Type, which makes the same move with triads. Here the sevenths and the sixth keep the voices close: from Abmaj7 to Abm6 only two notes move, C down to Cb and G down to F." },
                  "plagal", standard },

                { 6, "av_flat_six_bloom", "Flat Six Bloom", "a borrowed flat six falls to the five",
                  "Soul", "Dreamy", "Advanced", 74, "F major", P,
                  { { "Fmaj7", 8 }, { "Am7", 8 }, { "Dbmaj7", 8 }, { "C9", 8 } },
                  { "Four chords, two bars each: Imaj7, iii7, bVImaj7 and V9 in F major. Dbmaj7 is borrowed from F minor, and it is the chord the loop is built around.",
                    "Dbmaj7 brings Db and Ab, the flat sixth and flat third of the key, into a major-key loop. Its root falls a half step to C, so the borrowed chord leads straight into the dominant.",
                    "C9 then returns to Fmaj7 as a normal five-to-one. Mixing the two modes this way, one borrowed chord before a diatonic cadence, is the most common use of mixture in soul." },
                  "mixture", standard },

                { 6, "av_ninths_and_thirteenth", "Ninths And Thirteenth", "every chord carries its ninth",
                  "Soul", "Lush", "Advanced", 84, "C major", P,
                  { { "Cmaj9", 8 }, { "Am9", 8 }, { "Dm9", 8 }, { "G13", 8 } },
                  { "Four chords, two bars each: Imaj9, vi9, ii9 and V13 in C major. The roots are the plainest loop there is; the extensions make it neo-soul.",
                    "Each chord carries its ninth: D over C, B over A, E over D. G13 adds E as well, the thirteenth, which is also the note the top voice can hold into Cmaj9.",
                    "With the extensions voiced on top and the roots in the bass, neighbouring chords share three or four notes. That is why the loop sounds like one sustained colour with a moving bass, not four separate chords." },
                  "extensions", standard },

                //==========================================================================
                // Label 7
                { 7, "tc_dusty_minor", "Dusty Minor", "sevenths in natural minor, ending on the minor five",
                  "Hip-Hop", "Dusty", "Simple", 90, "A minor", P,
                  { { "Am7", 8 }, { "Dm7", 8 }, { "Fmaj7", 8 }, { "Em7", 8 } },
                  { "Four seventh chords, two bars each: i7, iv7, VImaj7 and v7 in A minor. It is the sound of a chopped soul record played back slow.",
                    "Em7 is a MINOR five with G natural, so the return to Am7 is soft. A sampled loop needs that: it has to repeat for minutes without sounding as if it keeps ending.",
                    "The top voice can stay on C for six bars: it is the third of Am7, the seventh of Dm7 and the fifth of Fmaj7. It drops a half step to B, the fifth of Em7, only in the last two bars.",
                    "Boom-bap producers often filter a loop like this until only the middle register remains. The sevenths survive the filter, and the bass is replayed underneath." },
                  "aeolian", standard },

                { 7, "tc_sample_flip", "Sample Flip", "a soul loop of the one, six, four and five",
                  "Hip-Hop", "Nostalgic", "Intermediate", 88, "Eb major", P,
                  { { "Ebmaj7", 8 }, { "Cm7", 8 }, { "Abmaj7", 8 }, { "Bb", 8 } },
                  { "Four chords, two bars each: Imaj7, vi7, IVmaj7 and V in Eb major. It is the shape of countless soul ballads, and it is why they get sampled.",
                    "The major sevenths on the one and the four give the loop its warmth. The five is a plain Bb triad: a seventh on it would make the turn back to Ebmaj7 sound like a cadence, and a sample loop wants to circle.",
                    "Chopped from a record, a loop like this is usually pitched and slowed, so the key may move while the shape stays. The numerals, not the letter names, are what a producer recognises." },
                  "soul sample", simplified },

                { 7, "tc_static_boom", "Static Boom", "the minor one and four, rocking",
                  "Hip-Hop", "Stubborn", "Simple", 92, "C minor", V,
                  { { "Cm9", 8 }, { "Fm9", 8 }, { "Cm7", 8 }, { "Fm9", 8 } },
                  { "Two harmonies, two bars each, twice: i9 and iv9 in C minor, with the second tonic played as a plain i7. The loop never leaves the tonic and its four.",
                    "Cm9 and Fm9 share three notes, C, Eb and G. So the hands can hold most of the voicing while the bass rocks between C and F.",
                    "That is what static means here: the harmony changes, but so little that the ear hears one colour breathing. Boom-bap verses sit well on it because nothing in the chords competes with the words." },
                  "static", standard },

                { 7, "tc_half_step_fall", "Half Step Fall", "an inner voice falls by half steps",
                  "Hip-Hop", "Gritty", "Intermediate", 86, "C minor", P,
                  { { "Cm", 8 }, { "F", 8 }, { "Fm", 8 }, { "Cm", 8 } },
                  { "Four triads, two bars each: i, IV, iv and i in C minor. The F major chord is the Dorian four, and the Fm after it is the plain minor four.",
                    "Between them one voice falls A, Ab, G: the third of F, the third of Fm, then the fifth of Cm. That chromatic line is what the loop is about.",
                    "The A natural in the F chord is outside C natural minor, and the Ab takes it back. Sampled soul records are full of this small descent, and it survives any amount of filtering." },
                  "chromatic", standard },

                { 7, "tc_sparse_three", "Sparse Three", "a long tonic and two short answers",
                  "Hip-Hop", "Sparse", "Simple", 84, "G minor", P,
                  { { "Gm", 16 }, { "Eb", 8 }, { "F", 8 } },
                  { "Three triads: Gm holds four bars, then Eb and F take two bars each. In G minor that is i, VI and VII.",
                    "Half the loop is the tonic alone, which leaves room for drums and voice. The two answering chords climb a whole step, Eb to F, and F rises another whole step back to Gm.",
                    "Nothing here is extended and nothing is borrowed. A minimal loop works when every change is audible, and with only three triads each one is." },
                  "minimal", orderUnverified },

                { 7, "tc_lament_bass", "Lament Bass", "the bass falls from the tonic to the five",
                  "Hip-Hop", "Mournful", "Intermediate", 90, "A minor", P,
                  { { "Am", 8 }, { "G", 8 }, { "F", 8 }, { "E7", 8 } },
                  { "Four chords, two bars each: i, VII, VI and V7 in A minor. The bass steps down A, G, F, E, the old lament figure.",
                    "The first three chords come from natural minor. E7 then brings G sharp, the raised seventh, so the descent ends on a real dominant that pulls back up to A.",
                    "That mix is the point: modal chords on the way down and a harmonic-minor dominant at the bottom. The G major chord in bars 3 and 4 and the G sharp in bars 7 and 8 are the same letter heard two ways." },
                  "descending", standard },

                { 7, "tc_bare_minor", "Bare Minor", "triads with a major five",
                  "Hip-Hop", "Stark", "Simple", 94, "E minor", P,
                  { { "Em", 8 }, { "Am", 8 }, { "C", 8 }, { "B", 8 } },
                  { "Four triads, two bars each: i, iv, VI and V in E minor. Only the last chord reaches outside natural minor.",
                    "B major carries D sharp, the leading tone, so the loop ends with a real pull back to Em. Without it the same loop would drift; with it, every eighth bar snaps shut.",
                    "Played as bare triads the loop is hard-edged, which suits a drum break with a heavy snare. Compare Lament Bass under this label, which reaches its major five by a falling bass instead." },
                  "triads", standard },

                { 7, "tc_heavy_aeolian", "Heavy Aeolian", "a minor nine opening onto the flat six",
                  "Hip-Hop", "Brooding", "Intermediate", 88, "G minor", P,
                  { { "Gm9", 8 }, { "Ebmaj7", 8 }, { "Cm7", 8 }, { "Dm7", 8 } },
                  { "Four chords, two bars each: i9, VImaj7, iv7 and v7 in G minor. Every note belongs to G natural minor.",
                    "Dm7 is a minor five with F natural, so the loop returns to Gm9 without a leading tone. The bass moves G, Eb, C, D: down a third, down a third, up a step.",
                    "Gm9 and Ebmaj7 share G, Bb and D, so the change from the first chord to the second is almost only the bass. That closeness keeps the loop heavy rather than busy." },
                  "aeolian", standard },

                { 7, "tc_modal_loop", "Modal Loop", "four chords from the scale and no dominant",
                  "Hip-Hop", "Hypnotic", "Simple", 86, "E minor", P,
                  { { "Em7", 8 }, { "Dadd9", 8 }, { "Am7", 8 }, { "Cmaj7", 8 } },
                  { "Four chords, two bars each: i7, VIIadd9, iv7 and VImaj7 in E minor. There is no five chord of any kind.",
                    "Without a dominant the key is held by the tonic chord alone and by the scale the others share. Dadd9 in bars 3 and 4 is the flat seven, and the loop ends on the flat six before returning to Em7.",
                    "Modal loops like this can run for a whole track because nothing in them asks to be resolved. The producer's task is to make the repetition interesting, not the harmony.",
                    "The added E in Dadd9 is the tonic note, held over from Em7. It keeps the flat seven tied to home even as the bass moves away." },
                  "modal", standard },

                { 7, "tc_weary_minor", "Weary Minor", "the minor five as the last word",
                  "Hip-Hop", "Weary", "Advanced", 82, "F minor", P,
                  { { "Fm", 8 }, { "Db", 8 }, { "Eb", 8 }, { "Cm", 8 } },
                  { "Four triads, two bars each: i, VI, VII and v in F minor. The loop ends on the minor five.",
                    "Eb rises toward F and then turns aside to Cm, so the step home that the ear expects is delayed by two bars. When Fm returns it comes from C minor, with no E natural to pull it.",
                    "The triads sit well in a low register under a pitched-down vocal sample. Compare Dusty Minor under this label, which ends on the same degree with sevenths added.",
                    "The craft here is in the voicing: keep Ab on top through Fm and Db, move it to G over Eb and Cm, and the melody of the loop is a single falling half step. The chords stay plain so that this one line can be heard." },
                  "aeolian", standard },

                //==========================================================================
                // Label 8
                { 8, "ld_two_chord_sway", "Two Chord Sway", "two chords, four bars each",
                  "Pop", "Breezy", "Simple", 80, "D major", V,
                  { { "D", 16 }, { "Bm", 16 } },
                  { "Two chords, four bars each: I and vi in D major. Half the loop is the tonic, half its relative minor.",
                    "D and Bm share two notes, D and F#, so the change moves one voice: A up a whole step to B. The bass falls a third, D to B, and rises back.",
                    "Because the two chords are so close, the loop sways rather than progresses. The melody decides whether a bar feels bright or shaded." },
                  "minimal", standard },

                { 8, "ld_four_chord_song", "Four Chord Song", "I, V, vi, IV",
                  "Pop", "Bright", "Simple", 118, "G major", P,
                  { { "G", 8 }, { "D", 8 }, { "Em", 8 }, { "C", 8 } },
                  { "Four triads, two bars each: I, V, vi and IV in G major. It is the most used loop in pop, and every chord is diatonic.",
                    "The V in bars 3 and 4 does not resolve to I; it moves to vi, and the tonic arrives only when the loop restarts after the IV. So the loop has a cadence at its seam, IV to I, rather than in the middle.",
                    "Start the same four chords on Em and the loop turns melancholy without a single change of chord. Where the loop begins tells the ear where home is." },
                  "four chord", orderNotConfirmed },

                { 8, "ld_walk_down", "Walk Down", "a bass line down the scale through an inversion",
                  "Pop", "Sentimental", "Simple", 76, "D major", P,
                  { { "D", 8 }, { "A/C#", 8 }, { "Bm", 8 }, { "G", 8 } },
                  { "Four chords, two bars each: I, V over C sharp, vi and IV in D major. The bass walks down D, C sharp, B, G.",
                    "A/C# puts the third of A in the bass, the leading tone, so the bass can fall a half step from D instead of leaping to A. The chord is still the five.",
                    "Compare Falling Line under Velma Oaks Type, which walks down the same way in E major. Here the walk skips from B to G, and the loop restarts with a leap from G back up to D." },
                  "descending", detectedSequence },

                { 8, "ld_minor_four_pop", "Minor Four Pop", "the four chord borrowed from minor",
                  "Pop", "Melancholy", "Intermediate", 84, "C major", P,
                  { { "C", 8 }, { "Em", 8 }, { "F", 8 }, { "Fm", 8 } },
                  { "Four chords, two bars each: I, iii, IV and iv in C major. Fm is borrowed from C minor.",
                    "The change from F to Fm lowers one note, A to Ab, and the Ab then falls to G in the tonic as the loop restarts. It is the same sigh as the gospel minor four, dressed for a pop chorus.",
                    "Em in bars 3 and 4 shares E and G with the tonic, so the first half of the loop barely moves. Then F and Fm lower one voice twice, A to Ab and Ab to G, and bring it home." },
                  "borrowed", standard },

                { 8, "ld_flat_three_lift", "Flat Three Lift", "a borrowed flat three between the one and the four",
                  "Pop", "Defiant", "Simple", 128, "C major", P,
                  { { "C", 8 }, { "Eb", 8 }, { "F", 8 }, { "C", 8 } },
                  { "Four triads, two bars each: I, bIII, IV and I in C major. Eb is borrowed from C minor.",
                    "The Eb chord brings Eb and Bb into a major key, the flat third and flat seventh. Its root climbs a whole step to F, and F falls back to C: a rock cadence with a borrowed chord in front of it.",
                    "Played loud, the bIII sounds defiant rather than sad, because it sits between two major chords. The loop never touches the five." },
                  "borrowed", standard },

                { 8, "ld_mixture_chorus", "Mixture Chorus", "the four and then the minor four",
                  "Pop", "Longing", "Intermediate", 96, "Bb major", P,
                  { { "Bb", 8 }, { "Gm", 8 }, { "Eb", 8 }, { "Ebm", 8 } },
                  { "Four chords, two bars each: I, vi, IV and iv in Bb major. The last chord is Ebm, borrowed from Bb minor.",
                    "Eb to Ebm lowers G to Gb, and Gb falls to F, the fifth of Bb, as the loop restarts. That is mixture: the major and minor forms of the same key used side by side.",
                    "Compare Minor Four Pop under this label, which makes the same move in C major. Here the vi comes first, so the borrowed chord arrives after a darker bar and sounds less of a surprise." },
                  "mixture", standard },

                { 8, "ld_plain_diatonic", "Plain Diatonic", "four chords and not one accidental",
                  "Pop", "Cheerful", "Simple", 112, "F major", P,
                  { { "F", 8 }, { "Am", 8 }, { "Bb", 8 }, { "C", 8 } },
                  { "Four triads, two bars each: I, iii, IV and V in F major. Every note comes from the F major scale.",
                    "The bass climbs F, A, Bb, C: a third, then two steps. The rising line and the V at the end push the loop forward into its restart.",
                    "Diatonic loops like this are the base a pop writer departs from. Change one chord for a borrowed one and the difference is heard at once." },
                  "diatonic", standard },

                { 8, "ld_swerve", "Swerve", "the five goes to the six",
                  "Pop", "Torn", "Simple", 100, "Eb major", P,
                  { { "Eb", 8 }, { "Ab", 8 }, { "Bb", 8 }, { "Cm", 8 } },
                  { "Four triads, two bars each: I, IV, V and vi in Eb major. The V in bars 5 and 6 sets up a cadence that does not come.",
                    "Bb holds D, the leading tone, and D rises to Eb as expected, but the bass climbs to C instead of falling to Eb. Cm shares Eb and G with the tonic, so it sounds like a near miss.",
                    "Compare Four Chord Song under this label: there the V moves to vi in the middle of the loop, here at its end, so the deceptive move is the last thing heard before the restart. The same chords, placed differently, end the phrase on a question." },
                  "deceptive", standard },

                { 8, "ld_short_middle", "Short Middle", "two bars, two bars, one, one and two",
                  "Pop", "Buoyant", "Advanced", 122, "A major", P,
                  { { "A", 8 }, { "E", 8 }, { "F#m", 4 }, { "D", 4 }, { "E", 8 } },
                  { "Five chords: A and E take two bars each, F#m and D one bar each, and E the last two. In A major that is I, V, vi, IV and V.",
                    "The proportion is the lesson. Two long chords, two short ones and a long one make the middle of the loop feel hurried and the end feel held.",
                    "The loop ends on V for two bars, so the tonic at the restart lands with weight. Shorten the E at the end to one bar and the same chords sound like a different song.",
                    "F#m and D are the two chords of the short bars, and they share A and F sharp. Keeping those two notes on top lets the fast changes sound smooth rather than busy." },
                  "proportion", standard },

                //==========================================================================
                // Label 9
                { 9, "sb_two_dominants", "Two Dominants", "two secondary dominants in eight bars",
                  "Jazz", "Wry", "Advanced", 96, "C major", P,
                  { { "C", 4 }, { "C7", 4 }, { "Dm7", 4 }, { "Fm7", 4 }, { "Em7", 4 }, { "A7", 4 }, { "Dm7", 4 }, { "G7", 4 } },
                  { "Eight chords, one bar each: I, I7, ii7, iv7, iii7, VI7, ii7 and V7 in C major. Two of them are dominant sevenths on roots other than the five.",
                    "C7 adds Bb to the tonic and points it toward F; the next chord, Dm7, holds F and A, the notes C7 was pointing to. A7 carries C sharp, the leading tone of D, and resolves straight to Dm7 in bar 7.",
                    "Fm7 in bar 4 is borrowed from C minor, a darker four between two bright chords. Every one of its notes falls a half step into Em7: F to E, Ab to G, C to B, Eb to D.",
                    "The last two bars, Dm7 and G7, are the ii7 and V7 that bring the loop back to C. After the detours the plain cadence sounds almost dry, which is the wit of the thing." },
                  "secondary dominant", standard },

                { 9, "sb_minor_cadence", "Minor Cadence", "a flat-nine dominant closes a minor loop",
                  "Soul", "Elegant", "Advanced", 120, "C minor", P,
                  { { "Cm9", 8 }, { "Fm9", 8 }, { "G7b9", 8 }, { "Cm9", 8 } },
                  { "Four chords, two bars each: i9, iv9, V7b9 and i9 in C minor. It is a full minor cadence, four to five to one.",
                    "G7b9 holds B natural, the leading tone, and Ab, the flat ninth. B rises to C and Ab falls to G, so the dominant closes on the tonic from both sides at once.",
                    "Fm9 and G7b9 share F, G and Ab, so the change from the four to the five moves only the bass and two inner voices, C down to B and Eb down to D. Cm9 at both ends makes it a closed phrase rather than a vamp." },
                  "cadence", standard },

                { 9, "sb_side_slip", "Side Slip", "a borrowed chord and a chromatic one on the way home",
                  "Soul", "Sophisticated", "Advanced", 78, "C major", P,
                  { { "Cmaj7", 8 }, { "Dm7", 8 }, { "Ebmaj7", 4 }, { "Dbmaj7", 4 }, { "Cmaj7", 8 } },
                  { "Five chords: Cmaj7 and Dm7 take two bars each, Ebmaj7 and Dbmaj7 one bar each, and Cmaj7 the last two. In C major they read Imaj7, ii7, bIIImaj7, bIImaj7 and Imaj7.",
                    "Ebmaj7 is borrowed from C minor. Dbmaj7 belongs to neither C major nor C minor: it is a chromatic chord, there only because its root lies a half step above the tonic.",
                    "The bass moves D, Eb, Db, C: up a half step, down a whole step, then down a half step onto the tonic. The same major-seventh shape slides along the keyboard, which is why the chromatic chord sounds smooth instead of wrong." },
                  "chromatic", standard },

                { 9, "sb_circle_back", "Circle Back", "the one-six-two-five with a dominant six",
                  "Jazz", "Swinging", "Intermediate", 132, "Bb major", P,
                  { { "Bbmaj7", 8 }, { "G7", 8 }, { "Cm7", 8 }, { "F13", 8 } },
                  { "Four chords, two bars each: Imaj7, VI7, ii7 and V13 in Bb major. It is the jazz turnaround that ends a chorus and starts the next.",
                    "G7 takes the diatonic Gm7 and raises its third to B natural, the leading tone of C. From there the roots fall by fifths, G, C, F and back to Bb, each chord the five of the next.",
                    "Compare Two Dominants under this label, which packs the same kind of secondary dominant into one-bar changes. Here each chord gets two bars, so the turnaround can be heard as a whole loop rather than a quick ending.",
                    "F13 adds G and D above the dominant seventh. The D is the thirteenth, and it is held into Bbmaj7 as its third, which ties the last chord to the first." },
                  "turnaround", standard },

                { 9, "sb_altered_five", "Altered Five", "an altered dominant in minor",
                  "Soul", "Tense", "Advanced", 72, "F minor", P,
                  { { "Fm9", 8 }, { "Bbm9", 8 }, { "Dbmaj7", 8 }, { "C7#5#9", 8 } },
                  { "Four chords, two bars each: i9, iv9, VImaj7 and V7#5#9 in F minor. The last chord is the altered dominant.",
                    "C7#5#9 raises both the fifth and the ninth of C: G sharp and D sharp. In F minor those are the key's own Ab and Eb respelled, so the only foreign note in the chord is E natural, the leading tone.",
                    "That is why the altered five sounds so dark and still resolves so strongly. Its upper notes are already in the minor key, and the E below them rises a half step to F." },
                  "altered", standard },

                { 9, "sb_sixth_chords", "Sixth Chords", "a major six that is also a minor seven",
                  "Soul", "Sweet", "Simple", 104, "C major", P,
                  { { "C6", 8 }, { "Am7", 8 }, { "Dm7", 8 }, { "G7", 8 } },
                  { "Four chords, two bars each: I6, vi7, ii7 and V7 in C major. The first two chords hold exactly the same four notes.",
                    "C6 is C, E, G and A; Am7 is A, C, E and G. Only the bass decides which of the two it is, which is why the change in bar 3 sounds like a shift of weight rather than a new chord.",
                    "A major sixth is the sweet, old-fashioned way to end on a tonic: it adds colour without the bite of a major seventh. The G7 then turns back to C6 by the plainest cadence there is." },
                  "sixths", standard },

                { 9, "sb_tritone_swap", "Tritone Swap", "the five replaced by the chord a tritone away",
                  "Jazz", "Slinky", "Advanced", 110, "C major", P,
                  { { "Dm7", 8 }, { "Db7", 8 }, { "Cmaj7", 8 }, { "A7", 8 } },
                  { "Four chords, two bars each: ii7, bII7, Imaj7 and VI7 in C major. Db7 stands where G7 would normally be.",
                    "Db7 and G7 share their tritone: F and Cb, which sounds as B. Those two notes resolve the same way in both chords, so Db7 does the work of the five while the bass falls by half steps, D, Db, C.",
                    "A7 in the last two bars is the secondary dominant of Dm7, with C sharp leading to D. So the loop ends on one substitute idea and begins again on another." },
                  "tritone sub", standard },

                { 9, "sb_no_landing", "No Landing", "the two-five that never lands",
                  "Soul", "Searching", "Advanced", 90, "E major", P,
                  { { "C#m7", 8 }, { "F#m9", 8 }, { "B7", 8 }, { "Amaj7", 8 } },
                  { "Four chords, two bars each: vi7, ii9, V7 and IVmaj7 in E major. The tonic chord never sounds.",
                    "F#m9 to B7 is a two-five aimed at E, with D sharp in B7 as the leading tone. Amaj7 answers instead, a deceptive turn to the four that keeps the loop moving.",
                    "Then Amaj7 moves up a third to C#m7 and the circle starts again without ever landing. The melody can supply the E the chords withhold." },
                  "absent tonic", standard },

                //==========================================================================
                // Label 3
                { 3, "js_four_to_one", "Four To One", "IV, I, vi, V",
                  "Pop", "Teasing", "Simple", 125, "Ab major", P,
                  { { "Db", 8 }, { "Ab", 8 }, { "Fm", 8 }, { "Eb", 8 } },
                  { "Four triads, two bars each: IV, I, vi and V in Ab major. It is the four-chord loop started on its fourth chord.",
                    "Starting on Db delays the tonic to bar 3, so the opening sounds like a question. The Eb at the end is a plain V with G, the leading tone, and it falls straight back to Db rather than to Ab, which keeps the loop teasing.",
                    "Every chord is diatonic to Ab major. The Eb major triad is what rules out Db major as the key: it needs G natural, and Db major has Gb." },
                  "four chord", keyRecordedAbMajor },

                { 3, "js_minor_start", "Minor Start", "the four-chord loop begun on the six",
                  "Pop", "Sincere", "Simple", 100, "C major", P,
                  { { "Am", 8 }, { "F", 8 }, { "C", 8 }, { "G", 8 } },
                  { "Four triads, two bars each: vi, IV, I and V in C major. They are the chords of the most common pop loop, begun on the minor one.",
                    "Beginning on Am colours the whole loop: the first thing heard is minor, so the C in bars 5 and 6 sounds like relief rather than home. The G then leads back to Am, a deceptive motion built into the repeat.",
                    "Whether this is C major or A minor is decided by the melody and the bass. With a melody that rests on C, it is the major key heard from its shadow side." },
                  "four chord", standard },

                { 3, "js_stadium_four", "Stadium Four", "the four-chord loop at full brightness",
                  "Pop", "Bright", "Simple", 128, "E major", P,
                  { { "E", 8 }, { "B", 8 }, { "C#m", 8 }, { "A", 8 } },
                  { "Four triads, two bars each: I, V, vi and IV in E major. Every chord is diatonic, and the tonic comes first.",
                    "The bass falls E, B, C sharp, A: down a fourth, up a step, down a third. Open-string guitar shapes make E major the natural key for this loop at full volume.",
                    "Compare Minor Start under this label, which uses the same four degrees in another order and key. Starting on the tonic makes this one sound certain where that one sounds shaded." },
                  "four chord", standard },

                { 3, "js_flat_seven_pop", "Flat Seven Pop", "the flat seven borrowed from minor",
                  "Pop", "Carefree", "Simple", 116, "F major", P,
                  { { "F", 8 }, { "Eb", 8 }, { "Bb", 8 }, { "F", 8 } },
                  { "Four triads, two bars each: I, bVII, IV and I in F major. Eb is borrowed from F minor.",
                    "Eb brings E flat into a major key, the flat seventh. It steps down to Bb, and Bb returns to F by the plagal move, so the loop never uses a dominant.",
                    "The bVII lies a whole step below the tonic and the IV a fourth above it, which makes the loop sound open and easy. It is the borrowed chord of classic rock and of carefree pop choruses." },
                  "borrowed", standard },

                { 3, "js_dark_four", "Dark Four", "a flat six and a minor four in a major key",
                  "Pop", "Dramatic", "Intermediate", 92, "D major", P,
                  { { "D", 8 }, { "Bb", 8 }, { "G", 8 }, { "Gm", 8 } },
                  { "Four triads, two bars each: I, bVI, IV and iv in D major. Two of the four chords come from D minor.",
                    "Bb is the flat six and Gm the minor four, and both carry Bb, the note D minor has where D major has B. Mixing them into a major loop is modal mixture, and it gives a bright key a dramatic shadow.",
                    "Bb falls to G by a third and G turns minor in place, B down to Bb. Then the Bb in Gm falls a half step to A, the fifth of D, as the loop restarts.",
                    "Compare Flat Seven Pop under this label, which borrows a single chord. Here the loop borrows two and sounds far darker for it." },
                  "mixture", standard },

                { 3, "js_plain_scale", "Plain Scale", "four chords from the major scale, starting on the four",
                  "Pop", "Sincere", "Simple", 108, "G major", P,
                  { { "Cadd9", 8 }, { "D", 8 }, { "Bm", 8 }, { "Em", 8 } },
                  { "Four chords, two bars each: IVadd9, V, iii and vi in G major. Every note is diatonic, and the tonic chord never sounds.",
                    "IV to V rises a whole step and sets up G, but the loop moves to Bm instead, which shares B and D with the tonic. Then Em, the relative minor, ends the phrase.",
                    "Simple as it is, the loop avoids every strong cadence. That keeps a pop verse floating until the chorus brings the tonic in.",
                    "Cadd9 adds D, the ninth, to the opening chord. That D is also the root of the next chord, so the first change sounds prepared." },
                  "diatonic", orderUnverified },

                { 3, "js_rising_steps", "Rising Steps", "the bass climbs the scale",
                  "Pop", "Eager", "Intermediate", 120, "A major", P,
                  { { "A", 8 }, { "Bm7", 8 }, { "C#m7", 8 }, { "D", 8 } },
                  { "Four chords, two bars each: I, ii7, iii7 and IV in A major. The bass climbs A, B, C sharp, D, one step per chord.",
                    "The rising line is the whole idea. Each chord is the scale's own chord on the next step, so the harmony lifts without a single accidental.",
                    "The loop ends on D and falls back a fourth to A, the plagal return. After three rising steps the drop sounds like a breath before the climb starts again.",
                    "Keep the sevenths on Bm7 and C#m7: their A and B are the notes of the tonic and the second, held above a moving bass. Triads alone would make the climb sound blunt." },
                  "rising", standard },

                //==========================================================================
                // Label 10
                { 10, "nc_phrygian_edge", "Phrygian Edge", "the flat two of Phrygian",
                  "Trap", "Sinister", "Advanced", 140, "E minor", P,
                  { { "Em", 8 }, { "F", 8 }, { "G", 8 }, { "F", 8 } },
                  { "Four triads, two bars each: i, bII, III and bII in E minor. The F major chord is the flat two, a half step above the tonic.",
                    "F natural is what turns E minor into E Phrygian. The half step from F down to E in the bass is the darkest move in the modal system, and it is the sound of cinematic trap.",
                    "The loop ends on F, so every restart is that half-step fall. G in the middle is the relative major, a moment of light between two flat twos.",
                    "Keep the voicings close and low. The clash of F against the E of the melody is the point, and a wide voicing softens it." },
                  "phrygian", standard },

                { 10, "nc_neapolitan_stair", "Neapolitan Stair", "the Neapolitan leads to the five",
                  "Trap", "Foreboding", "Advanced", 150, "A minor", P,
                  { { "Am", 16 }, { "Bb", 8 }, { "E7", 8 } },
                  { "Three chords: Am holds four bars, Bb takes two and E7 the last two. In A minor that is i, bII and V7.",
                    "Bb is the Neapolitan, the major chord on the flat second. Its F falls a half step to E, its Bb rises a half step to B and its D is held as the seventh of E7, so it slides into the dominant by half steps.",
                    "E7 then carries G sharp, the leading tone, back to A. The Neapolitan is a classical pre-dominant, and in a slow cinematic loop it sounds like a door opening onto something worse.",
                    "Compare Phrygian Edge under this label, which also uses the chord a half step above the tonic. There it falls straight home; here it goes through the dominant first." },
                  "neapolitan", standard },

                { 10, "nc_icy_pair", "Icy Pair", "the minor one and the flat six in sevenths",
                  "Trap", "Icy", "Simple", 146, "Bb minor", V,
                  { { "Bbm7", 8 }, { "Gbmaj7", 8 }, { "Bbm7", 8 }, { "Gbmaj7", 8 } },
                  { "Two chords, two bars each, twice: i7 and VImaj7 in Bb minor. The chords share three notes.",
                    "Bbm7 is Bb, Db, F and Ab; Gbmaj7 is Gb, Bb, Db and F. Only Ab moves, down a step to Gb, with the bass falling a third below it.",
                    "With so little change the loop works as a bed for a melody and an 808. The cold comes from the major seventh on the flat six." },
                  "minimal", standard },

                { 10, "nc_aeolian_epic", "Aeolian Epic", "triads down the natural minor scale",
                  "Hip-Hop", "Ominous", "Intermediate", 96, "D minor", P,
                  { { "Dm", 8 }, { "Bb", 8 }, { "F", 8 }, { "C", 8 } },
                  { "Four triads, two bars each: i, VI, III and VII in D minor. It is the natural-minor loop of film trailers.",
                    "The two middle chords are the relative major, F, and its four, Bb, so the loop leans bright before C lifts it back to Dm by a whole step. There is no leading tone anywhere.",
                    "Played by strings in a low register with a slow hip-hop beat, the same triads become cinematic. Compare Icy Pair under this label, which gets its cold from only two chords." },
                  "aeolian", standard },

                { 10, "nc_sharp_three", "Sharp Three", "a chromatic major chord a third above the tonic",
                  "Hip-Hop", "Eerie", "Advanced", 88, "C minor", P,
                  { { "Cm", 8 }, { "Ab", 8 }, { "E", 8 }, { "G", 8 } },
                  { "Four triads, two bars each: i, VI, #III and V in C minor. E major is the chromatic chord.",
                    "E major holds G sharp and B, notes from outside C minor. Its G sharp sounds the same as the Ab of the chord before it, and that shared sound is what lets the leap from Ab to E work.",
                    "G major keeps the B, now heard as the leading tone, and turns the loop home to Cm. Film composers use this chromatic mediant for moments that should feel uncanny." },
                  "chromatic", notConfident },

                //==========================================================================
                // Label 1
                { 1, "km_relative_lift", "Relative Lift", "the relative major lifts the middle",
                  "Hip-Hop", "Steady", "Simple", 92, "C# minor", P,
                  { { "C#m7", 8 }, { "Amaj7", 8 }, { "E", 8 }, { "B", 8 } },
                  { "Four chords, two bars each, straight down C# natural minor: i7, VImaj7, III and VII. The E in bars 5 and 6 is the relative major, and for two bars the loop sounds almost bright.",
                    "The B major triad is the flat seven: it has no B sharp, the leading tone, so the return to C#m7 is a modal lift of a whole step. Compare Flat Seven Rise under this label, which makes the same return in A minor.",
                    "The top voice can hold E across the first three chords: it is the third of C#m7, the fifth of Amaj7 and the root of E. It steps down to D sharp over the B, then back up as the loop restarts." },
                  "aeolian", standard },

                //==========================================================================
                // Label 5
                { 5, "dw_seventh_on_one", "Seventh On One", "the tonic made a dominant of the four",
                  "Gospel", "Exultant", "Advanced", 92, "E major", P,
                  { { "E", 8 }, { "E7", 8 }, { "A6", 8 }, { "B7", 8 } },
                  { "Four chords, two bars each: I, I7, IV6 and V7 in E major. The tonic turns into a dominant seventh in bar 3.",
                    "E7 adds D natural, a note outside the key, and that flat seventh makes E sound like the five of A. So E7 is a secondary dominant, and the A6 arrives as if it were a new tonic.",
                    "B7 then restores the key with D sharp, its leading tone. Within eight bars the D moves from natural to sharp, and the ear follows the bass home.",
                    "Gospel players hit the I7 hard, often with the seventh in the top voice. It is the moment in a shout chorus where the congregation knows the four chord is coming." },
                  "secondary dominant", standard },

                { 5, "dw_bass_climb", "Bass Climb", "a chromatic climb from the tonic to the two",
                  "Gospel", "Rapturous", "Intermediate", 84, "C major", P,
                  { { "C", 8 }, { "A7/C#", 8 }, { "Dm", 8 }, { "G7", 8 } },
                  { "Four chords, two bars each: I, VI7 over C sharp, ii and V7 in C major. The bass climbs C, C sharp, D, then drops to G.",
                    "A7/C# is the secondary dominant of Dm with its third in the bass. That C sharp is outside the key and rises a half step into D, so the bass line itself is chromatic.",
                    "G7 closes the loop with a plain dominant, B rising to C. The climb and the cadence together are the backbone of countless gospel turnarounds." },
                  "chromatic", standard },

                { 5, "dw_sunday_amen", "Sunday Amen", "the four leads home by the amen",
                  "Gospel", "Reverent", "Simple", 64, "D major", P,
                  { { "D", 8 }, { "Em7", 8 }, { "G", 8 }, { "D", 8 } },
                  { "Four chords, two bars each: I, ii7, IV and I in D major. The loop ends with the plagal cadence, IV to I.",
                    "G to D keeps the note D in place and moves the others down by step: G to F sharp and B to A. No leading tone is involved, which is why the amen sounds calm rather than final.",
                    "Em7 before it shares G and B with the IV, so the middle of the loop is one long subdominant colour. The tonic at the end then sounds like rest after a long breath out." },
                  "plagal", standard },

                { 5, "dw_rising_praise", "Rising Praise", "the bass rises through the scale",
                  "Gospel", "Triumphant", "Intermediate", 96, "F# major", P,
                  { { "F#", 8 }, { "G#m7", 8 }, { "A#m7", 8 }, { "Bmaj7", 8 } },
                  { "Four chords, two bars each: I, ii7, iii7 and IVmaj7 in F# major. The bass climbs F#, G#, A#, B.",
                    "Every chord is diatonic, so the rise is carried by the bass and the growing weight of the voicings. Gospel choirs push the dynamics up with each step.",
                    "The loop ends on the IVmaj7, Bmaj7, and drops back a fourth to F#. Compare Rising Bass under this label, which climbs with an inversion and ends on the five.",
                    "The major seventh on the last chord, A sharp, is the third of the tonic held above the four. It makes the drop back to F# sound like a return rather than a fall." },
                  "rising", standard },

                { 5, "dw_flat_six_seven", "Flat Six Seven", "two borrowed chords climb to the tonic",
                  "Gospel", "Triumphant", "Intermediate", 72, "C major", P,
                  { { "C", 8 }, { "Ab", 8 }, { "Bb", 8 }, { "C", 8 } },
                  { "Four triads, two bars each: I, bVI, bVII and I in C major. Ab and Bb are borrowed from C minor.",
                    "Ab to Bb to C climbs two whole steps, a cadence with no dominant in it. The borrowed chords carry Ab, Eb and Bb, and the C major triad at the end restores E natural with a feeling of triumph.",
                    "That is modal mixture used as a fanfare. Church organists have long closed a hymn this way, and gospel players keep the habit." },
                  "mixture", standard },

                { 5, "dw_gospel_walkup", "Gospel Walkup", "the four, the one over its third, the two and the five",
                  "Gospel", "Joyful", "Advanced", 112, "Ab major", P,
                  { { "Db", 8 }, { "Ab/C", 8 }, { "Bbm7", 8 }, { "Eb9", 8 } },
                  { "Four chords, two bars each: IV, I over C, ii7 and V9 in Ab major. It is the gospel progression that starts on the four.",
                    "Ab/C puts the tonic over its third, so the bass falls Db to C and then on to Bb: a stepwise walk down from the four to the two. Only then does the bass leap to Eb for the dominant.",
                    "Eb9 carries G, the leading tone, and F on top as its ninth. Gospel players fill the space between Eb9 and Db with a run that leads back to the four, which is where the loop restarts.",
                    "The tonic appears only in first inversion. A root-position Ab would stop the music; the inversion keeps the congregation moving." },
                  "gospel", simplified },

                { 5, "dw_five_chord_turn", "Five Chord Turn", "the turnaround in one-bar steps",
                  "Gospel", "Fervent", "Intermediate", 108, "Bb major", P,
                  { { "Bb", 8 }, { "G7", 8 }, { "Cm7", 4 }, { "F7", 4 }, { "Bb6", 8 } },
                  { "Five chords: Bb and G7 take two bars each, Cm7 and F7 one bar each, and Bb6 the last two. In Bb major they read I, VI7, ii7, V7 and I6.",
                    "G7 is the secondary dominant of Cm7: its B natural leads up to C. From there the roots fall by fifths, C to F to Bb, and the two short bars push the cadence forward.",
                    "Compare Circle Back under Soren Blaise Type, which plays the same turnaround in even two-bar steps. Here the shorter ii7 and V7 make the arrival on Bb land harder." },
                  "turnaround", standard },

                { 5, "dw_homely_triads", "Homely Triads", "the one, six, four, five in plain triads",
                  "Soul", "Homely", "Simple", 88, "G major", P,
                  { { "G", 8 }, { "Em", 8 }, { "C", 8 }, { "D", 8 } },
                  { "Four triads, two bars each: I, vi, IV and V in G major. It is the classic doo-wop loop, with nothing added.",
                    "Without sevenths the chords ring clearly and a vocal group can supply its own harmony above them. The bass falls G, E, C and rises to D, then up a fourth to G.",
                    "D, the plain V, carries F sharp, which rises to G at the restart. Compare Plain Cadence under this label, which reaches its V without the relative minor.",
                    "Triads suit the old soul sound because every note of the chord is doubled somewhere, in the horns, the choir or the guitar. Extensions would blur that." },
                  "triads", standard },

                { 5, "dw_falling_inversions", "Falling Inversions", "inversions carry the bass down",
                  "Soul", "Gentle", "Simple", 78, "F major", P,
                  { { "F", 8 }, { "C/E", 8 }, { "Bb/D", 8 }, { "C", 8 } },
                  { "Four chords, two bars each: I, V over E, IV over D and V in F major. The bass falls F, E, D, then C.",
                    "Both inversions put the third of the chord in the bass. That is what lets the line move by step: without them the bass would leap from F to C to Bb.",
                    "The last chord, C in root position, is the V, and it falls back to F as the loop restarts. Compare Walking Hymn under this label, which walks further down the same scale with the same C/E." },
                  "inversion", standard },

                //==========================================================================
                // Label 11
                { 11, "ms_night_aeolian", "Night Aeolian", "sevenths and triads in natural minor",
                  "R&B", "Nocturnal", "Intermediate", 72, "F# minor", P,
                  { { "F#m7", 8 }, { "Bm7", 8 }, { "D", 8 }, { "E", 8 } },
                  { "Four chords, two bars each: i7, iv7, VI and VII in F# minor. All of them come from natural minor.",
                    "The two minor chords carry sevenths and the two major chords are plain triads. That split gives the loop a soft first half and a bright, rising second half.",
                    "D to E climbs a whole step and E climbs another back to F#m7. Compare Cold Minor under Rook Alvarez Type, which uses the same key as bare triads ending on the minor five." },
                  "aeolian", orderUnverified },

                { 11, "ms_dorian_climb", "Dorian Climb", "a climb through the Dorian scale",
                  "Latin", "Festive", "Simple", 104, "D minor", P,
                  { { "Dm7", 8 }, { "Em7", 8 }, { "F", 8 }, { "G", 8 } },
                  { "Four chords, two bars each: i7, ii7, III and IV in D minor. The bass climbs D, E, F, G.",
                    "Em7 and G both hold B natural, the Dorian sixth: in plain D minor they would be a half-diminished chord and Gm. The major IV at the top of the climb is the brightest chord of the mode.",
                    "A Latin piano part would break each chord into a repeating pattern, and the Dorian colour keeps the minor key dancing rather than sad. G falls back a fourth to Dm7 as the loop restarts.",
                    "Compare Dorian Walk under Kilo Marsh Type, which uses Em as its Dorian mark in a much busier rhythm. There the Dorian note passes in a bar; here it colours half the loop." },
                  "dorian", standard },

                { 11, "ms_circling_four", "Circling Four", "a tonic avoided on every side",
                  "R&B", "Unsettled", "Advanced", 86, "Eb major", P,
                  { { "Abmaj9", 8 }, { "Bb", 8 }, { "Gm7", 8 }, { "Cm7", 8 } },
                  { "Four chords, two bars each: IVmaj9, V, iii7 and vi7 in Eb major. The tonic never sounds.",
                    "Abmaj9 to Bb is a four-five that wants Eb next. Gm7 answers instead, sharing G and Bb with the expected tonic, and Cm7 carries the loop further away.",
                    "Cm7 then falls a third to Abmaj9, and the circle begins again. The tonic is everywhere in the melody and nowhere in the chords." },
                  "absent tonic", standard },

                { 11, "ms_flat_six_glow", "Flat Six Glow", "a borrowed flat six between the one and the four",
                  "Soul", "Radiant", "Intermediate", 94, "A major", P,
                  { { "Amaj7", 8 }, { "Fmaj7", 8 }, { "D", 8 }, { "E9", 8 } },
                  { "Four chords, two bars each: Imaj7, bVImaj7, IV and V9 in A major. Fmaj7 is borrowed from A minor.",
                    "Fmaj7 brings F and C natural into the key, the flat sixth and flat third. It shares A and E with the tonic, so the borrowed chord sounds like the tonic's own shadow rather than a new key.",
                    "D and E9 then return to plain A major, and E9 leads home with G sharp. One borrowed chord followed by a diatonic cadence is the most common way to use the minor key inside a major one." },
                  "borrowed", standard },

                { 11, "ms_minor_cadence", "Minor Cadence Six", "the minor four in first inversion",
                  "R&B", "Smouldering", "Advanced", 70, "D minor", P,
                  { { "Dm", 16 }, { "Gm6/Bb", 8 }, { "A7", 8 } },
                  { "Three chords: Dm holds four bars, Gm6 over Bb takes two and A7 the last two. In D minor that is i, iv6 over Bb and V7.",
                    "Gm6/Bb is the four chord with its third, Bb, in the bass and E added as its sixth. Bb falls a half step to A, the root of the dominant, so the bass leads the cadence.",
                    "A7 brings C sharp, the leading tone, and returns to Dm. It is a full minor cadence, four to five to one, dressed in the sixth chord of old R&B ballads." },
                  "cadence", standard },

                { 11, "ms_gentle_amen", "Gentle Amen", "a two-five that resolves to the four before home",
                  "Soul", "Content", "Simple", 82, "Bb major", P,
                  { { "Cm7", 8 }, { "F9", 8 }, { "Ebmaj7", 8 }, { "Bbmaj7", 8 } },
                  { "Four chords, two bars each: ii7, V9, IVmaj7 and Imaj7 in Bb major. The tonic arrives only in the last two bars, and from the four.",
                    "F9 sets up Bb with its A, the leading tone, but the loop steps past it to Ebmaj7. The tonic then arrives by the plagal move, Eb to Bb, which is softer than the dominant it replaced.",
                    "The A of F9 falls a step to G in Ebmaj7, and its Eb is held as the root of the next chord. A soft plagal close after a withheld cadence is a soul ballad habit." },
                  "plagal", standard },

                { 11, "ms_sensual_pair", "Sensual Pair", "the one and the four, four bars each",
                  "R&B", "Sultry", "Simple", 66, "Ab major", V,
                  { { "Abmaj7", 16 }, { "Dbmaj9", 16 } },
                  { "Two chords, four bars each: Imaj7 and IVmaj9 in Ab major. A slow R&B ballad can sit on this for a whole verse.",
                    "Abmaj7 and Dbmaj9 share three notes, Ab, C and Eb. So the change moves only the bass and one voice, G falling a whole step to F.",
                    "The ninth of the four, Eb, is the fifth of the tonic held over. That is why the vamp sounds like one colour shifting its weight rather than two chords taking turns." },
                  "vamp", standard },

                { 11, "ms_fraught_five", "Fraught Five", "an augmented dominant after the flat six",
                  "R&B", "Fraught", "Advanced", 78, "Bb minor", P,
                  { { "Bbm7", 8 }, { "Ebm9", 8 }, { "Gbmaj7", 8 }, { "Faug7", 8 } },
                  { "Four chords, two bars each: i7, iv9, VImaj7 and Vaug7 in Bb minor. The last chord is an altered dominant.",
                    "Faug7 is F, A, C sharp and Eb. Its A is the leading tone, from outside the natural minor scale, and its raised fifth, C sharp, is the key's own Db, so the chord leans on the tonic from both sides.",
                    "Compare Altered Five under Velma Oaks Type, which reaches the same chord from a half-diminished two. Here it follows the flat six, and Gbmaj7 shares F and Db with it, so the altered chord grows out of the one before it." },
                  "altered", standard },

                { 11, "ms_lydian_float", "Lydian Float", "the raised four of Lydian",
                  "Soul", "Weightless", "Intermediate", 80, "C major", P,
                  { { "Cmaj7", 8 }, { "D/C", 8 }, { "Em7", 8 }, { "D", 8 } },
                  { "Four chords, two bars each: Imaj7, II over C, iii7 and II in C major. The D major chord is the Lydian mark, first over the tonic in the bass, then on its own root.",
                    "D major holds F sharp, the raised fourth of C. That one note turns the major scale into C Lydian, the brightest of the modes, and it keeps the loop floating instead of pulling toward a cadence.",
                    "There is no four chord and no five chord in the loop, so nothing but the opening tonic defines the key. Em7 shares E, G and B with Cmaj7, which lets the loop fall back to it smoothly.",
                    "D/C keeps the bass on C while the D triad sounds above it, so bars 3 and 4 are the tonic with a raised fourth on top. Only in the last two bars does the bass move to D." },
                  "modal", standard },

                //==========================================================================
                // Label 12
                { 12, "ca_rustic_drone", "Rustic Drone", "two open chords and an added ninth",
                  "Folk", "Rustic", "Simple", 96, "G major", V,
                  { { "G", 8 }, { "C", 8 }, { "Gadd9", 8 }, { "C", 8 } },
                  { "Two chords, two bars each, twice: I and IV in G major, with the second tonic played as Iadd9. It is a folk guitar pattern in its barest form.",
                    "G and C share the note G, and on a guitar the open strings ring through both shapes. The added A in Gadd9 is the ninth, a passing colour rather than a new chord.",
                    "Minimal loops like this leave the song to the voice. Nothing in the harmony competes with the words." },
                  "minimal", simplified },

                { 12, "ca_hazy_six", "Hazy Six", "a borrowed flat six in a bright key",
                  "Indie", "Bleary", "Intermediate", 112, "E major", P,
                  { { "E", 8 }, { "Cmaj7", 8 }, { "A", 8 }, { "E", 8 } },
                  { "Four chords, two bars each: I, bVImaj7, IV and I in E major. Cmaj7 is borrowed from E minor.",
                    "Cmaj7 holds C and G natural, the flat sixth and flat third of the key, and it shares E and B with the tonic. The borrowed chord sounds like the tonic slipping out of focus.",
                    "A then returns to E by the plagal step, so the loop closes without a dominant. Indie guitar bands use a borrowed chord like this to keep a bright key hazy.",
                    "Compare Rustic Drone under this label, which keeps to two diatonic chords. Here one borrowed chord does the colouring that the voice would otherwise have to do." },
                  "borrowed", standard },

                { 12, "ca_usual_order", "Usual Order", "I, V, vi, IV",
                  "Pop", "Cheerful", "Simple", 104, "C major", P,
                  { { "C", 8 }, { "G", 8 }, { "Am", 8 }, { "F", 8 } },
                  { "Four triads, two bars each: I, V, vi and IV in C major. It is the four-chord loop in its usual order.",
                    "The bass moves C, G, A, F: down a fourth, up a step, down a third. Most neighbours share notes, Am and F share A and C, and F and C share C, so the loop runs smoothly on piano or guitar.",
                    "Compare Four Chord Song under Lark Devereaux Type, which plays the same shape in G major. The letters differ; the numerals are the same." },
                  "four chord", standard },

                { 12, "ca_long_four", "Long Four", "a long four before a short tonic",
                  "Pop", "Tranquil", "Simple", 54, "F major", P,
                  { { "Bb", 16 }, { "F", 8 }, { "C", 8 } },
                  { "Three chords: Bb holds four bars, then F and C take two bars each. In F major that is IV, I and V.",
                    "The phrasing is the idea. Opening on a long IV delays the tonic to bar 5, so the first half of the loop is an upbeat and the second half the answer.",
                    "C, the V, ends the loop and leads back to Bb rather than to F. The tonic therefore lasts only two bars of eight, which makes it feel precious at this slow tempo." },
                  "phrasing", standard },
            };
            // Each call yields the same address and count, so makeBuiltInStudies can ask once for
            // the count and again for the loop and see the same rows both times.
            return { rows, std::size (rows) };
        }

        //==============================================================================
        struct ReferenceRow
        {
            // A number from 1 to 5 is needed for a proper lookup. juce::StringArray answers an
            // index out of range with an empty string, so a wrong number would not crash but would
            // leave the study with an empty category.
            int category;           // 1..5, an index into getCategoryNames plus one
            // Starts with "ref_", which none of the label prefixes does, so the ids of the two
            // tables cannot collide. It is written out and not derived from the title, and need
            // not contain all of it: ref_harrowgate and ref_checkout_clause keep only a part.
            const char* id;
            // Used whole; unlike the title of a supplied study, it gets no " Type" at the end.
            const char* title;      // UTF-8
            // Some of these hold letters such as ñ, ö or é, which UTF-8 stores as two bytes each,
            // so they would come out wrong if they were read as ASCII. makeReferenceStudy copies
            // the text directly, without the label lookup that the supplied studies go through.
            const char* artist;     // UTF-8
            // Neither finer nor coarser than the category throughout: categories 1 and 3 both use
            // "Hip-Hop", while category 5 divides into "Neo-Soul", "Classic R&B" and "Gospel". So
            // neither field can be worked out from the other. It is passed without the UTF-8
            // helper and has to be ASCII.
            const char* genre;
        };

        // The reference records, category by category.
        Rows<ReferenceRow> getReferenceRows()
        {
            // These rows hold names and no music. validateStudy reports a pending record that
            // carries chords, a BPM or a key, so a record can gain those only together with
            // another status. The rows stand in blocks by category number, and that alone gives
            // the output its order by category; nothing sorts them later, so a row added in the
            // wrong block stays there.
            static const ReferenceRow rows[] =
            {
                // Classic Hip-Hop
                { 1, "ref_brick_psalms",     "Brick Psalms",               "Dolo Fenwick",             "Hip-Hop" },
                { 1, "ref_tape_hiss",        "Tape Hiss Sermon",           "Quarry Kings",             "Hip-Hop" },
                { 1, "ref_crate_digger",     "Crate Digger's Lament",      "Ollie Brisk",              "Hip-Hop" },
                { 1, "ref_subway_ledger",    "Subway Ledger",              "The Gravel Poets",         "Hip-Hop" },
                { 1, "ref_boom_almanac",     "Boom Almanac",               "Raze Lindqvist",           "Hip-Hop" },
                { 1, "ref_stoop_theory",     "Stoop Theory",               "Marcus Vey & the Undertow", "Hip-Hop" },
                { 1, "ref_dusty_meridian",   "Dusty Meridian",             "Señor Plinth",             "Hip-Hop" },
                { 1, "ref_vinyl_cathedral",  "Vinyl Cathedral",            "Ten Paces North",          "Hip-Hop" },
                { 1, "ref_block_geometry",   "Block Geometry",             "Cipher Halloway",          "Hip-Hop" },
                { 1, "ref_rooftop_fable",    "Rooftop Fable",              "Jomo Kestrel",             "Hip-Hop" },
                { 1, "ref_sample_alibi",     "Sample Alibi",               "Lo-Fi Magistrates",        "Hip-Hop" },
                { 1, "ref_chalk_outline",    "Chalk Outline Waltz",        "Dezzy Marlowe",            "Hip-Hop" },
                { 1, "ref_ninety_four",      "Ninety-Four Degrees",        "The Attic Syndicate",      "Hip-Hop" },
                { 1, "ref_break_ritual",     "Break Ritual",               "Kwame Ostrander",          "Hip-Hop" },
                { 1, "ref_corner_hymnal",    "Corner Hymnal",              "Ramsey Quill",             "Hip-Hop" },
                { 1, "ref_iron_lullaby",     "Iron Lullaby",               "Fable Brothers Union",     "Hip-Hop" },
                { 1, "ref_dialect",          "Dialect of Static",          "Renzo Abernathy",          "Hip-Hop" },
                { 1, "ref_paper_armor",      "Paper Armor",                "Tovah Grimsby",            "Hip-Hop" },
                { 1, "ref_loop_diary",       "Loop Diary",                 "Benedikt Sörensen Crew",   "Hip-Hop" },
                { 1, "ref_stairwell_echo",   "Stairwell Echo",             "Gutter Almanac",           "Hip-Hop" },

                // Modern R&B
                { 2, "ref_velvet_static",    "Velvet Static",              "Noor Ellery",              "R&B" },
                { 2, "ref_checkout_clause",  "Late Checkout Clause",       "Cassius Wren",             "R&B" },
                { 2, "ref_glass_bedroom",    "Glass Bedroom",              "Amaris Toulouse",          "R&B" },
                { 2, "ref_slow_orbit",       "Slow Orbit",                 "Juniper Hale",             "R&B" },
                { 2, "ref_silk_receipts",    "Silk Receipts",              "Teodora Blaine",           "R&B" },
                { 2, "ref_afterglow_memo",   "Afterglow Memo",             "Kairo Velasquez-Wynn",     "R&B" },
                { 2, "ref_duvet_protocol",   "Duvet Protocol",             "Sienna Marchetti",         "R&B" },
                { 2, "ref_blue_hour",        "Blue Hour Bargain",          "Dorian Abeyta-Holt",       "R&B" },
                { 2, "ref_mirror_tint",      "Mirror Tint",                "Zélie Marchand",           "R&B" },
                { 2, "ref_soft_alarm",       "Soft Alarm",                 "Priya Castellane",         "R&B" },
                { 2, "ref_honey_voltage",    "Honey Voltage",              "Lennox Abara",             "R&B" },
                { 2, "ref_undertow",         "Undertow Sonnet",            "Ines Valcourt",            "R&B" },
                { 2, "ref_satin_detour",     "Satin Detour",               "Rafferty Lune",            "R&B" },
                { 2, "ref_low_light",        "Low Light Letters",          "Maëlle Osei",              "R&B" },
                { 2, "ref_heat_mirage",      "Heat Mirage",                "Talia Brookside",          "R&B" },
                { 2, "ref_graveyard_rota",   "Graveyard Rota Lovers",      "Odell Fairweather",        "R&B" },
                { 2, "ref_cashmere_code",    "Cashmere Code",              "Yara Lindholm",            "R&B" },
                { 2, "ref_fading_signal",    "Fading Signal",              "Bastian Cole-Reyes",       "R&B" },
                { 2, "ref_champagne_ache",   "Champagne Ache",             "Nia Delacroix",            "R&B" },
                { 2, "ref_second_drawer",    "Second Drawer Receipt",      "Emrys Okoro",              "R&B" },

                // Melodic Hip-Hop
                { 3, "ref_neon_grief",       "Neon Grief",                 "Lil Marrow",               "Hip-Hop" },
                { 3, "ref_rain_on_chrome",   "Rain on Chrome",             "Yung Solstice",            "Hip-Hop" },
                { 3, "ref_kite_string",      "Kite String Choir",          "Deshawn Arcadia",          "Hip-Hop" },
                { 3, "ref_coin_fountain",    "Coin Fountain Static",       "Kid Lantern",              "Hip-Hop" },
                { 3, "ref_exit_ramp",        "Exit Ramp Elegy",            "Rio Vantage",              "Hip-Hop" },
                { 3, "ref_cloud_ledger",     "Cloud Ledger",               "Jaylen Ashgrove",          "Hip-Hop" },
                { 3, "ref_auto_pilot",       "Autopilot Prayer",           "Lucid Marquee",            "Hip-Hop" },
                { 3, "ref_starlight_debt",   "Starlight Debt",             "Nico Pálmason",            "Hip-Hop" },
                { 3, "ref_broken_halo",      "Broken Halo Parade",         "Trey Everglow",            "Hip-Hop" },
                { 3, "ref_moonlit_tab",      "Moonlit Tab",                "Sable Nomad",              "Hip-Hop" },
                { 3, "ref_glass_lungs",      "Glass Lungs",                "Mack Riviera",             "Hip-Hop" },
                { 3, "ref_echo_chamber",     "Echo Chamber Hymn",          "Lil Cassette",             "Hip-Hop" },
                { 3, "ref_violet_hours",     "Violet Hours",               "Andrés Quintero-Bloom",    "Hip-Hop" },
                { 3, "ref_lost_signal",      "Lost Signal Lullaby",        "Yung Meridian",            "Hip-Hop" },
                { 3, "ref_dream_tax",        "Dream Tax",                  "Ezra Blackwood",           "Hip-Hop" },
                { 3, "ref_soft_armor",       "Soft Armor",                 "Kenji Orlov",              "Hip-Hop" },
                { 3, "ref_melt_away",        "Melt Away Motel",            "Pim Ambrosia",             "Hip-Hop" },
                { 3, "ref_harrowgate",       "Halfway to Harrowgate",      "Tavion Pryce",             "Hip-Hop" },
                { 3, "ref_faded_denim",      "Faded Denim Psalm",          "Lil Brume",                "Hip-Hop" },
                { 3, "ref_sunday_scar",      "Sunday Scar",                "Mo Caravelle",             "Hip-Hop" },

                // Trap & Cinematic
                { 4, "ref_onyx_turnstile",   "Onyx Turnstile",             "Vandal Okonkwo-Pry",       "Trap" },
                { 4, "ref_iron_crown",       "Iron Crown Requiem",         "Lord Vesper",              "Trap" },
                { 4, "ref_smoke_cathedral",  "Smoke Cathedral",            "Big Obsidian",             "Trap" },
                { 4, "ref_midnight_heist",   "Midnight Heist Overture",    "Draco Vale",               "Trap" },
                { 4, "ref_frostbit_empire",  "Frostbitten Empire",         "Kasimir Dusk",             "Trap" },
                { 4, "ref_warpaint_sums",    "Warpaint Arithmetic",        "Young Tundra",             "Trap" },
                { 4, "ref_phantom_ledger",   "Phantom Ledger",             "Quez Montague",            "Trap" },
                { 4, "ref_eclipse_vault",    "Eclipse Vault",              "Zane Ravencroft",          "Trap" },
                { 4, "ref_marble_throne",    "Marble Throne",              "Corvid Amsel",             "Trap" },
                { 4, "ref_opera_of_ash",     "Opera of Ash",               "Lil Requiem",              "Trap" },
                { 4, "ref_steel_choir",      "Steel Choir",                "Kingpin Ostrova",          "Trap" },
                { 4, "ref_ghost_motorcade",  "Ghost Motorcade",            "Dre Sepulveda",            "Trap" },
                { 4, "ref_frozen_ambition",  "Frozen Ambition",            "Baby Corsair",             "Trap" },
                { 4, "ref_night_regiment",   "Night Regiment",             "Tariq Obelisk",            "Trap" },
                { 4, "ref_velvet_guillo",    "Velvet Guillotine",          "Skully Marquez",           "Trap" },
                { 4, "ref_cinder_anthem",    "Cinder Anthem",              "Jünger Vox",               "Trap" },
                { 4, "ref_rust_moon",        "Rust Moon Ledger",           "Maximo Thorne",            "Trap" },
                { 4, "ref_crystal_siege",    "Crystal Siege",              "Obi Dominion",             "Trap" },
                { 4, "ref_parade_permit",    "Shadow Parade Permit",       "Lil Monolith",             "Trap" },
                { 4, "ref_dynasty_census",   "Final Dynasty Census",       "Kaiser Nkemelu",           "Trap" },

                // Neo-Soul, Gospel & Classic R&B
                { 5, "ref_honeyed_porch",    "Honeyed Porch",              "Adaeze Lyle-Harrow",       "Neo-Soul" },
                { 5, "ref_cedar_incense",    "Cedar Incense",              "Marisol Attaway",          "Neo-Soul" },
                { 5, "ref_cinnamon_letter",  "Cinnamon Epistle",           "Malik Fontaine",           "Neo-Soul" },
                { 5, "ref_tea_kettle",       "Tea Kettle Blues",           "Imani Rosethorn",          "Neo-Soul" },
                { 5, "ref_bay_window",       "Bay Window Sunday",          "Obadiah Lark",             "Neo-Soul" },
                { 5, "ref_linen_love",       "Linen Love",                 "Keziah Morrow",            "Neo-Soul" },
                { 5, "ref_bloom_almanac",    "Slow Bloom Almanac",         "Thandiwe Arbuckle-Reyes",  "Neo-Soul" },
                { 5, "ref_amber_radio",      "Amber Radio",                "Élodie Ashcombe",          "Neo-Soul" },
                { 5, "ref_garden_sermon",    "Garden Sermon",              "Roscoe Ndiaye",            "Neo-Soul" },
                { 5, "ref_velvet_hum",       "Velvet Hum",                 "Amara Kingsley-Doe",       "Neo-Soul" },
                { 5, "ref_copper_halo",      "Copper Halo",                "Joaquín Ellsworth",        "Neo-Soul" },
                { 5, "ref_sunroom",          "Sunroom Reverie",            "Nadira Wolcott",           "Neo-Soul" },
                { 5, "ref_satin_ballroom",   "Satin Ballroom",             "The Brassfinch Five",      "Classic R&B" },
                { 5, "ref_jukebox_promise",  "Jukebox Promise",            "Lorraine Castille",        "Classic R&B" },
                { 5, "ref_doowop_heart",     "Doo-Wop Heart Attack",       "The Tenement Larks",       "Classic R&B" },
                { 5, "ref_marigold_street",  "Marigold Street Promise",    "Lemuel Prideaux",          "Classic R&B" },
                { 5, "ref_platform_nine",    "Platform Nine Serenade",     "The Quillmores",           "Classic R&B" },
                { 5, "ref_velour_goodbye",   "Velour Goodbye",             "Ottilie Marcheaux",        "Classic R&B" },
                { 5, "ref_cedar_creek",      "Cedar Creek Crossing",       "The Mount Ashby Choir",    "Gospel" },
                { 5, "ref_vestry_lantern",   "Lantern in the Vestry",      "Sister Evangeline Moss",   "Gospel" },
            };
            // These records follow the supplied ones in the finished list, so with 106 supplied
            // rows the first of them has index 106 there.
            return { rows, std::size (rows) };
        }

        // Reads the bytes of a table literal as UTF-8. Titles, artists, ideas and lessons take
        // this route. Ids, genres, moods, keys and chord symbols use the direct conversion from
        // const char*, which expects ASCII, so accented letters belong only in fields that pass
        // through here.
        juce::String text (const char* utf8)
        {
            // Null is answered with an empty string before a CharPointer_UTF8 is made from it, so
            // an omitted optional text does no harm.
            return utf8 == nullptr ? juce::String() : juce::String (juce::CharPointer_UTF8 (utf8));
        }

        // Makes a finished study from one row: it finds the label, copies chords and lessons into
        // the containers that the builder takes, calls makeSuppliedStudy and then adjusts the
        // source text. The adjustment has to come last, because the builder writes sourceReference
        // itself and would wipe out an earlier change. The row is only read, and the study holds
        // its own copies of the texts.
        Study buildSupplied (const SuppliedRow& row)
        {
            // Maps label 1 to entry 0 and label 12 to entry 11. The reference stays valid although
            // the temporary view ends with this statement, since the entry lives in the static
            // table.
            const auto& label = getLabels()[(size_t) (row.label - 1)];

            // Kept in row order, because makeOriginalStudy works out the start times from the
            // order and the lengths alone.
            std::vector<ChordStep> steps;
            // Visits eight slots at most. A row with fewer chords leaves through the break; a full
            // one ends with the array.
            for (const auto& chord : row.chords)
            {
                // The first empty slot ends the list, so a chord placed after a gap would be
                // ignored. Zero-filling puts the empty slots at the end, which is why the present
                // rows have no gap.
                if (chord.symbol == nullptr)
                    break;
                // A fresh step for each chord, so no value carries over from the one before.
                ChordStep step;
                step.symbol = chord.symbol;
                step.lengthBeats = chord.beats;
                // 0 leaves the choice to makeOriginalStudy. The lengths in the table are multiples
                // of 4, so each chord starts on a bar line and gets 102; the 84 for other
                // positions does not occur in these studies.
                step.velocity = 0;
                // A gate of 0 lets a chord sound for its whole length, so each chord of a supplied
                // study lasts until the next one begins.
                step.gateBeats = 0.0;
                steps.push_back (step);
            }

            juce::StringArray lessons;
            // A null is skipped here and does not end the loop, so the number of notes equals the
            // number of filled slots: two for av_minimal_nines, four for km_flat_seven_rise.
            // Without the test, text would turn each unused slot into an empty note.
            for (const auto* lesson : row.lessons)
                if (lesson != nullptr)
                    lessons.add (text (lesson));

            // The order is fixed: the style key first, then two tags common to the supplied rows,
            // then the row's concept, which is "aeolian" for km_minor_five. "supplied" sets these
            // studies apart from the reference records, whose single tag is "reference".
            // makeOriginalStudy adds the list to an empty one, so the positions are the same in
            // the study.
            const juce::StringArray tags { label.styleKey, "style study", "supplied", row.concept };

            // Passing the label name as the category also settles the artist: makeOriginalStudy
            // looks the category up in getArtistLabels, which reads the same label table, so the
            // match succeeds and the default artist is replaced. For km_dorian_walk the title
            // becomes "Dorian Walk Type", and the subtitle is the label name followed by " - six
            // chords, one scale, no leading tone" and the ending that makeSuppliedStudy adds.
            auto study = makeSuppliedStudy (row.id, text (row.titleStem),
                                            text (label.name) + " - " + text (row.idea),
                                            label.name, row.genre, row.mood, row.complexity, row.bpm, row.key,
                                            row.shape, steps, lessons, tags);

            // The paragraph of its own is tested first, because getCaveat answers null for it just
            // as for standard, and without this branch the row would keep the standard text. The
            // assignment replaces what makeSuppliedStudy wrote, while the << below adds to it. A
            // standard row enters neither branch and keeps the paragraph unchanged.
            if (row.provenance == keyRecordedDorian)
                study.sourceReference = dorianKeyParagraph;
            else if (const auto* caveat = getCaveat (row.provenance))
                study.sourceReference << " " << caveat;

            // The status is Study::original whatever the provenance. With chords, a BPM above 0
            // and a key text from the row, the study satisfies isPlayable.
            return study;
        }
    }

    //==================================================================================
    juce::StringArray getStyleKeys()
    {
        // Built anew on each call, so a caller may change its copy freely. Entry i belongs to the
        // same label as entry i of getArtistLabels and getIdPrefixes, because all three walk the
        // table in the same direction.
        juce::StringArray keys;
        // The same literal becomes the first tag of the supplied studies, so an entry of this list
        // can be compared with a study's tags directly, without changing letter case.
        for (const auto& label : getLabels())
            keys.add (label.styleKey);
        return keys;
    }

    // Gives the bare prefixes, "km" and not "km_". A caller that builds or tests an id has to add
    // the underscore itself, as in km_never_home.
    juce::StringArray getIdPrefixes()
    {
        juce::StringArray prefixes;
        // The twelve prefixes are distinct two-letter strings, and none of them is the beginning
        // of "ref_", so a prefix is enough to tell which label an id belongs to or that it is a
        // reference record.
        for (const auto& label : getLabels())
            prefixes.add (label.prefix);
        return prefixes;
    }

    // Goes through both tables once, without dropping or sorting a row, so the result holds 106 +
    // 100 = 206 studies. Playable studies thus already stand before the pending ones, the order
    // that isPlayableBefore asks for. The list is made anew on each call with its own strings:
    // changes to it do not reach the tables, and a caller that needs it often does better to keep
    // it.
    std::vector<Study> makeBuiltInStudies()
    {
        // Fetched once before the loops, since each call of getCategoryNames builds a new array.
        const auto categories = getCategoryNames();

        std::vector<Study> studies;
        // Makes room for the final number of studies, so the vector does not reallocate and move
        // them while it grows. Only speed depends on this; a wrong number would still give the
        // right list.
        studies.reserve (getSuppliedRows().count + getReferenceRows().count);

        // Each row gives exactly one study, so a supplied study has the same index as its row, and
        // km_flat_seven_rise is studies[0].
        for (const auto& row : getSuppliedRows())
            studies.push_back (buildSupplied (row));

        // The category number counts from 1 and the array from 0, hence the subtraction: 4 reads
        // entry 3, "Trap & Cinematic". Title and artist go through text for their accented
        // letters, while id and genre convert directly.
        for (const auto& row : getReferenceRows())
            studies.push_back (makeReferenceStudy (row.id, text (row.title), text (row.artist), row.genre,
                                                   categories[row.category - 1]));
        // The studies are returned as built. Validation is a separate step, which a caller starts
        // with validateStudy for each study.
        return studies;
    }
}

namespace dvk::dna
{
    // The order is bound to ReferenceRow::category: swapping two names would put the twenty
    // records of each into the other category. Supplied studies do not use these names, as their
    // category is a style label.
    juce::StringArray getCategoryNames()
    {
        // The last entry contains a comma of its own, so these are five names and not six. Joining
        // the list with commas and splitting it again would not give it back.
        return { "Classic Hip-Hop", "Modern R&B", "Melodic Hip-Hop", "Trap & Cinematic",
                 "Neo-Soul, Gospel & Classic R&B" };
    }

    // Reads the names through getLabels, which lies in an unnamed namespace and can be reached
    // only within this source file, so the function has to be defined here although it belongs to
    // dvk::dna. makeOriginalStudy calls it once for each study it builds and compares the names
    // with the category, letter case counting.
    juce::StringArray getArtistLabels()
    {
        juce::StringArray names;
        for (const auto& label : builtin::getLabels())
            names.add (label.name);
        return names;
    }
}
