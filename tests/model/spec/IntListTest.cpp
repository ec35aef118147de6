#include "model/spec/IntList.h"

#include <gtest/gtest.h>

#include <limits>

TEST (IntList, LeadingIntFollowsTheCRuleAndClamps)
{
    struct Case { const char* text; int value; };
    const Case cases[] = {
        { "42", 42 },        { "  \t\n-17abc", -17 }, { "+8", 8 },   { "x12", 0 },
        { "", 0 },           { "-", 0 },              { "- 3", 0 },  { "3.9", 3 },
        { "007", 7 },        { "2147483647", 2147483647 },           { "-2147483648", -2147483647 - 1 },
        { "2147483648", 2147483647 },                 { "-2147483649", -2147483647 - 1 },
        { "99999999999999999999", 2147483647 },       { "-99999999999999999999", -2147483647 - 1 },
        { "00000000000000000000000000000000000000000000000009", 9 },
    };

    for (auto& c : cases)
        EXPECT_EQ (dvk::parseLeadingInt (c.text), c.value) << juce::String (c.text).quoted();
}

TEST (IntList, JoinAndParse)
{
    EXPECT_EQ (dvk::joinInts ({}), "");
    EXPECT_EQ (dvk::joinInts ({ 0 }), "0");
    EXPECT_EQ (dvk::joinInts ({ 4, -1, 4, 12 }), "4,-1,4,12");

    struct Case { const char* text; std::vector<int> fallback, value; };
    const Case cases[] = {
        { " 3, 1,,3 , x", { 0 }, { 0, 1, 3 } },
        { "",             { 0 }, { 0 } },
        { ",",            { 0 }, { 0 } },
        { " , ,",         { 7 }, { 7 } },
        { "5",            { 0 }, { 5 } },
        { "9,-2,9,0",     { 0 }, { -2, 0, 9 } },
        { "99999999999999999999,-99999999999999999999,1", { 0 }, { -2147483647 - 1, 1, 2147483647 } },
    };

    for (auto& c : cases)
        EXPECT_EQ (dvk::parseIntList (c.text, c.fallback), c.value) << juce::String (c.text).quoted();
}

TEST (IntList, SavedSwitchesReadNonFiniteValuesAsTheirFallback)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { juce::var value; bool fallback, expected; };
    const Case cases[] = {
        { nan, false, false },      { nan, true, true },       { -inf, false, false },
        { "nan", true, true },      { "-inf", false, false },  { " NaN ", true, true },
        { 1.0, false, true },       { 0.0, true, false },      { 2, false, true },
        { 0, true, false },         { true, false, true },     { "true", false, true },
        { "yes", false, true },     { "1", false, true },      { "0", true, false },
        { "junk", true, false },    { juce::var(), true, true },
    };

    for (auto& c : cases)
        EXPECT_EQ (dvk::readSwitch (c.value, c.fallback), c.expected) << c.value.toString() << " / " << (int) c.fallback;
}
