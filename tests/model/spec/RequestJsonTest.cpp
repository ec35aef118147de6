/*
 * Checks the JSON request that a DravikSpec turns into, and the two values computed for it: the
 * human input score and the style summary. Most body checks go through sentBody, which writes the
 * request as text and parses it again, and then compare member names, their order and their
 * values. A composeMode of 1 gives the short prompt body, and the other modes tried give the
 * guided one. nothingChosen supplies a record with few choices made, so that a test can add just
 * the ones it is about.
 */
#include "model/spec/DravikSpec.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
    // The body as the backend receives it: written as JSON text and parsed back.
    juce::var sentBody (const DravikSpec& spec)
    {
        auto text = juce::JSON::toString (spec.toRequestJson());
        auto parsed = juce::JSON::parse (text);
        EXPECT_TRUE (parsed.isObject()) << text;
        return parsed;
    }

    // Names come in the order the members were added, so comparing the result also checks the
    // order in the body. A value that is not an object gives an empty list, which then fails the
    // caller's comparison.
    juce::StringArray memberNames (const juce::var& object)
    {
        juce::StringArray names;
        if (auto* o = object.getDynamicObject())
            for (auto& p : o->getProperties())
                names.add (p.name.toString());
        return names;
    }

    // The checks here do not stop the test: a value that is not an array is reported and yields an
    // empty list, and an item that is not a string is reported but still added as text.
    juce::StringArray strings (const juce::var& array)
    {
        juce::StringArray result;
        EXPECT_TRUE (array.isArray());
        if (auto* a = array.getArray())
            for (auto& item : *a)
            {
                EXPECT_TRUE (item.isString());
                result.add (item.toString());
            }
        return result;
    }

    // Only the on/off choices and the arrangement are cleared. Groove, root, scale, bpm, drums and
    // the chosen sound of each instrument family keep their defaults, so turning a family on is
    // enough to give it a sound.
    DravikSpec nothingChosen()
    {
        DravikSpec spec;
        spec.instOn.fill (false);
        spec.melody.fill (false);
        spec.harmony.fill (false);
        spec.mood.fill (false);
        spec.arrangement.clear();
        return spec;
    }
}

