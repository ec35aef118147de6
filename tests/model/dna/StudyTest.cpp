/*
 * Checks the study record and its JSON form: what is written, what is read back, and how odd input
 * is turned into usable values. Text goes through the guarded parser to a var, then through
 * Study::fromVar() to a study; toVar() goes the other way. Reading is lenient about types and
 * ranges and fails just for a value that is no object or has no id. The last tests cover the
 * lookup of the chord at a beat, the rule for playable studies and the independence of copies.
 */
#include "model/dna/JsonText.h"
#include "model/dna/Study.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using dvk::dna::ChordEvent;
using dvk::dna::Study;

namespace
{
    juce::var parse (const juce::String& json)
    {
        // A failed parse is reported here but does not stop the test; the void value it leaves
        // then fails in the caller as well.
        juce::var v;
        const auto result = dvk::dna::parseJsonText (json, v);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage() << " in " << json;
        return v;
    }

    Study read (const juce::String& json)
    {
        Study s;
        EXPECT_TRUE (Study::fromVar (parse (json), s)) << json;
        return s;
    }

    // Compares member by member and without tolerance, since numbers have to survive the trip
    // through text exactly. A member added to Study has to be added here too, or the round-trip
    // tests will not notice its loss.
    void expectSameStudy (const Study& a, const Study& b)
    {
        EXPECT_EQ (a.id, b.id);
        EXPECT_EQ (a.title, b.title);
        EXPECT_EQ (a.artist, b.artist);
        EXPECT_EQ (a.genre, b.genre);
        EXPECT_EQ (a.category, b.category);
        EXPECT_EQ (a.mood, b.mood);
        EXPECT_EQ (a.complexity, b.complexity);
        EXPECT_EQ (a.subtitle, b.subtitle);
        EXPECT_EQ (a.bpm, b.bpm);
        EXPECT_EQ (a.key, b.key);
        EXPECT_EQ (a.timeSignatureNumerator, b.timeSignatureNumerator);
        EXPECT_EQ (a.timeSignatureDenominator, b.timeSignatureDenominator);
        EXPECT_EQ (a.bars, b.bars);
        EXPECT_EQ ((int) a.status, (int) b.status);
        EXPECT_EQ ((int) a.harmonicShape, (int) b.harmonicShape);
        EXPECT_EQ (a.sourceReference, b.sourceReference);
        EXPECT_EQ (a.reviewedBy, b.reviewedBy);
        EXPECT_EQ (a.confidence, b.confidence);
        // This leaves the helper when the counts differ, which keeps the loop below from indexing
        // past the shorter list.
        ASSERT_EQ (a.chords.size(), b.chords.size());

        for (size_t i = 0; i < a.chords.size(); ++i)
        {
            EXPECT_EQ (a.chords[i].startBeats, b.chords[i].startBeats);
            EXPECT_EQ (a.chords[i].lengthBeats, b.chords[i].lengthBeats);
            EXPECT_EQ (a.chords[i].symbol, b.chords[i].symbol);
            EXPECT_EQ (a.chords[i].velocity, b.chords[i].velocity);
            EXPECT_EQ (a.chords[i].inversion, b.chords[i].inversion);
            EXPECT_EQ (a.chords[i].gateBeats, b.chords[i].gateBeats);
        }

        EXPECT_EQ (a.educationalNotes, b.educationalNotes);
        EXPECT_EQ (a.tags, b.tags);
    }

    // A study in which the members differ from their defaults, so one that is lost on the way
    // shows up in a comparison. The title and subtitle need escaping in JSON: quotes, a backslash,
    // a line break and characters outside ASCII.
    Study makeFullStudy()
    {
        Study s;
        s.id = "var_1700000000000";
        s.title = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \"Nights\" \\ \xe2\x99\xad"));
        s.artist = "Your variation";
        s.genre = "Neo-soul";
        s.category = "Progressions";
        s.mood = "Warm";
        s.complexity = "Intermediate";
        s.subtitle = "A line\nwith a break";
        s.bpm = 92;
        s.key = "Eb major";
        s.timeSignatureNumerator = 6;
        s.timeSignatureDenominator = 8;
        s.bars = 4;
        s.status = Study::verified;
        s.harmonicShape = Study::riffOrSample;
        s.sourceReference = "Transcribed from the session";
        s.reviewedBy = "A. Reviewer";
        s.confidence = 0.8f;
        // The chords follow each other without gaps: 1.5 + 1.5 + 0.125 + 8.875 = 12 beats, four
        // bars of 6/8 counted in quarter notes. Velocities reach both ends, 1 and 127, and one
        // gate is longer than its chord.
        s.chords = { { 0.0, 1.5, "Ebmaj7", 100, 1, 0.75 },
                     { 1.5, 1.5, "Cm9/G", 1, -2, 0.0 },
                     { 3.0, 0.125, "Ab6/9", 127, 3, 0.1 },
                     { 3.125, 8.875, "Bb13", 64, 0, 12.5 } };
        // The empty entries in this list and the next must keep their places when the study is
        // read back.
        s.educationalNotes = { "First paragraph.", "", "Third." };
        s.tags = { "soul", "variation", "" };
        return s;
    }
}

