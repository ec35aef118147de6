/*
 * Checks how byte ranges of a song's audio are answered, first over HTTP against a running backend
 * and then on the header parser alone. The first test composes a song, downloads it whole, and
 * uses those bytes as the reference for every ranged reply. The second feeds header strings to
 * ByteRange::parse with a fixed size of 1000, so its expected bounds are plain numbers. Both
 * expect the same split: a usable range gives a part, one past the end gives nothing, and a
 * malformed or multiple one gives the whole.
 */
#include <gtest/gtest.h>

#include "BackendProgram.h"
#include "server/ByteRange.h"
#include "support/LoopbackClient.h"
#include "support/TempHome.h"

using dvk::test::BackendProgram;
namespace loopback = dvk::test::loopback;

namespace
{
    // The name must match the case the server sends. An absent header and an empty one both come
    // back as an empty string.
    std::string headerOf (const loopback::Reply& reply, const std::string& name)
    {
        const auto at = reply.head.find ("\r\n" + name + ": ");
        if (at == std::string::npos)
            return {};
        // The 4 covers the leading line break and the colon with its space, two characters each.
        const auto start = at + name.size() + 4;
        return reply.head.substr (start, reply.head.find ("\r\n", start) - start);
    }
}

TEST (AudioLinks, RangesAreServedExactlyOrNotAtAll)
{
    // Locals are destroyed in reverse order, so the backend goes before the folder that holds its
    // data.
    dvk::test::TempHome home;
    dvk::test::TempFolder folder;
    BackendProgram backend (folder.getChildFile ("data"));
    ASSERT_TRUE (backend.isRunning()) << backend.getOutput();
    const auto song = backend.composeSong (backend.registerAccount ("ranges@example.com"));
    ASSERT_FALSE (song.mixPath.empty()) << juce::JSON::toString (song.reply);

    const auto whole = loopback::request ("127.0.0.1", backend.getPort(), "GET", song.mixPath, {}, {}, 20000);
    ASSERT_EQ (whole.status, 200);
    const auto file = whole.body;
    const auto total = (long long) file.size();
    // The table needs room: "bytes=-500" must start after byte 0, and "bytes=0-99" must end before
    // the last byte.
    ASSERT_GT (total, 1000);
    const auto t = std::to_string (total);

    // first/last -1: the whole file; status 416: nothing.
    struct Case { std::string range; int status; long long first, last; };
    // Positions count from 0, so the last byte is total - 1 and a range starting at total is
    // already outside. An end beyond the file is cut to total - 1, and a suffix longer than the
    // file starts at 0.
    const Case cases[] = {
        { "bytes=0-99",                  206, 0, 99 },
        { "bytes=100-",                  206, 100, total - 1 },
        { "bytes=-500",                  206, total - 500, total - 1 },
        { "bytes=" + t + "-" + t,        416, 0, 0 },
        { "bytes=-" + std::to_string (total * 2), 206, 0, total - 1 },
        { "bytes=10-999999999999999",    206, 10, total - 1 },
        { "bytes=" + std::to_string (total - 1) + "-", 206, total - 1, total - 1 },
        { "bytes=999999999-",            416, 0, 0 },
        { "bytes=" + t + "-",            416, 0, 0 },
        { "bytes=-0",                    416, 0, 0 },
        { "bytes=0-1,5-6",               200, -1, -1 },
        { "items=0-5",                   200, -1, -1 },
        { "bytes=9-5",                   200, -1, -1 },
        { "bytes=abc",                   200, -1, -1 },
    };

    for (auto& c : cases)
    {
        auto reply = loopback::request ("127.0.0.1", backend.getPort(), "GET", song.mixPath, {}, { "Range: " + c.range }, 20000);
        ASSERT_EQ (reply.status, c.status) << c.range;
        EXPECT_EQ (headerOf (reply, "Content-Length"), std::to_string (reply.body.size())) << c.range;

        if (c.status == 416)
        {
            EXPECT_EQ (headerOf (reply, "Content-Range"), "bytes */" + t) << c.range;
            EXPECT_NE (reply.body.find ("does not exist"), std::string::npos) << c.range;
        }
        else if (c.status == 206)
        {
            EXPECT_EQ (headerOf (reply, "Content-Range"),
                       "bytes " + std::to_string (c.first) + "-" + std::to_string (c.last) + "/" + t) << c.range;
            // Both ends are inclusive, hence the + 1: 0-99 is 100 bytes. Comparing inside
            // EXPECT_TRUE keeps a failure from printing the audio bytes.
            EXPECT_TRUE (reply.body == file.substr ((size_t) c.first, (size_t) (c.last - c.first + 1))) << c.range;
        }
        else
        {
            EXPECT_TRUE (headerOf (reply, "Content-Range").empty()) << c.range;
            EXPECT_TRUE (reply.body == file) << c.range;
        }
    }
}

TEST (AudioLinks, RangeHeadersAreReadAsTheyStand)
{
    using dvk::server::ByteRange;
    struct Case { const char* header; ByteRange::Kind kind; juce::int64 first, last; };
    // Numbers too big for 64 bits still count as huge positions: as a start they lie past the end,
    // as an end they are cut to 999.
    const Case cases[] = {
        { "",                     ByteRange::Kind::whole,         0, 999 },
        { "bytes=5-9",            ByteRange::Kind::part,          5, 9 },
        { " bytes= 5-9 ",         ByteRange::Kind::part,          5, 9 },
        { "bytes=9-5",            ByteRange::Kind::whole,         0, 999 },
        { "bytes=-",              ByteRange::Kind::whole,         0, 999 },
        { "bytes=5-9,20-30",      ByteRange::Kind::whole,         0, 999 },
        { "bytes=5x-9",           ByteRange::Kind::whole,         0, 999 },
        { "bytes=99999999999999999999999-", ByteRange::Kind::unsatisfiable, 0, -1 },
        { "bytes=0-99999999999999999999999", ByteRange::Kind::part, 0, 999 },
        { "bytes=-1",             ByteRange::Kind::part,          999, 999 },
    };
    for (auto& c : cases)
    {
        auto range = ByteRange::parse (c.header, 1000);
        EXPECT_EQ ((int) range.kind, (int) c.kind) << c.header;
        // The bounds of an unsatisfiable range are not compared, so the 0, -1 in its row is only a
        // filler.
        if (range.kind != ByteRange::Kind::unsatisfiable)
        {
            EXPECT_EQ (range.first, c.first) << c.header;
            EXPECT_EQ (range.last, c.last) << c.header;
        }
    }
    // An empty file has no byte 0, so even an open range from the start cannot be met.
    EXPECT_EQ (ByteRange::parse ("bytes=0-", 0).kind, ByteRange::Kind::unsatisfiable);
}
