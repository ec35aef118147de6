#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "TestDisplay.h"
#include "platform/MessageThreadCheck.h"

namespace
{
    // A message-thread operation called from another thread fails the running test, in
    // every build type (the programs themselves only log it).
    void failTheRunningTest (const dvk::platform::MessageThreadViolation& violation)
    {
        ADD_FAILURE_AT (violation.file, violation.line) << dvk::platform::describe (violation).toStdString();
    }
}

// Every test program runs with JUCE initialised, as the plug-in does inside a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    dvk::test::internWindowManagerAtoms();
    dvk::test::tolerateForeignWindowErrors();
    dvk::platform::setMessageThreadViolationHandler (failTheRunningTest);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
