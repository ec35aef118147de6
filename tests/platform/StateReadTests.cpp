/*
 * Checks how saved values are turned back into ints, floating-point numbers, switches and text, by
 * running tables of input and expected result through the state readers. The readers take either a
 * bare var or a tree with a property name, and a property the tree lacks reads like an empty var.
 * Number readers fall back on damaged input and clamp good input to the range. Text that spells a
 * non-finite number counts as damaged, while text with no number in it reads as zero or off.
 */
#include <gtest/gtest.h>

#include "platform/StateRead.h"

#include <limits>

using namespace dvk;

namespace
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    juce::var anObject()    { return juce::var (new juce::DynamicObject()); }
    juce::var anArray()     { return juce::Array<juce::var> { 1, 2 }; }
    // The two bytes spell "12", so a reader that went through the value's text would return a
    // number where the fallback is expected.
    juce::var someBytes()   { return juce::var (juce::MemoryBlock ("12", 2)); }
}

TEST (StateRead, LeadingIntFollowsTheCRuleAndClamps)
{
    struct Case { const char* text; int value; };
    // A sign counts only when a digit follows it directly, so "- 3" gives 0. Leading zeros must
    // not count towards overflow, hence the long row ending in 9. The lowest int is written as
    // -2147483647 - 1 because 2147483648 does not fit in an int before the minus is applied.
    const Case cases[] = {
        { "42", 42 },        { "  \t\n-17abc", -17 }, { "+8", 8 },   { "x12", 0 },
        { "", 0 },           { "-", 0 },              { "- 3", 0 },  { "3.9", 3 },
        { "007", 7 },        { "2147483647", 2147483647 },           { "-2147483648", -2147483647 - 1 },
        { "2147483648", 2147483647 },                 { "-2147483649", -2147483647 - 1 },
        { "99999999999999999999", 2147483647 },       { "-99999999999999999999", -2147483647 - 1 },
        { "00000000000000000000000000000000000000000000000009", 9 },
    };

    for (auto& c : cases)
        EXPECT_EQ (state::parseLeadingInt (c.text), c.value) << juce::String (c.text).quoted();
}

TEST (StateRead, SavedSwitchesReadNonFiniteValuesAsTheirFallback)
{
    struct Case { juce::var value; bool fallback, expected; };
    // Rows with a usable value pair it with the opposite fallback, so returning the fallback by
    // mistake fails them.
    const Case cases[] = {
        { notANumber, false, false }, { notANumber, true, true }, { -inf, false, false },
        { "nan", true, true },        { "-inf", false, false },   { " NaN ", true, true },
        { 1.0, false, true },         { 0.0, true, false },       { 2, false, true },
        { 0, true, false },           { true, false, true },      { "true", false, true },
        { "yes", false, true },       { "1", false, true },       { "0", true, false },
        { "junk", true, false },      { juce::var(), true, true },
    };

    for (auto& c : cases)
        EXPECT_EQ (state::readSwitch (c.value, c.fallback), c.expected) << c.value.toString() << " / " << (int) c.fallback;
}

// Every stored format reads its numbers through these: whatever kind of value comes back,
// a damaged one reads as the fallback and a good one is limited to the range.
TEST (StateRead, NumbersOfEveryKindReadAsTheFallbackWhenDamagedAndClampedOtherwise)
{
    // Read with the fallback 7 (7.5) and the range -10 .. 10.
    struct Case { juce::var value; int asInt; double asDouble; };
    // "1e999" overflows to infinity and gives the fallback even for an int, while the long row of
    // nines is finite and clamps to 10. Fractions are cut towards zero, so -2.75 becomes -2. The
    // low 32 bits of 1 << 40 are all zero, so narrowing to int before clamping would give 0
    // instead of 10.
    const Case cases[] = {
        { juce::var(),  7, 7.5 },   { juce::var::undefined(), 7, 7.5 },
        { notANumber,   7, 7.5 },   { inf, 7, 7.5 },              { -inf, 7, 7.5 },
        { "nan",        7, 7.5 },   { " -inf", 7, 7.5 },          { "1e999", 7, 7.5 },
        { anObject(),   7, 7.5 },   { anArray(), 7, 7.5 },        { someBytes(), 7, 7.5 },
        { 3,            3, 3.0 },   { 2.75, 2, 2.75 },            { -2.75, -2, -2.75 },
        { 1.0e300,     10, 10.0 },  { -1.0e300, -10, -10.0 },     { (juce::int64) 1 << 40, 10, 10.0 },
        { 99,          10, 10.0 },  { true, 1, 1.0 },             { false, 0, 0.0 },
        { "4",          4, 4.0 },   { " -3.5", -3, -3.5 },        { "junk", 0, 0.0 },
        { "99999999999999999999", 10, 10.0 },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (state::readInt (c.value, 7, -10, 10), c.asInt) << c.value.toString();
        EXPECT_EQ (state::readDouble (c.value, 7.5, -10.0, 10.0), c.asDouble) << c.value.toString();
        // The expected values are exact in float as well as double, so plain equality is enough.
        EXPECT_EQ (state::readFloat (c.value, 7.5f, -10.0f, 10.0f), (float) c.asDouble) << c.value.toString();
    }

    // Without a range only the int range limits.
    EXPECT_EQ (state::readInt (1.0e300, 0), std::numeric_limits<int>::max());
    EXPECT_EQ (state::readInt ("-99999999999999999999", 0), std::numeric_limits<int>::min());
}

TEST (StateRead, TextIsReadFromTextAndNumbersOnly)
{
    struct Case { juce::var value; const char* text; };
    const Case cases[] = {
        { "abc", "abc" }, { "", "" }, { 42, "42" }, { 3.5, "3.5" }, { true, "1" },
        { juce::var(), "" }, { anObject(), "" }, { anArray(), "" }, { someBytes(), "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (state::readText (c.value), juce::String (c.text)) << juce::String (c.text).quoted();
}

TEST (StateRead, APropertyATreeLacksIsMissing)
{
    juce::ValueTree tree ("T");
    tree.setProperty ("n", 12, nullptr);
    tree.setProperty ("bad", notANumber, nullptr);
    tree.setProperty ("s", "on", nullptr);

    // The arguments after the name are fallback, lowest and highest: the stored 12 is limited to
    // 10 and the fallback 0 is not used.
    EXPECT_EQ (state::readInt (tree, "n", 0, 0, 10), 10);
    EXPECT_EQ (state::readInt (tree, "absent", 5, 0, 10), 5);
    EXPECT_EQ (state::readDouble (tree, "bad", 0.25), 0.25);
    EXPECT_EQ (state::readFloat (tree, "absent", 0.5f, 0.0f, 1.0f), 0.5f);
    EXPECT_TRUE (state::readSwitch (tree, "absent", true));
    EXPECT_FALSE (state::readSwitch (tree, "s", true));   // "on" is neither a number, "true" nor "yes"
    EXPECT_EQ (state::readText (tree, "s"), "on");
    EXPECT_EQ (state::readText (tree, "absent"), "");
}
