/*
 * Checks that joinInts keeps order and repeats, while parseIntList sorts, drops repeats and uses
 * the fallback when no entry is left.
 */
#include "model/spec/IntList.h"

#include <gtest/gtest.h>

TEST (IntList, JoinAndParse)
{
    EXPECT_EQ (dvk::joinInts ({}), "");
    EXPECT_EQ (dvk::joinInts ({ 0 }), "0");
    EXPECT_EQ (dvk::joinInts ({ 4, -1, 4, 12 }), "4,-1,4,12");

    struct Case { const char* text; std::vector<int> fallback, value; };
    // Blank entries are skipped and "x" reads as 0; numbers too large for an int become its
    // nearest limit.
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
