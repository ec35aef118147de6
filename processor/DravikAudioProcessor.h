#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "model/spec/DravikSpec.h"
#include "model/spec/ProducerAnalysis.h"
#include "processor/StemState.h"
#include "processor/takes/TakeJobQueue.h"
#include "processor/takes/TakeAudio.h"
#include "backend/BackendClient.h"
#include "processor/hosting/StemInstrumentListener.h"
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
#include "platform/MessageThreadCheck.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The hub of the system: the host creates one per plug-in instance. It owns the build
    specification, the six stems and the current take, the sound-engine objects, the
    backend client with its threads and a thread pool. Pages, the backend client and the
    audio thread talk to it; the editor comes and goes while it lives on.

    The song's state and its threads: the message thread owns the build specification
    (spec), the Chord DNA study and voicing (currentStudy, originalStudy, isVariation,
    chordVoicing) and the preset keys (layerPresetKeys, chordVoicePresetKey). It reads them
    freely and writes them only while it holds specLock (editSpec() for the pages); every
    other thread reads them only under specLock. getStateInformation, on whatever thread
    the host calls it, builds its snapshot under specLock. setStateInformation on the
    message thread applies the state at once; on any other thread it only checks and parses
    the blob there and posts the rest to the message thread. Restores apply in the order
    they were made, and one still waiting is dropped when a newer one comes; until it is
    applied, getStateInformation answers the waiting state as it came. specLock is held
    only for short copies and stores, never while waiting for the message thread or another
    of the processor's locks but statusLock and the layers' own, so no thread can deadlock
    on it. The operations given to the message thread below check it on entry
    (DVK_ASSERT_MESSAGE_THREAD): a call from another thread fails a test, and in the
    programs it is logged. */
