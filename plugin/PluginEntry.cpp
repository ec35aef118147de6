#include "platform/QuitSignals.h"
#include "processor/DravikAudioProcessor.h"
#include "ui/shell/DravikAudioProcessorEditor.h"

#include <sys/stat.h>

// Both wrappers (VST3 and standalone) create the processor through this function. It is
// the one place that knows both the processor and its window: the processor library never
// links the user interface, it makes its editor through the factory installed here.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The standalone program is a process of its own: everything it writes for the user is
    // private, also its settings file (~/.config/ZOLVA.settings, the whole program state),
    // which the framework rewrites through a fresh temporary file at every save. Inside a
    // host the host's process mask stays as it is; the program's own folders are private
    // by their own writers.
    // A quit signal (Ctrl-C, log-out) saves the open take and blueprint as the window's
    // close button does, instead of the framework's immediate quit.
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
    {
        ::umask (077);
        dvk::platform::routeQuitSignalsToTheApplication();
    }

    DravikAudioProcessor::setEditorFactory ([] (DravikAudioProcessor& processor) -> juce::AudioProcessorEditor*
    {
        return new DravikAudioProcessorEditor (processor);
    });

    return new DravikAudioProcessor();
}
