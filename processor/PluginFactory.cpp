#include "processor/DravikAudioProcessor.h"

// Both wrappers (VST3 and standalone) create the processor through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DravikAudioProcessor();
}
