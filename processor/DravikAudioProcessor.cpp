#include "processor/DravikAudioProcessor.h"
#include "backend/BackendClient.h"
#include "platform/Paths.h"
#include "platform/FileOps.h"
#include "platform/TextFile.h"
#include "platform/XmlText.h"
#include "ZolvaIdentity.h"

namespace
{
    /** The window maker the plug-in installed (none in programs that make no window). */
    DravikAudioProcessor::EditorFactory& getEditorFactory()
    {
        static DravikAudioProcessor::EditorFactory factory;
        return factory;
    }
}

DravikAudioProcessor::DravikAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    pluginFormats.addFormat (new juce::VST3PluginFormat());

    producerAnalysis = dvk::makeProducerAnalysis (spec);
    backend = std::make_unique<BackendClient> (*this);
    presetLibrary.rescan();

    for (auto& layered : stemInstrumentLayered)
        layered.store (false);
    for (auto& progress : stemImportProgress)
        progress.store (-1.0f);

    // What an empty take reads as is made here, never first on the audio thread.
    dvk::takes::SharedAudio::getEmpty();
    dvk::takes::SharedClip::getEmpty();

    loadKnownPlugins();
    loadScanFolders();
}

DravikAudioProcessor::~DravikAudioProcessor()
{
    // Background jobs and the worker touch the members below: stop them first. A stem
    // render cannot be interrupted, so one under way is waited for.
    waitForStemRenders (60000);
    pool.removeAllJobs (true, 5000);
    backend.reset();
}

//==============================================================================
const juce::String DravikAudioProcessor::getName() const   { return dvk::identity::name; }

double DravikAudioProcessor::getTailLengthSeconds() const   { return 0.0; }
bool DravikAudioProcessor::acceptsMidi() const              { return true; }
bool DravikAudioProcessor::producesMidi() const             { return false; }
bool DravikAudioProcessor::hasEditor() const                { return getEditorFactory() != nullptr; }
int DravikAudioProcessor::getNumPrograms()                  { return 1; }
int DravikAudioProcessor::getCurrentProgram()               { return 0; }
void DravikAudioProcessor::setCurrentProgram (int)          {}

void DravikAudioProcessor::setEditorFactory (EditorFactory factory)
{
    getEditorFactory() = std::move (factory);
}

juce::AudioProcessorEditor* DravikAudioProcessor::createEditor()
{
    auto& factory = getEditorFactory();
    return factory != nullptr ? factory (*this) : nullptr;
}

double DravikAudioProcessor::getCurrentRate() const         { return sampleRate.load(); }

// Hosts and validators reject a program without a name.
const juce::String DravikAudioProcessor::getProgramName (int) { return "Default"; }
void DravikAudioProcessor::changeProgramName (int, const juce::String&) {}

bool DravikAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

//==============================================================================
// getStateInformation and setStateInformation: processor/services/SavedState.cpp.

//==============================================================================
void DravikAudioProcessor::setGenerationStage (int stage, const juce::String& text)
{
    if (cancelRequested.load())
        return;
    // The stage and its text change together: a reader holding statusLock sees both.
    const juce::ScopedLock sl (statusLock);
    generationStage.store (stage);
    statusText = text;
}

void DravikAudioProcessor::failGeneration (const juce::String& text)
{
    if (cancelRequested.load())
        return;
    const juce::ScopedLock sl (statusLock);
    regeneratingStem.store (-1);
    generationStage.store (GenerationStage::failed);
    statusText = text;
}

void DravikAudioProcessor::setStatusText (const juce::String& text)
{
    const juce::ScopedLock sl (statusLock);
    statusText = text;
}

juce::String DravikAudioProcessor::getStatusText() const
{
    const juce::ScopedLock sl (statusLock);
    return statusText;
}

void DravikAudioProcessor::setStemsNote (const juce::String& text)
{
    const juce::ScopedLock sl (statusLock);
    stemsNote = text;
}

bool DravikAudioProcessor::isGenerating() const noexcept
{
    auto stage = generationStage.load();
    return stage >= GenerationStage::sending && stage <= GenerationStage::separating;
}

//==============================================================================

dvk::ProducerAnalysis DravikAudioProcessor::getProducerAnalysis() const
{
    const juce::ScopedLock sl (statusLock);
    return producerAnalysis;
}

void DravikAudioProcessor::rebuildProducerAnalysis()
{
    auto fresh = dvk::makeProducerAnalysis (spec);
    const juce::ScopedLock sl (statusLock);
    producerAnalysis = std::move (fresh);
}

//==============================================================================
juce::File DravikAudioProcessor::getKnownPluginsFile()  { return dvk::platform::getAppDataFile ("plugins.xml"); }
juce::File DravikAudioProcessor::getScanFoldersFile()   { return dvk::platform::getAppDataFile ("scan-folders.txt"); }

void DravikAudioProcessor::loadKnownPlugins()
{
    auto file = getKnownPluginsFile();
    if (! file.existsAsFile())
        return;

    if (auto xml = dvk::platform::parseCheckedXmlFile (file))
    {
        knownPlugins.clear();
        knownPlugins.recreateFromXml (*xml);
    }
}

void DravikAudioProcessor::loadScanFolders()
{
    scanFolders.clear();

    auto file = getScanFoldersFile();
    if (! file.existsAsFile())
        return;

    // Folder paths are case-sensitive here: only exact repeats are dropped.
    juce::String text;
    if (! dvk::platform::readTextFile (file, text))
        return;

    for (auto& line : dvk::platform::splitLines (text))
    {
        auto folder = line.trim();
        if (folder.isNotEmpty() && ! scanFolders.contains (folder, false))
            scanFolders.add (folder);
    }
}

bool DravikAudioProcessor::bufferHasContent (const juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0)
        return false;

    double sum = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            sum += (double) data[i] * (double) data[i];
    }

    auto rms = std::sqrt (sum / ((double) numSamples * (double) numChannels));
    return rms > 0.001;
}