TEST (RequestJson, DefaultGuidedBodyMemberByMember)
{
    dvk::test::TempHome home;
    auto body = sentBody (DravikSpec());

    // There is no voiceGender here because the default record has no lyrics and no voice. The
    // order counts, as the two lists are compared item by item.
    EXPECT_EQ (memberNames (body), juce::StringArray ("mode", "bpm", "key", "scale", "groove", "grooves", "style", "humanInput",
                                                       "drums", "instruments", "melody", "harmony", "mood", "arrangement",
                                                       "lyrics", "version"));
    EXPECT_EQ (body["mode"], juce::var ("humanGuided"));
    EXPECT_TRUE (body["bpm"].isInt());
    EXPECT_EQ ((int) body["bpm"], 145);
    // Root 5 becomes F, counting semitones up from C as 0.
    EXPECT_EQ (body["key"], juce::var ("F"));
    EXPECT_EQ (body["scale"], juce::var ("Phrygian"));
    EXPECT_EQ (body["groove"], juce::var ("Westcoast G-Funk Hip-Hop"));
    EXPECT_EQ (strings (body["grooves"]), juce::StringArray ("Westcoast G-Funk Hip-Hop"));
    EXPECT_EQ (body["style"].toString(),
               "Westcoast G-Funk Hip-Hop - F Phrygian - 145 BPM - Dark mood - Dark Grand, Analog Mono, Warm Analog Pad"
               " - Repeating Motif, Human Velocity, Minor 7ths");
    EXPECT_TRUE (body["humanInput"].isInt());
    EXPECT_EQ ((int) body["humanInput"], 52);

    auto drums = body["drums"];
    EXPECT_EQ (memberNames (drums), juce::StringArray ("Kick", "Snare", "Hi Hat", "Open Hat", "808", "Clap", "Percussion", "Crash", "Rim"));
    const char* drumNames[] = { "Kick #24", "Snare #18", "Trap Hat 07", "Open Hat 4", "808 Clean", "Modern Clap",
                                "West Coast Percussion", "Crash 3", "Rim 1" };
    auto categories = memberNames (drums);
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ (drums[juce::Identifier (categories[c])], juce::var (drumNames[c])) << categories[c];

    auto instruments = body["instruments"];
    ASSERT_TRUE (instruments.isArray());
    ASSERT_EQ (instruments.size(), 3);
    // The default record has families 0, 2 and 4 on; families that are off leave no entry, so the
    // array has three items and not one per family.
    const char* families[] = { "Piano", "Bass", "Pads" };
    const char* sounds[] = { "Dark Grand", "Analog Mono", "Warm Analog Pad" };
    for (int i = 0; i < 3; ++i)
    {
        auto item = instruments[i];
        EXPECT_EQ (memberNames (item), juce::StringArray ("family", "sound", "sounds"));
        EXPECT_EQ (item["family"], juce::var (families[i]));
        EXPECT_EQ (item["sound"], juce::var (sounds[i]));
        EXPECT_EQ (strings (item["sounds"]), juce::StringArray (sounds[i]));
    }

    EXPECT_EQ (strings (body["melody"]), juce::StringArray ("Repeating Motif", "Human Velocity"));
    EXPECT_EQ (strings (body["harmony"]), juce::StringArray ("Minor 7ths"));
    EXPECT_EQ (strings (body["mood"]), juce::StringArray ("Dark"));
    EXPECT_EQ (strings (body["arrangement"]), juce::StringArray ("Intro", "Verse", "Hook", "Verse", "Bridge", "Hook", "Outro"));
    EXPECT_EQ (body["lyrics"], juce::var (""));
    EXPECT_EQ (body["version"], juce::var ("0.1.0"));
}

TEST (RequestJson, HumanInputScore)
{
    struct Case { const char* label; DravikSpec spec; int score; };
    std::vector<Case> cases;

    // The score starts at 26 and adds 2.2 per instrument family, 2.6 per melody idea, 2.4 per
    // harmony style, 2 per mood and 1.4 per section. The default gives 26 + 6.6 + 5.2 + 2.4 + 2 +
    // 9.8 = 52. Its drums add nothing, since a single entry 0 is not a change.
    cases.push_back ({ "default (52)", DravikSpec(), 52 });

    {   // 26 + 4.8 + 1 + 8.8 + 0.5 + 7.8 + 4.8 + 4 + 9.8 = 67.5, which goes to the even 68
        DravikSpec s;
        // Three changed drum categories give 3 x 1.6 = 4.8, and the second sound in two of them
        // gives 2 x 0.5 = 1. Further down, the second sound of family 1 gives the other 0.5.
        s.drums[0] = { 0, 1 };
        s.drums[1] = { 0, 1 };
        s.drums[2] = { 3 };
        s.instOn.fill (false);
        for (int f : { 0, 1, 2, 3 })  s.instOn[(size_t) f] = true;
        s.instSel[1] = { 0, 1 };
        s.instSel[5] = { 0, 1, 2, 3 };   // family off: its extra sounds do not count
        s.melody.fill (false);
        s.melody[0] = s.melody[1] = s.melody[2] = true;
        s.harmony.fill (false);
        s.harmony[0] = s.harmony[1] = true;
        s.mood.fill (false);
        s.mood[0] = s.mood[1] = true;
        cases.push_back ({ "67.5", s, 68 });
    }
    {   // 26 + 2.2 + 0.5 + 4 + 9.8 = 42.5, which goes to the even 42
        auto s = nothingChosen();
        s.instOn[6] = true;
        s.instSel[6] = { 2, 3 };
        s.mood[4] = s.mood[5] = true;
        s.arrangement = { 0, 1, 2, 1, 3, 2, 4 };
        cases.push_back ({ "42.5", s, 42 });
    }
    {
        // A sum of 26 is raised to 40, the lowest score.
        auto s = nothingChosen();
        for (auto& d : s.drums)  d = {};   // empty lists do not count as changed
        cases.push_back ({ "nothing (26)", s, 40 });
    }
    {
        // The sum of 111.6 is held down to 96, the highest score.
        DravikSpec s;
        for (auto& d : s.drums)      d = { 0, 1, 2, 3, 4, 5 };
        for (auto& i : s.instSel)    i = { 0, 1, 2, 3 };
        s.instOn.fill (true);
        s.melody.fill (true);
        s.harmony.fill (true);
        s.mood.fill (true);
        s.arrangement.assign (20, 1);
        cases.push_back ({ "everything (111.6)", s, 96 });
    }
    {   // one category with a single non-zero entry counts; a single 0 does not
        auto s = nothingChosen();
        s.drums[4] = { 2 };
        // Ten sections earn 11.2, the same as eight at 1.4, so longer arrangements add no more.
        // The sum of 38.8 is again raised to 40.
        s.arrangement.assign (10, 0);   // 26 + 1.6 + 11.2 = 38.8
        cases.push_back ({ "38.8", s, 40 });
        // Builds on the same record; the case above already holds its own copy, so these changes
        // do not reach it.
        s.drums[5] = { 1 };
        s.drums[6] = { 1 };
        s.instOn[0] = true;             // 26 + 4.8 + 2.2 + 11.2 = 44.2
        cases.push_back ({ "44.2", s, 44 });
    }

    for (auto& c : cases)
        EXPECT_EQ (c.spec.getHumanInputScore(), c.score) << c.label;
}