class DravikAudioProcessor : public juce::AudioProcessor,
                             public BackendClient::Owner
{
public:
    static constexpr int numStems = 6;

    /** The values of authState: 0 until an editor restored the saved sign-in. */
    struct AuthState
    {
        static constexpr int notRestored = 0, signedOut = 1, pending = 2, signedIn = 3;
    };

    /** The values of generationStage are BackendClient::Owner::GenerationStage's. */
    using GenerationStage = BackendClient::Owner::GenerationStage;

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

    /** Makes the window of a processor. The plug-in installs it once, before the host
        creates a processor; without one the processor has no editor. Message thread. */
    using EditorFactory = std::function<juce::AudioProcessorEditor* (DravikAudioProcessor&)>;
    static void setEditorFactory (EditorFactory factory);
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
    void setStemsNote (const juce::String& text) override;
    bool isGenerating() const noexcept;

    //==============================================================================
    // Account, sign-in and update check (processor/services/AccountServices.cpp).
    /** Sign-in and account creation: submitCredentials with the base address followed
        by "/api/auth/login" or "/api/auth/register". */
    void login (const juce::String& email, const juce::String& password);
    void registerAccount (const juce::String& email, const juce::String& password);

    /** Sign-in state 2, clears the sign-in error and starts the credential request in the
        background; returns at once. Message thread. */
    void submitCredentials (const juce::String& url, const juce::String& email, const juce::String& password);

    /** Stores an account reply ("user" object) with the token, or with the stored token
        when token is empty, in the account record and the session file. */
    void applyAccountJson (const juce::var& user, const juce::String& token) override;

    /** Deletes the session file, resets the account record, sign-in state 1. */
    void signOut();

    /** Reads the session file: signed in (state 3, with an account check in the
        background) when a token is stored, else signed out (state 1). Called by every
        editor that opens. */
    void restoreSession();

    /** Starts the account check ("/api/auth/me") in the background when a token is stored. */
    void refreshAccount() override;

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

    //==============================================================================
    // Instrument presets of the layers and the Chord DNA voice (defined in processor/instruments).
    /** Layer 0..1 (clamped). Switching a layer off silences it at once and clears its
        held keys. */
    void setLayerEnabled (int layer, bool on);

    /** True when an enabled layer has the key down; false for notes outside 0..127. */
    bool isNoteHeld (int note) const;

    /** Copies the category folders of a folder into the instrument library, then rescans
        the library; returns the number of files installed. */
    int installInstruments (const juce::File& folder);

    /** The key of the preset that voices Chord DNA playback; "" for the built-in synth. */
    juce::String getChordVoicePreset() const;

    /** Switched on, the chord voice takes layer A's preset when that differs from it. */
    void setChordVoiceFollowsLayer (bool on);

    /** Layer 0..1 (clamped): the key chosen for the layer, else the key of the preset
        loaded in it; "" when it never had one. */
    juce::String getLayerPresetName (int layer) const;

    /** A new load request for a layer (0..1, clamped) or for the chord voice: the layer's
        request number, with the loading flag raised (and the chord voice switched to its
        layer). Any thread but the audio thread. */
    juce::uint32 beginLayerPresetLoad (int layer);
    juce::uint32 beginChordVoicePresetLoad();

    /** The pool jobs: load the preset into the layer for the request (a request overtaken
        by a newer one installs nothing). The loading flag falls only once the layer has no
        load pending; the chord voice's level is applied after its load. */
    void layerPresetLoadJob (const dvk::InstrumentLibrary::Preset& preset, int layer, juce::uint32 request);
    void chordVoicePresetLoadJob (const dvk::InstrumentLibrary::Preset& preset, juce::uint32 request);

    /** Held by the writers of the loading flags and of the chord-voice layer's level, only
        for a few stores; never by the audio thread. */

    //==============================================================================
    // The render path (defined in processor/render).
    /** Soft clip of the instrument and Chord DNA buses, in place: samples up to 0.7 in
        magnitude pass; above the knee they bend towards 0.98 (continuous, slope 1). */
    static void softClip (juce::AudioBuffer<float>& bus) noexcept;

    /** Audio thread: adds the one-shot preview sound to channels 0 and 1 of out and
        advances it; skipped for a block in which previewLock is held. */
    void mixPreviewSound (juce::AudioBuffer<float>& out) noexcept;

    /** Message thread: the first three seconds of an audio file (or the whole file when
        shorter), at the processor's rate, replace the preview sound. Nothing happens for a
        missing, unreadable or empty file. */
    void previewAudioFile (const juce::File& file);

    /** Message thread: a drum one-shot of the built-in kit (synthesised when the kit has
        no sample for the category and variant) replaces the preview sound. */
    void previewDrumSound (int category, int variant);

    /** Any thread but the audio thread: the sound plays from its start at the next block,
        cutting the one that plays. The old buffer is freed on the calling thread. */
    void installPreviewSound (juce::AudioBuffer<float> sound);

    /** Audio thread: the block's mono sum goes into the analyser ring. */
    void pushAnalyserSamples (const juce::AudioBuffer<float>& out) noexcept;

    /** Message thread: copies the newest min (count, 4096) ring samples, oldest first;
        returns how many (0 for a null destination or a count below 1). */
    int readAnalyserSamples (float* destination, int count) const;

    /** True when any of the six stems has its solo switch on. */
    bool anyStemSoloed() const noexcept;

    /** Audio thread: plays chordVoiceMidi on the chord-voice layer into the Chord DNA
        bus, each event at its own sample. */
    void renderChordVoiceLayer (juce::AudioBuffer<float>& bus) noexcept;

    /** Audio thread: one piece of processBlock, at most blockSize samples long, with the
        piece's host MIDI in instrumentMidi; the transport is the host's at the piece's
        first sample. */
    void renderBlockPiece (juce::AudioBuffer<float>& out, double bpm, double ppq, bool hostPlaying) noexcept;

    /** Audio thread, with stemsLock held: adds the take into out (the full mix, or the
        stems with gain, pan, mute, solo, preview, hosted instruments and meters) and
        advances the play position. masterLevel only scales the meters here. */
    void mixTakeLocked (juce::AudioBuffer<float>& out, int takeLengthSamples, float masterLevel) noexcept;

    /** Audio thread, with stemsLock held: the stem's hosted instrument for one block of
        the take, added into channels 0 and 1 of the stem's scratch pair. False when the
        stem hosts nothing. */
    bool mixHostedStemInstrument (int stem, int blockStart, int numSamples, int takeLengthSamples,
                                  juce::AudioBuffer<float>& scratch) noexcept;

    /** Audio thread: scales out by the master level, ramping from the level applied last
        so that a change (and a take starting or stopping) never clicks. */
    void applyMasterLevel (juce::AudioBuffer<float>& out, float target) noexcept;

    /** The master level of a block while the take plays: 0 when muted, else masterGain
        (a value that is not a finite number counts as 1; limited to 0..2). */
    float getMasterLevel() const noexcept;

    /** Audio-thread MIDI buffers, with room reserved so the callback never grows them. */
    static juce::MidiBuffer makeReservedMidiBuffer (int bytes);

    //==============================================================================
    // Chord DNA services, saved state and sample pack (defined in processor/services).
    // Sample mode: the chop job and the pack's slices (message thread unless said).

    /** Queues a chop of the current take on the pool, unless no take is installed or a
        chop is queued or running. The job uses the tempo and rate of this moment. */
    void startSampleChop();

    /** The chop job (pool thread): reads the six installed stems through handles, chops
        them and stores the pack, but only when the take it was cut from is still the
        current take. */
    void runSampleChopJob (int bpm, double rate, const juce::String& choppedTakeId);

    /** A copy of the pack, taken under statusLock. */
    dvk::SamplePack getSamplePack() const;

    /** The stem's installed source audio, shared and read-only (nothing is copied); an empty
        handle for an index outside 0..5. It stays as it was while a newer take is installed. */
    dvk::takes::SharedAudio getStemBuffer (int stem) const;

    /** 64 peak values of a range of the stem's source audio, the largest scaled to 1;
        empty for an invalid stem or a length of 0 or less. */
    std::vector<float> getStemWaveform (int stem, int start, int length) const;

    /** Plays a range of the stem's source audio (4 ms fades) through the one-shot preview. */
    void auditionStemRange (int stem, int start, int length);

    /** One slice as a WAV in the drag-out folder; an empty File when nothing was written.
        Any thread (the cards write them on the pool). */
    juce::File renderLoopToTempFile (const dvk::pack::Loop& loop) const;
    juce::File renderOneShotToTempFile (const dvk::pack::OneShot& hit, int number) const;

    /** What a slice's drag-out file of this name depends on besides its place in the
        stem: the export name (tempo and key), the rate and the stems' source audio. Any
        thread. */
    juce::String getPackSliceExportStamp (const juce::String& sliceName) const;

    /** Writes the pack as "Loops" and "One-Shots" in a folder named by the export name of
        "Pack" inside the parent; returns the number of files written (0, creating nothing,
        when no pack is ready). Any thread (the page runs it on the pool): the pack and the
        stems' audio are read once at the start, and a pack no longer cut from that audio
        writes nothing. */
    int exportSamplePack (const juce::File& parentFolder);

    /** One 24-bit WAV at the processor's rate, replacing an older file only once the new
        one is complete. False when the buffer is empty or the write failed. */
    bool writePackWav (const juce::File& file, const juce::AudioBuffer<float>& buffer) const;

    //==============================================================================
    // Chord DNA (message thread).

    /** Makes the catalogue study with this id current (stopping playback); an unknown id
        changes nothing. Selecting another study resets the voicing. */
    void selectStudy (const juce::String& studyId);

    /** Stores new voicing settings and rebuilds; a running loop keeps its place. Settings
        equal to the current ones do nothing. */
    void setChordVoicing (const dvk::dna::PlayerSettings& settings);
    void resetChordVoicing();

    /** Builds the schedule of currentStudy and chordVoicing and hands it to the player;
        clears the player when the study cannot be played. */
    void rebuildChordSchedule();

    /** A variation of originalStudy by one move (dvk::dna::VariationMove) becomes current
        when it validates; moves never stack. False, with nothing changed, when the study
        cannot be played or the result does not validate. */
    bool applyVariation (int move);
    void revertToOriginalStudy();

    /** Stores the study being played, transposed and inverted as voiced, as a user
        variation; false when it is not playable or does not validate. */
    bool saveVariation (const juce::String& name);

    /** One note of a row for 1.1 s, or the whole row for 1.6 s; nothing out of range. */
    void auditionChordNote (int noteIndex, int chordIndex);
    void auditionChord (int chordIndex);

    void startChordPlayback();
    void stopChordPlayback();

    /** The schedule as "ZOLVA-ChordDNA-<title>-<bpm>bpm.mid" under a free name in the
        drag-out folder; the full path, or "" when nothing was written. */
    juce::String exportChordDnaMidiFile();

    /** The same file copied to a chosen place (replaced only by a complete copy). */
    bool exportChordDnaMidiTo (const juce::File& destination);

    //==============================================================================
    // The Chord DNA voice and the layer presets (message thread); defined with the
    // instrument presets in processor/instruments.

    /** Clamped to 0..2: the voice level, the preview synth's gain and (x 0.13) the level
        of the chord-voice layer. */
    void setChordVoiceLevel (float level);

    /** Copies the chord-voice layer's settings with the level set from chordVoiceLevel. */
    void applyChordVoiceSettings();

    /** "" returns Chord DNA playback to the built-in synth; a library preset key loads that
        preset into the chord-voice layer on the pool; any other key changes nothing. */
    void setChordVoicePreset (const juce::String& key);

    /** A library preset key is remembered for the layer (0..1) and loaded on the pool, with
        its category's effect settings when Preset FX is on; any other key changes nothing. */
    void setLayerPreset (const juce::String& key, int layer);

    //==============================================================================
    // Saved plug-in state.

    /** A scoped edit of the build specification: specLock is held while it lives.
        processor.editSpec()->bpm = 120; */
    class SpecEdit
    {
    public:
        explicit SpecEdit (DravikAudioProcessor& p) : lock (p.specLock), edited (p.spec) {}
        DravikSpec* operator->() const noexcept   { return &edited; }
        DravikSpec& operator*() const noexcept    { return edited; }

    private:
        const juce::ScopedLock lock;
        DravikSpec& edited;
        JUCE_DECLARE_NON_COPYABLE (SpecEdit)
    };

    /** Message thread: the edit of the specification the pages make. */
    SpecEdit editSpec()
    {
        DVK_ASSERT_MESSAGE_THREAD;
        return SpecEdit (*this);
    }

    /** A copy of the specification, taken under specLock; any thread. */
    DravikSpec getSpecSnapshot() const;

    /** Applies a parsed state (message thread). */
    void applyState (const juce::ValueTree& state);

    /** The "Instrument" children of the state: what each stem hosts, with its own state.
        Any thread but the audio thread: it reads through handles that keep each instance
        alive while its state is read, and holds no lock while the instances answer (a
        hosted plug-in may wait for the message thread then). */
    void appendStemInstrumentStates (juce::ValueTree& state);

    /** Loads the hosted instruments of "Instrument" children (message thread). */
    void restoreStemInstruments (const std::vector<juce::ValueTree>& children);

    /** The blob of a restore made off the message thread, waiting for it; a state written
        meanwhile is this blob as it came. */

    //==============================================================================
    // Generation handlers, take save and restore (defined in processor/generation).
    /** Before a compose or a remix: playback stops, the take and stems flags drop, the
        worker is stopped (5000 ms) and a separation it had under way is over. */
    void stopTakeForNewJob();

    /** Start operations and cancel (message thread). compose, regenerateStem and
        startRemix do nothing while a job runs (stage 1..3); each stops the worker first
        (5000 ms) and keeps a copy of the specification that the job's handlers read. A
        start the worker cannot take (it did not stop in time) ends in stage 5 with
        "Generation failed.". */
    void compose();
    void regenerateStem (int stem);
    void startRemix (const juce::String& instruction);

    /** True when the backend knows the song of an earlier generation. */
    bool canRemix() const;

    /** Only while a job runs: fences the job off, tells the worker and the note poller to
        stop (no wait), stage 0 "Generation cancelled.". Cancelling a one-stem
        regeneration keeps the take as it was, playable. */
    void cancelGeneration();

    /** What a job delivers (worker thread; notes also from the note poller). Each
        handler does nothing once the job was cancelled; the buffers are taken over. */
    void handleInstrumentalReady (juce::AudioBuffer<float>& instrumental, const TakeReport& report) override;
    void handleGenerationComplete (std::array<juce::AudioBuffer<float>, numStems>& stemAudio) override;
    void handleStemRegenerated (int stem, juce::AudioBuffer<float>& audio) override;

    /** Every track with events becomes its stem's clip unless the user edited that clip;
        the notes of stems 1..5 are snapped to the job's key and scale. */
    void applyGeneratedNotes (const std::array<juce::MidiMessageSequence, numStems>& notes) override;

    /** The clean-up filters of a generated stem, in place. */
    void conditionGeneratedStem (juce::AudioBuffer<float>& buffer, int stem) const;

    /** The worker's reports: the stage with its text, a failure, the notes of its job.
        Each writes nothing once the job was cancelled, checked under the same lock that
        cancelGeneration writes under, so a report racing a cancel never overwrites
        "Generation cancelled.". applyJobNotes is false (and applies nothing) when the
        job was cancelled or the worker told to stop. */
    void reportGenerationStage (int stage, const juce::String& text) override;
    void reportGenerationFailure (const juce::String& text) override;
    bool applyJobNotes (const std::array<juce::MidiMessageSequence, numStems>& notes, juce::Thread& worker) override;

    /** The rate the worker brings downloaded audio to: sampleRate. */
    double getCurrentRate() const override;

    /** Copies taken under statusLock. */
    juce::String getStemsNote() const;
    juce::String getRemixInstruction() const;
    DravikSpec getGenerationSpec() const;

    /** The take id, under statusLock (the worker, the restore job and the host's thread
        all reach it). */
    juce::String getTakeId() const;
    void setTakeId (const juce::String& id);

    /** Take save: a snapshot of the take (copied on this thread) written by a take job. */
    void saveTake (bool includeStems);
    juce::ValueTree createTakeTree() const;

    /** Take restore: for a complete take whose id differs from the current one, stores
        the id, raises restoringTake, status "Restoring your last take..." and posts the
        restore as a take job; false (nothing done) otherwise. */
    bool startTakeRestore (const juce::String& id);

    /** The restore job: reads the take, brings it to the processor's rate, installs it
        with its settings, rebuilds the clips of hosted stems. A restore that fails
        clears restoringTake with "Couldn't restore your last take."; one overtaken by a
        new generation or another take installs nothing. */
    void runRestoreTakeJob (const juce::String& id, const DravikSpec& specAtRestore);
    void restoreTake (const juce::String& id);
    void applyTakeStemSettings (const juce::ValueTree& tree);

    /** After the host changed the sample rate: posts a take job that brings the take's
        audio to the new rate when it is at another one. Safe to call from
        prepareToPlay; returns at once. */
    void conformTakeToSampleRate();

    /** The tempo and key a take was made in. */
    struct TempoAndKey
    {
        int bpm = 0, root = 0, scale = 0;
    };

    /** The take's tempo and key, recorded from its job's specification when the
        instrumental arrives (and kept in take.xml), so that a later edit of the Build page
        does not move the grid, the piano roll, the chop and the export names off the take;
        the specification's while no take recorded them. Any thread. */
    TempoAndKey getTakeTempoAndKey() const;
    void setTakeTempoAndKey (std::optional<TempoAndKey> tempoAndKey);

    //==============================================================================
    // Take store and stem controls (defined in processor/takes and processor/stems).

    /** Re-renders a stem's playback audio from its source with its current settings
        (half-time, pitch, EQ, insert effects) and raises the take length to the new
        playback length when it is longer. Settings that leave the sound as it is make
        the playback share the source. Runs on the caller's thread; stemsLock is taken
        only to take the source and to install the result, so the caller must not hold
        it. A render that started before another one of the same stem never replaces
        the later one's result. Index outside 0..5: nothing. */
    void renderStem (int stem);

    /** The same on the pool, for the controls: returns at once, the old playback plays
        on until the render is done; of requests made while one waits, the newest
        settings are rendered. Every request counts in stemSettingsVersion. */
    void requestStemRender (int stem);

    /** True while a render of the stem is asked for or running. */
    bool isStemRendering (int stem) const;

    /** Waits until no stem render is asked for or running; false when the time ran out. */
    bool waitForStemRenders (int timeoutMs) const;

    /** Replaces a stem's source audio with an audio file's (converted to the processor's
        sample rate) and re-renders it. Reads in pieces, never more than the file's size
        can hold nor more than maxImportMinutes at the file's rate. False, leaving the
        stem as it was, for an index outside 0..5, a path that is not an existing file, a
        file no reader accepts, that holds no audio or that is too long; error (when
        given) then holds the text for the user. progress (when given) is told the
        share read, 0..1. The caller must not hold stemsLock. */
    bool importStemFile (int stem, const juce::File& file, juce::String* error = nullptr,
                         std::function<void (float)> progress = {});

    /** importStemFile on a worker of the pool: returns at once. Meanwhile
        getStemImportProgress gives the share read (0..1), else -1; the outcome's text
        for the user comes through getStatusText. */
    void startStemImport (int stem, const juce::File& file);
    float getStemImportProgress (int stem) const;

    static constexpr int maxImportMinutes = 20;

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

    /** Per stem, the number of the last render started and of the render whose result
        is installed (both under stemsLock). */

    /** Per stem: a pool render is queued or running, and the controls changed the
        settings since it began (so it runs again); the share of an import read, or -1. */

    //==============================================================================
    // Hosted VST3 instruments of the stems and the VST3 scan (defined in processor/hosting).
    /** Hosted instrument of a stem. Loading and unloading run on the message thread.
        Creates the plug-in through pluginFormats at the processor's rate and block size,
        prepares it, transcribes the stem's clip when it is not current and installs the
        instance under stemsLock; a previous instance of the stem is swapped out under the
        lock and released and deleted after it. Returns "" on success, else the error text
        ("Invalid stem.", the framework's text, or "Could not load plugin.", also for a
        plug-in that is not an instrument); on failure the stem keeps what it had. */
    juce::String loadStemInstrument (int stem, const juce::PluginDescription& description);

    /** Takes the stem's instance out under stemsLock, then lets it go: it is released and
        deleted at once, or, while a host thread still reads its state, on the message
        thread once that read is done. Never waits for another thread. The layer switch,
        the clip and the render buffer stay. An invalid stem: nothing. */
    void unloadStemInstrument (int stem);

    /** Whether the stem hosts an instrument now; any thread but the audio thread (the
        workers ask it before they rebuild a hosted stem's clip). False for an index
        outside 0..5. */
    bool hasStemInstrument (int stem) const;

    /** Message-thread queries (the pointer is read without the lock); an index outside
        0..5 gives null or "". */
    juce::AudioPluginInstance* getStemInstrument (int stem) const;
    juce::String getStemInstrumentName (int stem) const;

    /** On: the stem's own audio keeps sounding under its instrument; off: replaced. */
    bool isStemInstrumentLayered (int stem) const;
    void setStemInstrumentLayered (int stem, bool on);

    /** Told before any swap of a stem's instance by loadStemInstrument or
        unloadStemInstrument (message thread only). */
    void announceStemInstrumentChange (int stem);

    /** All buses on, the processor's rate and block size, prepareToPlay. */
    void prepareHostedInstance (juce::AudioPluginInstance& instance);

    /** The stem's clip: note sequence in seconds from the take start. setStemMidiClip
        marks it current and user-edited; getStemMidiClip transcribes first when it is not
        current; rebuildStemMidiClip transcribes the stem's source audio (drums for stem 0,
        melodic notes snapped to the specification's key and scale otherwise) unless the
        clip is current. The caller must not hold stemsLock. */
    void setStemMidiClip (int stem, const juce::MidiMessageSequence& clip);
    juce::MidiMessageSequence getStemMidiClip (int stem);
    void rebuildStemMidiClip (int stem);

    /** True when the stem's clip is current. Otherwise its transcription is started on the
        pool (one job a stem at a time) and false returned; while a take is on its way
        (composed, regenerated or restored) nothing is started, its notes come after. */
    bool prepareStemMidiClip (int stem);

    /** With snap, the notes moved into the specification's key and scale. */
    juce::MidiMessageSequence snapToSpecScale (const juce::MidiMessageSequence& sequence, bool snap) const;

    /** Adds the clip's events with from <= time < to to midi at
        baseOffset + int ((time - from) * rate), dropping offsets outside 0..numSamples-1.
        Allocates nothing when midi has room (audio thread). */
    static void collectStemClipEvents (const juce::MidiMessageSequence& clip, double from, double to,
                                       int baseOffset, double rate, int numSamples, juce::MidiBuffer& midi);

    /** The clip's events of one block of the looping take: a block that crosses the
        take's end gets all-notes-off on channels 1 and 10 at the wrap and the events from
        the take's start after it. */
    void collectStemBlockEvents (const juce::MidiMessageSequence& clip, int blockStart, int numSamples,
                                 int takeLengthSamples, juce::MidiBuffer& midi) const;

    /** Audio thread, with stemsLock held by the caller: plays the stem's hosted instance
        for one block of the take starting at blockStart (samples into the take) and adds
        its channels 0 and 1 (channel 0 twice for a one-channel instance) to out's
        channels 0 and 1 from outStart on. A block longer than the render buffer is played
        in pieces, so nothing is allocated. False when the stem hosts nothing. */
    bool renderStemInstrumentLocked (int stem, int blockStart, int numSamples, int takeLengthSamples,
                                     juce::AudioBuffer<float>& out, int outStart = 0);

    /** The same with one try of stemsLock; false (nothing added) when it is held. */
    bool tryRenderStemInstrument (int stem, int blockStart, int numSamples, int takeLengthSamples,
                                  juce::AudioBuffer<float>& out, int outStart = 0);

    static juce::MidiBuffer makeHostedMidiBuffer();

    //==============================================================================
    /** Starts a VST3 scan in the background unless one runs: over the chosen folder when
        it is an existing directory, else over ~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3
        and the remembered scan folders. The result is merged on the message thread.
        Message thread. */
    void scanForInstruments (const juce::String& extraFolder);

    /** What one scan found: instrument descriptions, plug-in files met, the folders text. */
    struct PluginScanResult
    {
        juce::Array<juce::PluginDescription> descriptions;
        int filesFound = 0;
        juce::String foldersText;
        bool aborted = false;
        juce::StringArray crashedFiles;     // took the program down in an earlier scan
    };

    /** Names the plug-in file being examined while a scan runs; one left behind names the
        file that took the program down, which the next scan skips and blacklists. */
    static juce::File getScanInProgressFile();

    /** The scan itself (any thread but the audio thread); reads only pluginFormats.
        shouldStop is asked between plug-in files. */
    PluginScanResult scanPluginFolders (const juce::String& extraFolder, const juce::StringArray& folders,
                                        std::function<bool()> shouldStop = {}) const;

    /** The body of the background job: scans, then posts pluginScanFinished. */
    void pluginScanJob (const juce::String& extraFolder, const juce::StringArray& folders);

    /** The completion step on the message thread: blacklists the files that crashed an
        earlier scan, merges, saves, remembers the folder, clears the running flag,
        publishes the message and shows it in a message box. */
    void pluginScanFinished (const juce::Array<juce::PluginDescription>& descriptions, int filesFound,
                             const juce::String& extraFolder, const juce::String& foldersText,
                             const juce::StringArray& crashedFiles = {});

    /** The result text of a completed scan. */
    static juce::String makeScanMessage (int numDescriptions, int filesFound, const juce::String& foldersText);

    /** Remembers an existing folder (at most 16, oldest dropped) in scan-folders.txt. */
    void addScanFolder (const juce::String& folder);
    void saveKnownPlugins() const;

    /** The last scan message; safe from any thread. */
    juce::String getScanMessage() const;
    void setScanMessage (const juce::String& text);

    //==============================================================================
    // Specification history, project files and exports (defined in processor/project).
    // The history, New Project and the project files: message thread.
    void pushSpecHistory();
    /** Steps back to the previous recorded specification, recording the current one
        first; false when there is nothing to go back to. */
    bool undo();

    /** A new project: playback stops, the take and its stems are emptied, the hosted stem
        instruments are unloaded and the specification goes back to its defaults; the old
        one stays reachable with undo. Does nothing while a generation job runs; a stem
        separation or note poll still under way is stopped first. */
    void resetProject();

    /** Replaces the specification with a project file's. False, changing nothing, when the
        file is missing, unreadable, not XML, or not a build specification. */
    bool loadProject (const juce::File& file);

    /** Writes the specification as a project file, replacing the file; false when the
        write failed. Changes neither the specification nor its history. */
    bool saveProject (const juce::File& file) const;

    /** "ZOLVA-<suffix>-<bpm>bpm-<key><scale>", made legal as a file name (no extension).
        A sharp key is spelt with "s" ("Csmaj"); the key part is left out for a root
        outside 0..11 and for the Custom scale. */
    juce::String makeExportFileName (const juce::String& suffix) const;

    /** The short scale name of export files ("m", "phr", ... "pent"); "" for Custom. */
    static juce::String getScaleAbbreviation (int scale);

    /** Writes the buffer as a 24-bit WAV at the processor's sample rate under a free name
        in the drag-out folder. An empty File when nothing was written. */
    juce::File writeTempWav (const juce::AudioBuffer<float>& buffer, const juce::String& name) const;

    /** Fills the buffer with the take's instrumental: the audible stems' playback audio
        panned and scaled, or the full mix while the stems are not separated; two channels
        by the take length, or empty when there is no take. */
    void mixInstrumental (juce::AudioBuffer<float>& out) const;

    /** Drag-out files of the take; an empty File when nothing was written (index outside
        0..5, a stem without audio, no take, an empty clip, a failed write). */
    juce::File exportStemAudioFile (int stem);
    juce::File exportInstrumentalFile();
    juce::File exportStemMidiFile (int stem);

    /** The matching drag-out file copied to a chosen place. The destination is replaced only
        once the copy is complete; on any failure it is left as it was and false returned. */
    bool exportStemAudioTo (const juce::File& destination, int stem);
    bool exportInstrumentalTo (const juce::File& destination);
    bool exportStemMidiTo (const juce::File& destination, int stem);

    /** What the matching drag-out file's content and name depend on, as a text that
        changes whenever they change (the playback replaced or re-rendered, another take,
        a mix setting, the rate, the tempo and key): a file made while the stamp read one
        text still matches the take while it reads the same. Any thread. */
    juce::String getStemAudioExportStamp (int stem) const;
    juce::String getInstrumentalExportStamp() const;

    /** Runs an export on the pool and hands its success to done on the message thread.
        The processor's end waits for a running job as for its other pool work (up to five
        seconds); done is for the caller to guard against its own end (a safe pointer). */
    void exportOnPool (std::function<bool()> work, std::function<void (bool)> done);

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
    // The members, in six groups, each at one place and in this order: they are built
    // in declaration order and released in reverse, after the destructor has stopped
    // the pool and the backend client. Each group is headed by who writes it, who reads
    // it and what guards it. "atomic" members may be read from any thread.

    //==============================================================================
    /*  1. Scan folders, sample rate, build specification and history
        | written by     | the message thread; prepareToPlay (sampleRate)                    |
        | read by        | every thread; the song's state by others only under specLock      |
        | guarded by     | specLock: spec, the Chord DNA study and voicing, the preset keys; |
        |                | pendingStateLock: pendingState; specHistory: the message thread's | */
    juce::StringArray scanFolders;
    std::atomic<double> sampleRate { 48000.0 };   // written by prepareToPlay, read on any thread
    DravikSpec spec;
    std::vector<juce::ValueTree> specHistory;
    dvk::ProducerAnalysis producerAnalysis;
    /** Guards the song's state owned by the message thread (see the class comment). */
    juce::CriticalSection specLock;
    juce::CriticalSection pendingStateLock;
    std::optional<juce::MemoryBlock> pendingState;
    /** Counts restores, so that an older one never lands after a newer one. */
    std::atomic<juce::uint32> stateRestoreSerial { 0 };

    //==============================================================================
    /*  2. Take and stems
        | written by     | the message thread, the backend worker, take jobs and renders     |
        |                | on the pool; the audio thread the play position and meters         |
        | read by        | the audio thread (one try of stemsLock per block), the pages       |
        | guarded by     | stemsLock (owned by takeAudio): the take's audio and clips, the    |
        |                | render numbers; statusLock: texts, notes, the generation spec;     |
        |                | generationFenceLock: a job's fence; the rest is atomic             | */
    /** The take's audio for every thread but the audio thread (see TakeAudio). */
    dvk::takes::TakeAudio takeAudio { *this };
    juce::SpinLock& stemsLock { takeAudio.stemsLock };
    dvk::takes::SharedAudio fullMix;
    juce::AudioBuffer<float> scratchBuffer;
    /** Audio thread only: where each stem heard straight from its audio reads next block,
        left and right, and how many samples. The block asks for those lines first thing, so
        that they are in the cache by the time the take is mixed. Asking touches no memory,
        so a pointer gone stale since is harmless. */
    struct StemReadAhead
    {
        const float* left = nullptr;
        const float* right = nullptr;
        int count = 0;
    };
    std::array<StemReadAhead, numStems> takeReadAhead {};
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
    int lastPage = 0;   // the editor's page; message thread only
    std::atomic<float> masterGain { 1.0f };
    juce::SpinLock previewLock;
    juce::AudioBuffer<float> previewBuffer;
    std::atomic<int> previewPosition { -1 };
    std::atomic<int> generationStage { GenerationStage::idle };
    juce::CriticalSection statusLock;
    juce::String statusText { "Build your song, then press Compose." };
    /** The Output page's master mute ("M"); not saved. */
    std::atomic<bool> masterMuted { false };
    /** The master level as applied, ramped per sample (audio thread). */
    juce::LinearSmoothedValue<float> appliedMasterLevel { 1.0f };
    juce::MidiBuffer segmentMidi { makeReservedMidiBuffer (16384) };
    /** Held while a job is fenced off and while the worker's reports check the fence. */
    juce::CriticalSection generationFenceLock;
    /** The specification a job was started with (under statusLock). */
    DravikSpec generationSpec;
    /** The sample rate the take's audio is at. */
    std::atomic<double> takeAudioRate { 48000.0 };
    /** Under specLock; empty while no take recorded it. */
    std::optional<TempoAndKey> takeTempoAndKey;
    std::array<juce::uint64, numStems> stemRenderStarted {};
    /** Written under stemsLock; read without it by the export stamps. */
    std::array<std::atomic<juce::uint64>, numStems> stemRenderInstalled {};
    std::array<std::atomic<bool>, numStems> stemRenderQueued {}, stemRenderAgain {};
    std::array<std::atomic<juce::uint32>, numStems> stemSettingsVersion {};
    std::array<std::atomic<float>, numStems> stemImportProgress {};
    std::atomic<int> stemJobsRunning { 0 };
    /** Take-store jobs (save, restore, prune) run here, one at a time, on the pool. */
    dvk::takes::TakeJobQueue takeJobs { pool };

    //==============================================================================
    /*  3. Backend, hosted plug-ins, account and update offer
        | written by     | the message thread (loads, scans' results); sign-in, update and  |
        |                | scan threads (their results); prepareToPlay (blockSize)            |
        | read by        | the pages, the audio thread (hosted instruments), host threads     |
        |                | (the hosted instruments' states, through takeAudio's handles)      |
        | guarded by     | stemsLock: the hosted instruments and their buffers; accountLock,  |
        |                | updateLock, scanMessageLock: their strings; the rest is atomic     | */
    std::unique_ptr<BackendClient> backend;
    std::atomic<int> blockSize { 512 };   // written by prepareToPlay, read on any thread
    juce::AudioPluginFormatManager pluginFormats;
    juce::KnownPluginList knownPlugins;
    std::atomic<bool> scanRunning { false };
    juce::String scanMessage;
    juce::String noticeText;     // a one-shot message for the editor's toast; message thread only
    std::atomic<bool> degraded { false };
    std::array<dvk::takes::TakeAudio::HostedInstrument, numStems> stemInstruments;
    std::array<juce::AudioBuffer<float>, numStems> stemInstrumentBuffers;
    std::array<std::atomic<bool>, numStems> stemInstrumentLayered {};
    std::array<dvk::takes::SharedClip, numStems> stemClips;
    std::array<std::atomic<bool>, numStems> stemClipCurrent {};
    std::array<std::atomic<bool>, numStems> stemClipEdited {};
    std::array<std::atomic<bool>, numStems> stemClipTranscribing {};   // a prepareStemMidiClip job runs
    std::atomic<int> authState { AuthState::notRestored };
    juce::CriticalSection accountLock;
    dvk::session::Session account;
    juce::String authError;
    std::atomic<bool> updateAvailable { false };
    juce::CriticalSection updateLock;
    juce::String updateVersion, updateNotes, updateUrl;
    juce::CriticalSection scanMessageLock;
    /** Whether the completion step shows its message box (tests turn it off). */
    bool showScanMessageBox = true;
    juce::ListenerList<dvk::StemInstrumentListener> stemInstrumentListeners;
    /** Block MIDI of the hosted instruments (audio thread only), with room reserved. */
    juce::MidiBuffer stemInstrumentMidi { makeHostedMidiBuffer() };

    //==============================================================================
    /*  4. Instrument engine
        | written by     | the message thread (settings), preset-load jobs on the pool       |
        | read by        | the audio thread, the Instruments and Chord DNA pages             |
        | guarded by     | presetLoadLock: the loading flags; the layers' own locks; the      |
        |                | analyser ring is atomic                                            | */
    dvk::InstrumentLibrary presetLibrary;
    std::array<dvk::SamplerLayer, 2> layers;
    std::array<std::atomic<bool>, 2> layerOn { { true, false } };
    dvk::InstrumentFx instrumentFx;
    dvk::Arpeggiator arpeggiator;
    std::atomic<bool> presetFxOn { true };
    std::atomic<bool> chordVoiceFollowsLayer { true };
    std::array<juce::String, 2> layerPresetKeys;
    bool chordVoiceSyncGuard = false;   // message thread only
    juce::AudioBuffer<float> instrumentBus;
    std::atomic<bool> layerLoading { false };
    static constexpr int analyserSize = 4096;
    std::array<std::atomic<float>, analyserSize> analyserRing {};   // relaxed: the display may read while the block writes
    std::atomic<int> analyserWriteIndex { 0 };
    juce::CriticalSection presetLoadLock;
    juce::MidiBuffer instrumentMidi { makeReservedMidiBuffer (16384) };

    //==============================================================================
    /*  5. Chord DNA
        | written by     | the message thread; preset-load jobs (the chord voice)            |
        | read by        | the audio thread (player, voice, schedule), the Chord DNA page     |
        | guarded by     | specLock: currentStudy, originalStudy, isVariation, chordVoicing,  |
        |                | chordVoicePresetKey; the player's own atomics                      | */
    dvk::PreviewSynth previewSynth;
    dvk::SamplerLayer chordVoiceLayer;
    std::atomic<bool> chordVoiceEnabled { false };
    std::atomic<bool> chordVoiceLoading { false };
    juce::String chordVoicePresetKey;
    juce::AudioBuffer<float> chordVoiceBuffer;
    std::atomic<float> chordVoiceLevel { 0.6f };
    dvk::dna::SpaceFx spaceFx;
    dvk::dna::ChordPlayer chordPlayer;
    dvk::dna::Study currentStudy, originalStudy;
    dvk::dna::PlayerSettings chordVoicing;
    std::shared_ptr<const dvk::ChordSchedule> chordSchedule;
    juce::AudioBuffer<float> chordDnaBus;
    dvk::dna::Catalogue catalogue;
    bool isVariation = false;
    juce::MidiBuffer chordVoiceMidi { makeReservedMidiBuffer (8192) };

    //==============================================================================
    /*  6. Sample pack and take identity
        | written by     | the chop job and restores on the pool, the backend worker         |
        | read by        | the Samples page, take jobs, the host's thread (takeId)           |
        | guarded by     | statusLock: samplePack and takeId; the flags are atomic           | */
    std::atomic<bool> packReady { false };
    std::atomic<bool> chopRunning { false };
    juce::String takeId;
    std::atomic<bool> restoringTake { false };
    dvk::SamplePack samplePack;           // guarded by statusLock
    juce::uint64 samplePackSources = 0;   // the takeAudio source version it was cut from; statusLock

    // A few threads are enough for the renders, loads and scans it runs; each idle thread
    // wakes twice a second, in every open instance.
    juce::ThreadPool pool { juce::jlimit (2, 4, juce::SystemStats::getNumCpus()) };

    JUCE_DECLARE_WEAK_REFERENCEABLE (DravikAudioProcessor)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravikAudioProcessor)
};
