/*
 * Turns JSON note lists into MIDI tracks and checks what is kept, and checks how a job id is
 * escaped for use in a path. A note arrives as [on, off, pitch, velocity], in seconds, while
 * notesOf lists it as (pitch, velocity, on, off), so the two orders differ in each case. parse
 * fills six tracks through parseStemNotes, and notesOf flattens one of them so that a whole track
 * compares in one expectation.
 */
#include <gtest/gtest.h>

#include "backend/BackendClient.h"
#include "backend/JobPath.h"

namespace
{
    using Tracks = std::array<juce::MidiMessageSequence, 6>;

    /** The take the notes belong to is this long. */
    constexpr double takeSeconds = 10.0;

    // A stemIndex of -1 reads all stems, another value only that slot.
    Tracks parse (const char* json, int stemIndex = -1)
    {
        Tracks tracks;
        tracks[4].addEvent (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1), 0.0);   // stale: cleared
        BackendClient::parseStemNotes (juce::JSON::parse (json), tracks, stemIndex, takeSeconds);
        return tracks;
    }

    /** (pitch, velocity, on time, off time) of every note of a track. */
    std::vector<std::tuple<int, int, double, double>> notesOf (const juce::MidiMessageSequence& track)
    {
        std::vector<std::tuple<int, int, double, double>> list;
        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            auto* e = track.getEventPointer (i);
            if (! e->message.isNoteOn())
                continue;
            EXPECT_EQ (e->message.getChannel(), 1);
            // Each note-on has to be paired with its note-off. The expectation does not stop the
            // test, so the -1.0 below covers a missing partner without dereferencing null.
            EXPECT_NE (e->noteOffObject, nullptr);
            list.emplace_back (e->message.getNoteNumber(), (int) e->message.getVelocity(), e->message.getTimeStamp(),
                               e->noteOffObject != nullptr ? e->noteOffObject->message.getTimeStamp() : -1.0);
        }
        return list;
    }

    using Notes = std::vector<std::tuple<int, int, double, double>>;
}

TEST (StemNotes, TheNotesOfEachStemBecomeItsTrack)
{
    auto tracks = parse (R"({"bass": [[0.5, 1.0, 40, 100]]})");
    EXPECT_EQ (notesOf (tracks[1]), (Notes { { 40, 100, 0.5, 1.0 } }));
    for (int i : { 0, 2, 3, 4, 5 })
        EXPECT_EQ (tracks[(size_t) i].getNumEvents(), 0) << i;

    // Events are in time order, so number 1 is the note-off at 1.0 s.
    auto off = tracks[1].getEventPointer (1)->message;
    EXPECT_TRUE (off.isNoteOff());
    EXPECT_EQ (off.getVelocity(), 0);
}

TEST (StemNotes, BadNotesAreSkippedAndVelocitiesKeptInRange)
{
    struct Case
    {
        const char* what;
        const char* json;
        Notes piano;
    };

    // A note may end at most one second after the take, here at 11.0: 10.5 to 11 is kept, 9.5 to
    // 11.5 is dropped whole rather than shortened. Entries after the fourth are ignored, but fewer
    // than four make the note unusable.
    const Case cases[] = {
        { "velocity 0 becomes 1 and 300 becomes 127",
          R"({"piano": [[0, 1, 60, 0], [1, 2, 62, 300]]})", { { 60, 1, 0.0, 1.0 }, { 62, 127, 1.0, 2.0 } } },
        { "pitches outside MIDI are dropped", R"({"piano": [[0, 1, 128, 90], [0, 1, -1, 90], [0, 1, 127, 90]]})",
          { { 127, 90, 0.0, 1.0 } } },
        { "a note that ends where it starts is dropped", R"({"piano": [[1, 1, 60, 90], [2, 1, 60, 90]]})", {} },
        { "notes before the take or past its end (and a second) are dropped",
          R"({"piano": [[-0.5, 1, 60, 90], [-1e300, 1e300, 61, 90], [9.5, 11.5, 62, 90], [10.5, 11, 63, 90], [1e12, 2e12, 64, 90]]})",
          { { 63, 90, 10.5, 11.0 } } },
        { "three entries or an object are skipped", R"({"piano": [[1, 2, 60], {"a": 1}, 5, [3, 4, 64, 80, "extra"]]})",
          { { 64, 80, 3.0, 4.0 } } },
        { "a stem whose value is no list has no notes", R"({"piano": "c4"})", {} },
        { "notes that are no object give nothing", R"([[0, 1, 60, 90]])", {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto tracks = parse (c.json);
        EXPECT_EQ (notesOf (tracks[2]), c.piano);
        // The stale note that parse planted has to go even when the JSON is no object at all.
        EXPECT_EQ (tracks[4].getNumEvents(), 0);
    }
}

TEST (StemNotes, OneStemReadsOnlyItsOwnNotes)
{
    const char* json = R"({"drums": [[0, 1, 36, 90]], "piano": [[0, 1, 60, 90]], "vocals": [[0, 1, 70, 90]]})";
    // Slot 2 is the piano; the drums and vocals in the same reply must not be read.
    auto tracks = parse (json, 2);
    EXPECT_EQ (notesOf (tracks[2]), (Notes { { 60, 90, 0.0, 1.0 } }));
    EXPECT_EQ (tracks[0].getNumEvents(), 0);
    EXPECT_EQ (tracks[5].getNumEvents(), 0);
}

TEST (StemNotes, JobIdsAreMadeSafeForAPath)
{
    struct Case { const char* id; const char* segment; };
    // Letters, digits and - _ . ~ stay, and other characters are escaped byte by byte in UTF-8, so
    // one accented letter becomes %C3%A9. "." and ".." would alter the path and give an empty
    // segment. In "../etc/passwd" the dots may stay, because the escaped slashes keep it a single
    // segment.
    const Case cases[] = {
        { "job-1", "job-1" },
        { "a1B2_c.d~e", "a1B2_c.d~e" },
        { "../etc/passwd", "..%2Fetc%2Fpasswd" },
        { "x?admin=1#top", "x%3Fadmin%3D1%23top" },
        { "with space", "with%20space" },
        { "caf\xc3\xa9", "caf%C3%A9" },
        { "", "" },
        { ".", "" },
        { "..", "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (dvk::backend::makeJobPathSegment (juce::String::fromUTF8 (c.id)), c.segment) << c.id;

    // An overlong id also gives the empty segment; it is not cut short.
    EXPECT_EQ (dvk::backend::makeJobPathSegment (juce::String::repeatedString ("a", 257)), "");
}