TEST (RequestJson, StyleSummary)
{
    dvk::test::TempHome home;

    // Parts with nothing chosen drop out together with their separator, so the summary ends after
    // the tempo.
    EXPECT_EQ (nothingChosen().describe(), "Westcoast G-Funk Hip-Hop - F Phrygian - 145 BPM");

    DravikSpec s = nothingChosen();
    s.grooves = { 1, 7 };
    s.root = 12;       // out of range: empty name
    s.scale = 4;
    s.bpm = 88;
    s.mood[3] = s.mood[1] = true;
    s.instOn[10] = s.instOn[2] = true;
    // Sound 99 still yields a name, unlike an out-of-range groove, which is dropped from the
    // request. The repeated 0 is named twice. Family 2 comes before family 10, whatever the order
    // in which they were turned on.
    s.instSel[2] = { 99, 0, 0 };
    s.harmony[7] = true;
    EXPECT_EQ (s.describe(), "Trap, Drill -  Major - 88 BPM - Bright, Happy mood"
                             " - Growl Bass, Analog Mono, Analog Mono, Vintage Organ - Simple Triads");

    // Melody ideas come before harmony styles in the last part.
    s.melody[15] = s.melody[3] = true;
    EXPECT_TRUE (s.describe().endsWith (" - Call & Response, Human Velocity, Simple Triads"));
}

TEST (RequestJson, PromptBody)
{
    DravikSpec spec;
    spec.composeMode = 1;
    // The prompt loses blanks, tabs and line breaks at both ends, while the lyrics below must
    // arrive with their spaces intact.
    spec.prompt = " \t Dusty soul loop with strings\r\n ";
    spec.lyrics = "  first line\nsecond  ";
    spec.voiceGender = "";

    auto body = sentBody (spec);
    EXPECT_EQ (memberNames (body), juce::StringArray ("mode", "prompt", "lyrics", "voiceGender"));
    EXPECT_EQ (body["mode"], juce::var ("prompt"));
    EXPECT_EQ (body["prompt"], juce::var ("Dusty soul loop with strings"));
    EXPECT_EQ (body["lyrics"], juce::var ("  first line\nsecond  "));
    // An empty voice is still sent in this body; the guided body leaves the member out.
    EXPECT_EQ (body["voiceGender"], juce::var (""));

    spec.lyrics = {};
    spec.voiceGender = "male";
    body = sentBody (spec);
    EXPECT_EQ (body["lyrics"], juce::var (""));
    EXPECT_EQ (body["voiceGender"], juce::var ("male"));
}

