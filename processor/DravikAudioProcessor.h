#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "model/spec/DravikSpec.h"
#include "model/spec/ProducerAnalysis.h"
#include "processor/StemState.h"
#include "processor/takes/TakeJobQueue.h"
#include "backend/Session.h"
#include "engine/instrument/InstrumentLibrary.h"
#include "engine/instrument/SamplerLayer.h"
#include "engine/instrument/InstrumentFx.h"
#include "engine/instrument/Arpeggiator.h"
#include "engine/chord/PreviewSynth.h"
#include "engine/chord/SpaceFx.h"
#include "engine/chord/ChordPlayer.h"
#include "engine/chord/ChordSchedule.h"
#include "engine/chord/PlayerSettings.h"
#include "model/dna/Study.h"
#include "model/dna/catalogue/Catalogue.h"
#include "engine/pack/SamplePack.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class BackendClient;

/** The hub of the system: the host creates one per plug-in instance. It owns the build
    specification, the six stems and the current take, the sound-engine objects, the
    backend client with its threads and a thread pool. Pages, the backend client and the
    audio thread talk to it; the editor comes and goes while it lives on. */
class DravikAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numStems = 6;

    DravikAudioProcessor();
    ~DravikAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Generation lifecycle: what the backend worker calls.
    void setGenerationStage (int stage, const juce::String& text);
    void failGeneration (const juce::String& text);
    void setStatusText (const juce::String& text);
    juce::String getStatusText() const;
    void setStemsNote (const juce::String& text);
    bool isGenerating() const noexcept;

    //==============================================================================
    // Account, sign-in and update check (defined in backend/).
    // -- account block begin --
    /** Sign-in and account creation: submitCredentials with the base address followed
        by "/api/auth/login" or "/api/auth/register". */
    void login (const juce::String& email, const juce::String& password);
    void registerAccount (const juce::String& email, const juce::String& password);

    /** Sign-in state 2, clears the sign-in error and starts the credential request in the
        background; returns at once. Message thread. */
    void submitCredentials (const juce::String& url, const juce::String& email, const juce::String& password);

    /** Stores an account reply ("user" object) with the token, or with the stored token
        when token is empty, in the account record and the session file. */
    void applyAccountJson (const juce::var& user, const juce::String& token);

    /** Deletes the session file, resets the account record, sign-in state 1. */
    void signOut();

    /** Reads the session file: signed in (state 3, with an account check in the
        background) when a token is stored, else signed out (state 1). Called by every
        editor that opens. */
    void restoreSession();

    /** Starts the account check ("/api/auth/me") in the background when a token is stored. */
    void refreshAccount();

    dvk::session::Session getAccount() const;
    juce::String getAuthError() const;

    /** The background jobs behind the operations above (each on its own thread). */
    void credentialRequestJob (const juce::String& url, const juce::String& email, const juce::String& password);
    void accountRefreshJob (const juce::String& token);

    /** Starts the version check in the background; the editor calls it when it opens. */
    void checkForUpdate();
    void updateCheckJob();

    juce::String getUpdateVersion() const;
    juce::String getUpdateNotes() const;

    /** The update banner's Update (opens the download link) and dismiss actions. */
    void openUpdateDownload();
    void dismissUpdate();
    // -- account block end --

    //==============================================================================
    // Instrument presets of the layers and the Chord DNA voice (defined in processor/instruments).
    // -- instruments block begin --
    // -- instruments block end --

    //==============================================================================
    // The render path (defined in processor/render).
    // -- render block begin --
    // -- render block end --

    //==============================================================================
    // Chord DNA services, saved state and sample pack (defined in processor/services).
    // -- services block begin --
    // -- services block end --

    //==============================================================================
    // Generation handlers, take save and restore (defined in processor/generation).
    // -- generation block begin --
    // -- generation block end --

    //==============================================================================
    // Take store and stem controls (defined in processor/takes and processor/stems).
    // -- stems block begin --
    /** Re-renders a stem's playback audio from its source with its current settings
        (half-time, pitch, EQ, insert effects) and raises the take length to the new
        playback length when it is longer. Runs on the caller's thread; holds stemsLock
        only to copy the source in and to install the result, never while rendering, so
        the caller must not hold it. A render that started before another one of the same
        stem never replaces the later one's result. Index outside 0..5: nothing. */
    void renderStem (int stem);

    /** Replaces a stem's source audio with an audio file's (converted to the processor's
        sample rate) and re-renders it. False, leaving the stem as it was, for an index
        outside 0..5, a path that is not an existing file, or a file no reader accepts or
        that holds no audio. The caller must not hold stemsLock. */
    bool importStemFile (int stem, const juce::File& file);

    /** Stem controls of the Output page (message thread). An index outside 0..5 changes
        nothing; getters then answer the neutral value. Values that are not finite numbers
        are refused; others are clamped to the ranges named. Every setter that changes the
        rendered audio re-renders the stem. */
    int getStemPitch (int stem) const;
    void setStemPitch (int stem, int semitones);                 // clamped to -12..12
    bool isStemHalftime (int stem) const;
    void setStemHalftime (int stem, bool on);

    /** Band 0..3; 20..20000 Hz and -15..+15 dB. Re-renders only when asked and the
        stem's EQ effect is on. */
    void setStemEqBand (int stem, int band, float frequencyHz, float gainDb, bool reRender = true);

    /** The stored band; for an invalid stem or band the reset frequency of the band
        (clamped to 0..3) and 0 dB. */
    void getStemEqBand (int stem, int band, float& frequencyHz, float& gainDb) const;

    float getStemFxAmount (int stem, int effectId) const;

    /** Amount clamped to 0..1 (Reverse and EQ keep none). Re-renders only when asked and
        the effect is on. */
    void setStemFxAmount (int stem, int effectId, float amount, bool reRender = true);
    bool anyStemFxOn (int stem) const;
    bool isStemFxOn (int stem, int effectId) const;

    /** Id 0..14; re-renders every time, even when the switch keeps its value. */
    void setStemFxOn (int stem, int effectId, bool on);

    /** Stem preview: plays the stem alone, or back to the whole mix when it already plays
        alone. Nothing without a take. */
    void toggleSolo (int stem);

    /** Take play and stop; ends the stem preview. Starting without a take does nothing;
        stopping zeroes the stem meters. The play position is kept. */
    void setTakePlaying (bool play);

    /** Take-store jobs (save, restore, prune) run here, one at a time, on the pool. */
    dvk::takes::TakeJobQueue takeJobs { pool };

    /** Per stem, the number of the last render started and of the render whose result
        is installed (both under stemsLock). */
    std::array<juce::uint64, numStems> stemRenderStarted {}, stemRenderInstalled {};
    // -- stems block end --

    //==============================================================================
    // Hosted VST3 instruments of the stems and the VST3 scan (defined in processor/hosting).
    // -- hosting block begin --
    // -- hosting block end --

    //==============================================================================
    // Specification history, project files and exports (defined in processor/project).
    void pushSpecHistory();
    // -- project block begin --
    // -- project block end --

    /** The producer analysis card, copied out under the status lock. */
    dvk::ProducerAnalysis getProducerAnalysis() const;
    void rebuildProducerAnalysis();

    //==============================================================================
    // Known plug-ins and scan folders.
    static juce::File getKnownPluginsFile();
    static juce::File getScanFoldersFile();
    void loadKnownPlugins();
    void loadScanFolders();

    /** Audible content: RMS over every sample of every channel above 0.001. */
    static bool bufferHasContent (const juce::AudioBuffer<float>& buffer);

    //==============================================================================
    // Scan folders, sample rate, build specification and history
    juce::StringArray scanFolders;
    double sampleRate = 48000.0;
    DravikSpec spec;
    std::vector<juce::ValueTree> specHistory;
    dvk::ProducerAnalysis producerAnalysis;

    // Take and stems
    juce::SpinLock stemsLock;
    juce::AudioBuffer<float> fullMix;
    juce::AudioBuffer<float> scratchBuffer;
    std::array<dvk::StemState, numStems> stems;
    std::atomic<bool> hasTake { false };
    std::atomic<bool> stemsReady { false };
    std::atomic<bool> separating { false };
    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> isRemix { false };
    juce::String remixInstruction;
    juce::String stemsNote;
    std::atomic<int> takeLength { 0 };
    std::atomic<int> playPosition { 0 };
    std::atomic<bool> takePlaying { false };
    std::atomic<int> soloStem { -1 };
    std::atomic<int> regeneratingStem { -1 };
    int lastPage = 0;
    std::atomic<float> masterGain { 1.0f };
    juce::SpinLock previewLock;
    juce::AudioBuffer<float> previewBuffer;
    std::atomic<int> previewPosition { -1 };
    std::atomic<int> generationStage { 0 };
    juce::CriticalSection statusLock;
    juce::String statusText { "Build your song, then press Compose." };

    // Backend, hosted plug-ins, account and update offer
    std::unique_ptr<BackendClient> backend;
    int blockSize = 512;
    juce::AudioPluginFormatManager pluginFormats;
    juce::KnownPluginList knownPlugins;
    std::atomic<bool> scanRunning { false };
    juce::String scanMessage;
    std::atomic<bool> degraded { false };
    std::array<std::unique_ptr<juce::AudioPluginInstance>, numStems> stemInstruments;
    std::array<juce::AudioBuffer<float>, numStems> stemInstrumentBuffers;
    std::array<std::atomic<bool>, numStems> stemInstrumentLayered {};
    std::array<juce::MidiMessageSequence, numStems> stemClips;
    std::array<std::atomic<bool>, numStems> stemClipCurrent {};
    std::array<std::atomic<bool>, numStems> stemClipEdited {};
    std::atomic<int> authState { 0 };
    juce::CriticalSection accountLock;
    dvk::session::Session account;
    juce::String authError;
    std::atomic<bool> updateAvailable { false };
    juce::CriticalSection updateLock;
    juce::String updateVersion, updateNotes, updateUrl;

    // Instrument engine
    dvk::InstrumentLibrary presetLibrary;
    std::array<dvk::SamplerLayer, 2> layers;
    std::array<std::atomic<bool>, 2> layerOn { { true, false } };
    dvk::InstrumentFx instrumentFx;
    dvk::Arpeggiator arpeggiator;
    std::atomic<bool> presetFxOn { true };
    std::atomic<bool> chordVoiceFollowsLayer { true };
    std::array<juce::String, 2> layerPresetKeys;
    bool chordVoiceSyncGuard = false;
    juce::AudioBuffer<float> instrumentBus;
    std::atomic<bool> layerLoading { false };
    static constexpr int analyserSize = 4096;
    std::array<float, analyserSize> analyserRing {};
    std::atomic<int> analyserWriteIndex { 0 };

    // Chord DNA
    dvk::PreviewSynth previewSynth;
    dvk::SamplerLayer chordVoiceLayer;
    std::atomic<bool> chordVoiceEnabled { false };
    std::atomic<bool> chordVoiceLoading { false };
    juce::String chordVoicePresetKey;
    juce::AudioBuffer<float> chordVoiceBuffer;
    std::atomic<float> chordVoiceLevel { 0.6f };
    dvk::dna::SpaceFx spaceFx;
    double chordTempo = 90.0;
    dvk::dna::ChordPlayer chordPlayer;
    dvk::dna::Study currentStudy, originalStudy;
    dvk::dna::PlayerSettings chordVoicing;
    std::shared_ptr<const dvk::ChordSchedule> chordSchedule;
    juce::AudioBuffer<float> chordDnaBus;

    // Sample pack and take identity
    std::atomic<bool> packReady { false };
    std::atomic<bool> chopRunning { false };
    juce::String takeId;
    std::atomic<bool> restoringTake { false };
    juce::ThreadPool pool;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravikAudioProcessor)
};
