/*
 * Runs the update check over tables, from version text to the decision whether to offer a
 * download. Text becomes three numbers, the numbers are compared, and findUpdateOffer combines
 * that with the HTTP status, the parsed reply and the version the user dismissed. The offers are
 * judged against a running version of 0.15.1. Which links may be opened is a separate question,
 * tested last.
 */
#include <gtest/gtest.h>

#include "backend/UpdateCheck.h"

TEST (UpdateVersions, ParseAndCompare)
{
    struct Parse { const char* text; int major, minor, patch; };
    // A part that does not begin with a number counts as 0, so "v1.2.3" is 0.2.3 and "1..2" is
    // 1.0.2. Missing parts are 0, a fourth part is ignored, signs and blanks are accepted, and
    // 99999999999 stops at the largest int.
    const Parse parses[] = {
        { "0.15.1", 0, 15, 1 },   { "1.2", 1, 2, 0 },          { "2.0.1-beta", 2, 0, 1 },
        { "v1.2.3", 0, 2, 3 },    { "", 0, 0, 0 },             { "  3.4.5  ", 3, 4, 5 },
        { "1..2", 1, 0, 2 },      { "1.2.3.4", 1, 2, 3 },      { "-1.+2. 7", -1, 2, 7 },
        { "99999999999.1", 2147483647, 1, 0 },
    };
    for (auto& p : parses)
    {
        auto v = dvk::parseVersion (p.text);
        EXPECT_EQ (v.major, p.major) << p.text;
        EXPECT_EQ (v.minor, p.minor) << p.text;
        EXPECT_EQ (v.patch, p.patch) << p.text;
    }

    struct Compare { const char* a; const char* b; bool newer; };
    const Compare compares[] = {
        { "0.15.2", "0.15.1", true },  { "0.16.0", "0.15.1", true },  { "1.0", "0.15.1", true },
        { "0.15.1", "0.15.1", false }, { "0.9.9", "0.15.1", false },  { "0.15.0", "0.15.1", false },
        { "0.15.1.9", "0.15.1", false }, { "0.15.10", "0.15.9", true }, { "v9.0.0", "0.15.1", false },
    };
    for (auto& c : compares)
        EXPECT_EQ (dvk::isNewerVersion (c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST (UpdateVersions, WhatAReplyOffers)
{
    struct Case { int status; const char* reply; const char* dismissed; const char* version; const char* link; };
    // A null version means no offer. "linux" wins over "url", a blank "linux" falls back to it,
    // and a reply with only "win" offers nothing. A dismissal covers just that version: with
    // 0.16.0 dismissed, 0.16.1 is still offered.
    const Case cases[] = {
        { 200, R"({"version": "0.16.0", "notes": "New", "linux": "https://dl/l", "url": "https://dl/u"})", "", "0.16.0", "https://dl/l" },
        { 200, R"({"version": " 0.16.0 ", "url": "https://dl/u"})",                    "",       "0.16.0", "https://dl/u" },
        { 200, R"({"version": "0.16.0", "linux": "", "url": "https://dl/u"})",         "",       "0.16.0", "https://dl/u" },
        { 200, R"({"version": "0.16.0", "win": "https://dl/setup.exe"})",              "",       nullptr,  nullptr },
        { 200, R"({"version": "0.16.0", "url": "https://dl/u"})",                      "0.16.0", nullptr,  nullptr },
        { 200, R"({"version": "0.16.1", "url": "https://dl/u"})",                      "0.16.0", "0.16.1", "https://dl/u" },
        { 200, R"({"version": "0.15.1", "url": "https://dl/u"})",                      "",       nullptr,  nullptr },
        { 200, R"({"version": "", "url": "https://dl/u"})",                            "",       nullptr,  nullptr },
        { 500, R"({"version": "0.16.0", "url": "https://dl/u"})",                      "",       nullptr,  nullptr },
        { 200, R"(["0.16.0"])",                                                        "",       nullptr,  nullptr },
    };

    for (auto& c : cases)
    {
        auto offer = dvk::findUpdateOffer (c.status, juce::JSON::parse (c.reply), "0.15.1", c.dismissed);
        EXPECT_EQ (offer.has_value(), c.version != nullptr) << c.reply;
        // The expectation above does not stop the test, so this keeps a mismatch from
        // dereferencing an empty optional.
        if (offer && c.version != nullptr)
        {
            EXPECT_EQ (offer->version, juce::String (c.version)) << c.reply;
            EXPECT_EQ (offer->link, juce::String (c.link)) << c.reply;
        }
    }

    for (auto* link : { "https://example.com/zolva.deb", "http://example.com/x" })
        EXPECT_TRUE (dvk::isOpenableUpdateLink (link)) << link;
    for (auto* link : { "ftp://example.com/x", "HTTP://example.com/x", "javascript:alert(1)", "file:///etc/passwd", "" })
        EXPECT_FALSE (dvk::isOpenableUpdateLink (link)) << link;
}