TEST (RequestJson, GuidedBodyDetails)
{
    dvk::test::TempHome home;

    struct VoiceCase { const char* lyrics; const char* voice; bool sent; };
    // A guided body names the voice only when both lyrics and voice are non-empty. Nothing is
    // trimmed for that test, so a single space counts as text on both sides.
    for (auto& c : { VoiceCase { "la la", "female", true }, VoiceCase { "", "female", false },
                     VoiceCase { "la la", "", false }, VoiceCase { " ", " ", true } })
    {
        DravikSpec spec;
        spec.lyrics = c.lyrics;
        spec.voiceGender = c.voice;
        auto body = sentBody (spec);
        EXPECT_EQ (body.hasProperty ("voiceGender"), c.sent) << c.lyrics << "/" << c.voice;
        if (c.sent)
        {
            EXPECT_EQ (memberNames (body).indexOf ("voiceGender"), memberNames (body).indexOf ("lyrics") + 1);
            EXPECT_EQ (body["voiceGender"], juce::var (c.voice));
        }
        EXPECT_EQ (body["lyrics"], juce::var (c.lyrics));
    }

    // Values other than 1, negative ones included, fall back to the guided body.
    for (int mode : { 0, 2, -1, 7 })
    {
        DravikSpec spec;
        spec.composeMode = mode;
        EXPECT_EQ (sentBody (spec)["mode"], juce::var ("humanGuided")) << mode;
    }

    auto spec = nothingChosen();
    // Sections 7 and -1 have no name and are skipped, which leaves Intro and Outro.
    spec.arrangement = { 0, 7, -1, 4 };
    spec.root = -1;
    spec.scale = 9;
    // Groove 50 is dropped and the rest keep their order, so the single groove member takes 3, the
    // first usable entry, and not the first in the list.
    spec.grooves = { 50, 3, 1 };
    spec.drums[2] = {};
    // Sounds are joined in list order, so 1 is named before 0. The empty list set above for
    // category 2 becomes an empty string and the member stays in the body.
    spec.drums[0] = { 1, 0 };
    auto body = sentBody (spec);
    EXPECT_EQ (strings (body["arrangement"]), juce::StringArray ("Intro", "Outro"));
    EXPECT_EQ (body["key"], juce::var (""));
    EXPECT_EQ (body["scale"], juce::var (""));
    EXPECT_EQ (body["groove"], juce::var ("Afrobeats"));
    EXPECT_EQ (strings (body["grooves"]), juce::StringArray ("Afrobeats", "Trap"));
    EXPECT_EQ (body["drums"]["Hi Hat"], juce::var (""));
    EXPECT_EQ (body["drums"]["Kick"], juce::var ("Kick #08, Kick #24"));
    EXPECT_EQ (body["instruments"].size(), 0);
    // Needed next to the size check, because a missing value also has size 0.
    EXPECT_TRUE (body["instruments"].isArray());
    EXPECT_TRUE (strings (body["melody"]).isEmpty());
    EXPECT_TRUE (strings (body["harmony"]).isEmpty());
    EXPECT_TRUE (strings (body["mood"]).isEmpty());
    // At most 26 + 1.6 + 0.5 + 4 x 1.4 = 33.7, which the lower limit lifts to 40.
    EXPECT_EQ ((int) body["humanInput"], 40);

    spec.instOn[1] = true;
    // The order and the repeated 3 survive in both forms, the joined sound text and the sounds
    // list.
    spec.instSel[1] = { 3, 0, 3 };
    auto guitar = sentBody (spec)["instruments"][0];
    EXPECT_EQ (guitar["family"], juce::var ("Guitar"));
    EXPECT_EQ (guitar["sound"], juce::var ("Ambient Guitar, Muted Electric, Ambient Guitar"));
    EXPECT_EQ (strings (guitar["sounds"]), juce::StringArray ("Ambient Guitar", "Muted Electric", "Ambient Guitar"));
}
