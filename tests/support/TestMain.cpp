#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "TestDisplay.h"

// Every test program runs with JUCE initialised, as the plug-in does inside a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    dvk::test::internWindowManagerAtoms();
    dvk::test::tolerateForeignWindowErrors();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