TEST (Study, NewStudyDefaultsAndTheirJson)
{
    Study s;
    EXPECT_EQ (s.bars, 8);
    EXPECT_EQ (s.status, Study::pendingVerification);
    EXPECT_EQ (s.harmonicShape, Study::unknown);
    EXPECT_EQ (s.getTimeSignatureText(), "--");
    EXPECT_EQ (s.getTempoText(), "BPM --");

    // Optional members without a value are written as null, while id, title, artist, genre and
    // category stay empty strings. The text is compared whole, so it also fixes the order and the
    // spacing.
    EXPECT_EQ (juce::JSON::toString (s.toVar(), true),
               "{\"id\": \"\", \"title\": \"\", \"artist\": \"\", \"genre\": \"\", \"category\": \"\", "
               "\"mood\": null, \"complexity\": null, \"subtitle\": null, \"bpm\": null, \"key\": null, "
               "\"timeSignature\": null, \"bars\": 8, \"status\": \"pending_verification\", "
               "\"harmonicShape\": \"unknown\", \"sourceReference\": null, \"reviewedBy\": null, "
               "\"confidence\": null, \"chords\": [], \"educationalNotes\": [], \"tags\": []}");
}

TEST (Study, WritesEveryMemberInOrderWithItsType)
{
    const auto v = makeFullStudy().toVar();
    const auto& props = v.getDynamicObject()->getProperties();

    const char* expectedKeys[] = { "id", "title", "artist", "genre", "category", "mood", "complexity", "subtitle", "bpm",
                                   "key", "timeSignature", "bars", "status", "harmonicShape", "sourceReference",
                                   "reviewedBy", "confidence", "chords", "educationalNotes", "tags" };
    // Has to come before the loop, which takes its bound from the properties and indexes the list
    // of expected names with it.
    ASSERT_EQ (props.size(), (int) std::size (expectedKeys));

    for (int i = 0; i < props.size(); ++i)
        EXPECT_EQ (props.getName (i).toString(), juce::String (expectedKeys[i]));

    EXPECT_TRUE (v["bpm"].isInt());
    EXPECT_EQ ((int) v["bpm"], 92);
    EXPECT_EQ (v["timeSignature"].toString(), "6/8");
    EXPECT_TRUE (v["bars"].isInt());
    EXPECT_EQ (v["status"].toString(), "verified");
    EXPECT_EQ (v["harmonicShape"].toString(), "riff_or_sample");
    EXPECT_TRUE (v["confidence"].isDouble());
    // The float is widened, not rounded to 0.8: both sides are the double nearest to the stored
    // float, about 0.80000001.
    EXPECT_EQ ((double) v["confidence"], (double) 0.8f);

    const auto chord = v["chords"][1];
    const auto& chordProps = chord.getDynamicObject()->getProperties();
    const char* chordKeys[] = { "symbol", "startBeats", "lengthBeats", "velocity", "inversion", "gateBeats" };
    // The JSON starts with the symbol, while the struct starts with the start beat, so the two
    // orders must not be mixed up when a member is added.
    ASSERT_EQ (chordProps.size(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (chordProps.getName (i).toString(), juce::String (chordKeys[i]));

    EXPECT_TRUE (chord["startBeats"].isDouble());
    EXPECT_TRUE (chord["velocity"].isInt());
    EXPECT_TRUE (chord["inversion"].isInt());
    EXPECT_EQ ((int) chord["inversion"], -2);
}

TEST (Study, StatusAndShapeNames)
{
    // Values outside the enum, on either side, get the name of the default instead of indexing
    // past the names.
    const std::pair<int, const char*> statuses[] = { { 0, "pending_verification" }, { 1, "analysed" }, { 2, "verified" },
                                                     { 3, "original" }, { 4, "pending_verification" }, { -1, "pending_verification" } };
    for (const auto& [value, name] : statuses)
        EXPECT_EQ (dvk::dna::getStatusName (value), juce::String (name));

    const std::pair<int, const char*> shapes[] = { { 0, "unknown" }, { 1, "progression" }, { 2, "vamp" }, { 3, "single_chord" },
                                                   { 4, "riff_or_sample" }, { 5, "unknown" }, { -7, "unknown" } };
    for (const auto& [value, name] : shapes)
        EXPECT_EQ (dvk::dna::getHarmonicShapeName (value), juce::String (name));

    for (const auto& [value, name] : statuses)
    {
        // Only real enum values can be read back to themselves. The name given for 4 or -1 would
        // come back as 0.
        if (value >= 0 && value <= 3)
        {
            EXPECT_EQ ((int) read (juce::String ("{\"id\": \"x\", \"status\": \"") + name + "\"}").status, value);
        }
    }

    for (const auto& [value, name] : shapes)
    {
        if (value >= 0 && value <= 4)
        {
            EXPECT_EQ ((int) read (juce::String ("{\"id\": \"x\", \"harmonicShape\": \"") + name + "\"}").harmonicShape, value);
        }
    }

    // Names are matched with their case, and a number is not taken as an enum value: 2 is the
    // value of "verified", yet it reads as pending.
    EXPECT_EQ (read ("{\"id\": \"x\", \"status\": \"Verified\"}").status, Study::pendingVerification);
    EXPECT_EQ (read ("{\"id\": \"x\", \"status\": 2}").status, Study::pendingVerification);
    EXPECT_EQ (read ("{\"id\": \"x\", \"harmonicShape\": \"Vamp\"}").harmonicShape, Study::unknown);
}

TEST (Study, TempoAndTimeSignatureTexts)
{
    Study s;
    s.bpm = 92;
    s.timeSignatureNumerator = 4;
    s.timeSignatureDenominator = 4;
    EXPECT_EQ (s.getTempoText(), "92 BPM");
    EXPECT_EQ (s.getTimeSignatureText(), "4/4");

    s.id = "x";
    const auto v = s.toVar();
    EXPECT_EQ ((int) v["bpm"], 92);
    EXPECT_EQ (v["timeSignature"].toString(), "4/4");

    Study back;
    ASSERT_TRUE (Study::fromVar (v, back));
    EXPECT_EQ (back.timeSignatureNumerator, 4);
    EXPECT_EQ (back.timeSignatureDenominator, 4);

    // A tempo below zero counts as no tempo, and one missing half is enough to hide the whole time
    // signature, although the denominator is still 4.
    s.bpm = -3;
    s.timeSignatureNumerator = 0;
    EXPECT_EQ (s.getTempoText(), "BPM --");
    EXPECT_EQ (s.getTimeSignatureText(), "--");
}

TEST (Study, ReadsTimeSignatureAndBars)
{
    struct Case { const char* member; int numerator; int denominator; };
    // Without a slash both halves stay 0. Otherwise each half gives its leading integer, with
    // spaces skipped and trailing characters ignored, so "12/8/4" is 12 and 8. Numbers too large
    // stop at the int maximum. The reader does not judge the result: the -8 is kept.
    const Case signatures[] =
    {
        { "\"timeSignature\": \"6/8\"", 6, 8 },
        { "\"timeSignature\": \"3\"", 0, 0 },
        { "\"timeSignature\": \"/4\"", 0, 4 },
        { "\"timeSignature\": \" +7 / -8x\"", 7, -8 },
        { "\"timeSignature\": \"12/8/4\"", 12, 8 },
        { "\"timeSignature\": \"99999999999/4\"", std::numeric_limits<int>::max(), 4 },
        { "\"timeSignature\": null", 0, 0 },
        { "\"timeSignature\": 3", 0, 0 },
        { "\"other\": 1", 0, 0 },
    };

    for (const auto& c : signatures)
    {
        const auto s = read (juce::String ("{\"id\": \"x\", ") + c.member + "}");
        EXPECT_EQ (s.timeSignatureNumerator, c.numerator) << c.member;
        EXPECT_EQ (s.timeSignatureDenominator, c.denominator) << c.member;
    }

    // Missing or null means the default of 8, but any value that is present is converted and then
    // raised to at least 1. So 0, -5 and an empty array give 1, 12.9 loses its fraction, "16 bars"
    // gives its leading number, and huge values stop at the int maximum.
    const std::pair<const char*, int> bars[] =
    {
        { "\"bars\": 0", 1 }, { "\"bars\": -5", 1 }, { "\"other\": 0", 8 }, { "\"bars\": null", 8 }, { "\"bars\": 12", 12 },
        { "\"bars\": 12.9", 12 }, { "\"bars\": \"16 bars\"", 16 }, { "\"bars\": 1e300", std::numeric_limits<int>::max() },
        { "\"bars\": 123456789012345", std::numeric_limits<int>::max() }, { "\"bars\": true", 1 }, { "\"bars\": []", 1 },
    };

    for (const auto& [member, expected] : bars)
        EXPECT_EQ (read (juce::String ("{\"id\": \"x\", ") + member + "}").bars, expected) << member;
}

TEST (Study, ReadsChordsWithDefaultsAndDropsEmptyOnes)
{
    const auto s = read ("{\"id\": \"x\", \"chords\": [5, \"C\", null, [], {\"symbol\": \"\"}, {\"startBeats\": 2},"
                         " {\"symbol\": \"Am\"}, {\"symbol\": \"G\", \"startBeats\": 4, \"gateBeats\": 1.5, \"inversion\": 2},"
                         " {\"symbol\": 7, \"velocity\": \"300\"}]}");
    // Of the nine entries, four are no objects and two have no symbol, so three remain, in their
    // original order.
    ASSERT_EQ (s.chords.size(), (size_t) 3);

    EXPECT_EQ (s.chords[0].symbol, "Am");
    EXPECT_EQ (s.chords[0].startBeats, 0.0);
    // A chord with nothing but a symbol lasts four beats from beat 0, with velocity 96.
    EXPECT_EQ (s.chords[0].lengthBeats, 4.0);
    EXPECT_EQ (s.chords[0].velocity, 96);
    EXPECT_EQ (s.chords[0].inversion, 0);
    EXPECT_EQ (s.chords[0].gateBeats, 0.0);

    EXPECT_EQ (s.chords[1].symbol, "G");
    EXPECT_EQ (s.chords[1].startBeats, 4.0);
    EXPECT_EQ (s.chords[1].inversion, 2);
    EXPECT_EQ (s.chords[1].gateBeats, 1.5);

    EXPECT_EQ (s.chords[2].symbol, "7");       // a number converts to its digits
    EXPECT_EQ (s.chords[2].velocity, 300);     // not clamped here; validation reports it

    // The value of "chords" has to be an array; a single chord object or a text gives an empty
    // list and no failure.
    EXPECT_TRUE (read ("{\"id\": \"x\", \"chords\": {\"symbol\": \"C\"}}").chords.empty());
    EXPECT_TRUE (read ("{\"id\": \"x\", \"chords\": \"C G Am F\"}").chords.empty());
}

TEST (Study, ReadsTextListsAndConvertsOtherTypes)
{
    const auto s = read ("{\"id\": 42, \"title\": 3.5, \"artist\": true, \"genre\": [1], \"category\": {\"a\": 1},"
                         " \"bpm\": \"120abc\", \"confidence\": \"0.5\", \"key\": null,"
                         " \"educationalNotes\": [\"one\", \"\", 2, null], \"tags\": \"not a list\"}");
    EXPECT_EQ (s.id, "42");
    EXPECT_EQ (s.title, "3.5");
    // True becomes the text "1", as juce::var converts it.
    EXPECT_EQ (s.artist, "1");
    EXPECT_EQ (s.genre, "");             // arrays and objects have no text form
    EXPECT_EQ (s.category, "");
    EXPECT_EQ (s.bpm, 120);
    EXPECT_EQ (s.confidence, 0.5f);
    EXPECT_EQ (s.key, "");
    // The null becomes an empty entry and is not dropped, so the later entries of a list keep
    // their positions.
    EXPECT_EQ (s.educationalNotes, juce::StringArray ({ "one", "", "2", "" }));
    // A text where a list is expected is ignored, not wrapped into a list of one.
    EXPECT_TRUE (s.tags.isEmpty());
}

TEST (Study, HugeAndNonFiniteNumbersAreSafe)
{
    // 1e999 is beyond the double range and turns into infinity when it is parsed, while 1e300 is a
    // finite double that no float can hold. Both paths are needed, and so is the quoted form,
    // which is converted from text.
    const auto s = read ("{\"id\": \"x\", \"bpm\": 99999999999999999, \"confidence\": 1e300,"
                         " \"chords\": [{\"symbol\": \"C\", \"startBeats\": 1e999, \"lengthBeats\": -1e999,"
                         " \"velocity\": -99999999999, \"inversion\": 1e20, \"gateBeats\": \"1e999\"}]}");
    EXPECT_EQ (s.bpm, std::numeric_limits<int>::max());
    EXPECT_EQ (s.confidence, 0.0f);                        // beyond the float range
    ASSERT_EQ (s.chords.size(), (size_t) 1);
    EXPECT_EQ (s.chords[0].startBeats, 0.0);              // infinities are refused
    // Zero and not the default of 4: the default applies to a length that is missing, not to one
    // that was refused.
    EXPECT_EQ (s.chords[0].lengthBeats, 0.0);
    EXPECT_EQ (s.chords[0].gateBeats, 0.0);
    // Integers behave differently from the beats: they stop at the nearest int limit and are not
    // reset to 0.
    EXPECT_EQ (s.chords[0].velocity, std::numeric_limits<int>::min());
    EXPECT_EQ (s.chords[0].inversion, std::numeric_limits<int>::max());

    // NaN can only arrive through a var built in code.
    auto* obj = new juce::DynamicObject();
    // The var shares ownership of the reference-counted object, so the raw pointer needs no delete
    // and stays valid while v exists.
    juce::var v (obj);
    obj->setProperty ("id", "x");
    obj->setProperty ("bpm", std::numeric_limits<double>::quiet_NaN());
    obj->setProperty ("bars", -std::numeric_limits<double>::infinity());
    obj->setProperty ("confidence", std::numeric_limits<double>::quiet_NaN());
    Study n;
    ASSERT_TRUE (Study::fromVar (v, n));
    EXPECT_EQ (n.bpm, 0);
    // Minus infinity is handled like any number that is too low and ends at the minimum of one
    // bar.
    EXPECT_EQ (n.bars, 1);
    EXPECT_EQ (n.confidence, 0.0f);
}

TEST (Study, FromVarFailures)
{
    Study target = makeFullStudy();

    // The second value is a string that holds JSON, not an object: fromVar() does not parse text.
    // For all four the target must stay as it was, so one target can serve the whole loop.
    for (const auto& notAnObject : { parse ("[1, 2]"), juce::var ("{\"id\": \"x\"}"), juce::var(), juce::var (5) })
    {
        EXPECT_FALSE (Study::fromVar (notAnObject, target));
        expectSameStudy (target, makeFullStudy());
    }

    // The other way to fail: the value is an object, but its id is empty, missing, null or without
    // a text form.
    for (const char* json : { "{\"id\": \"\", \"title\": \"T\"}", "{\"title\": \"T\", \"bpm\": 90}", "{\"id\": null}",
                              "{\"id\": {\"nested\": \"x\"}}" })
    {
        Study t = makeFullStudy();
        EXPECT_FALSE (Study::fromVar (parse (json), t)) << json;
        // Here the target does not keep its old content. It ends as a default study, without even
        // the title or tempo that the object did supply.
        expectSameStudy (t, Study());
    }
}

TEST (Study, RoundTripThroughVarAndText)
{
    const auto original = makeFullStudy();

    // Without text in between, this separates a fault in the conversion from one in writing or
    // parsing JSON, which the loop below adds in both layouts.
    Study fromVar;
    ASSERT_TRUE (Study::fromVar (original.toVar(), fromVar));
    expectSameStudy (fromVar, original);

    for (bool oneLine : { true, false })
    {
        Study fromText;
        ASSERT_TRUE (Study::fromVar (parse (juce::JSON::toString (original.toVar(), oneLine)), fromText));
        expectSameStudy (fromText, original);
    }

    // Every status and shape survives, and so does each chord value range.
    for (int status = 0; status <= 3; ++status)
    {
        for (int shape = 0; shape <= 4; ++shape)
        {
            // A fresh copy for each of the 4 * 5 = 20 combinations, so nothing carries over from
            // one to the next.
            auto s = original;
            s.status = (Study::Status) status;
            s.harmonicShape = (Study::HarmonicShape) shape;
            Study back;
            ASSERT_TRUE (Study::fromVar (parse (juce::JSON::toString (s.toVar())), back));
            expectSameStudy (back, s);
        }
    }
}

TEST (Study, RoundTripCorrections)
{
    // The counterpart to the exact round trip: values outside their range do not come back as they
    // were but as the nearest meaning the format has.
    auto s = makeFullStudy();
    s.bpm = -10;
    s.timeSignatureNumerator = 0;
    s.timeSignatureDenominator = 8;
    s.confidence = -0.5f;
    s.bars = -3;
    s.status = (Study::Status) 9;
    s.harmonicShape = (Study::HarmonicShape) -1;
    // A chord without a symbol is lost on the way, so the five chords come back as four.
    s.chords.push_back ({ 12.0, 1.0, "", 90, 0, 0.0 });

    Study back;
    ASSERT_TRUE (Study::fromVar (s.toVar(), back));
    EXPECT_EQ (back.bpm, 0);
    EXPECT_EQ (back.timeSignatureNumerator, 0);
    // A numerator of 0 means that there is no time signature, so the valid denominator of 8 is
    // lost with it.
    EXPECT_EQ (back.timeSignatureDenominator, 0);
    EXPECT_EQ (back.confidence, 0.0f);
    EXPECT_EQ (back.bars, 1);
    EXPECT_EQ (back.status, Study::pendingVerification);
    EXPECT_EQ (back.harmonicShape, Study::unknown);
    EXPECT_EQ (back.chords.size(), s.chords.size() - 1);
}

TEST (Study, ChordIndexAtBeat)
{
    Study s;
    s.chords = { { 0.0, 4.0, "C", 96, 0, 0.0 }, { 4.0, 4.0, "G", 96, 0, 0.0 } };

    // A beat counts as slightly later than it is, by about a millionth, so 3.9999995 already
    // belongs to the chord at 4 and rounding cannot show the previous one. The start is inside a
    // chord and the end is not, so 8.0 gives -1. NaN matches no range.
    const std::pair<double, int> cases[] = { { 0.0, 0 }, { 3.9999995, 1 }, { 4.0, 1 }, { 7.99, 1 }, { 8.0, -1 },
                                             { -0.0000005, 0 }, { -0.01, -1 }, { 1e300, -1 },
                                             { std::numeric_limits<double>::quiet_NaN(), -1 } };

    for (const auto& [beat, index] : cases)
        EXPECT_EQ (s.getChordIndexAt (beat), index) << beat;

    Study empty;
    EXPECT_EQ (empty.getChordIndexAt (0.0), -1);

    Study zeroLength;
    zeroLength.chords = { { 2.0, 0.0, "C", 96, 0, 0.0 } };

    // The tolerance moves both ends of a chord alike, so a chord of length 0 is not found even at
    // its own start.
    for (double beat : { 1.999999, 2.0, 2.0000005 })
        EXPECT_EQ (zeroLength.getChordIndexAt (beat), -1) << beat;
}

TEST (Study, PlayableTest)
{
    Study s;
    s.status = Study::original;
    s.bpm = 90;
    s.key = "C major";
    s.chords = { { 0.0, 4.0, "C", 96, 0, 0.0 } };
    EXPECT_TRUE (dvk::dna::isPlayable (s));

    // Each copy breaks one of the four conditions, so each is shown to be needed on its own.
    auto pending = s;   pending.status = Study::pendingVerification;
    auto noChords = s;  noChords.chords.clear();
    auto noTempo = s;   noTempo.bpm = 0;
    auto noKey = s;     noKey.key = "";

    for (const auto* other : { &pending, &noChords, &noTempo, &noKey })
    {
        EXPECT_FALSE (dvk::dna::isPlayable (*other));
        // Playable studies sort first. Checking both directions, and a study against itself below,
        // keeps this a strict order, which std::sort requires of its comparison.
        EXPECT_TRUE (dvk::dna::isPlayableBefore (s, *other));
        EXPECT_FALSE (dvk::dna::isPlayableBefore (*other, s));
    }

    EXPECT_FALSE (dvk::dna::isPlayableBefore (s, s));
    // Two unplayable studies are equal in this order, whatever it is that each of them lacks.
    EXPECT_FALSE (dvk::dna::isPlayableBefore (noKey, noTempo));
}

TEST (Study, CopiesAreIndependent)
{
    const auto original = makeFullStudy();
    auto copy = original;
    copy.chords[0].symbol = "D";
    copy.tags.add ("extra");
    copy.educationalNotes.clear();
    // Still the old symbol: the chord list, the tags and the notes were each changed in the copy,
    // and none of it may reach the original.
    EXPECT_EQ (original.chords[0].symbol, "Ebmaj7");
    EXPECT_EQ (original.tags.size(), 3);
    EXPECT_EQ (original.educationalNotes.size(), 3);

    auto moved = std::move (copy);
    EXPECT_EQ (moved.chords[0].symbol, "D");
}
