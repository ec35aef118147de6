#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

class DravikAudioProcessor;

/** The generation worker: one job at a time against the backend (compose, remix, or the
    regeneration of one stem), reporting into its owner processor. */
class BackendClient : public juce::Thread
{
public:
    explicit BackendClient (DravikAudioProcessor& owner);
    ~BackendClient() override;

    void startCompose (juce::var blueprint);
    void startStemRegeneration (juce::var blueprint, int stemIndex);
    void startRemix (const juce::String& prompt, const juce::String& lyrics);

    /** Tells the note poller to stop without waiting, then stops the worker (5000 ms). */
    void cancel();

    /** Tells the worker and the note poller to stop, without waiting. */
    void signalStop();

    void run() override;

    bool hasStemNotes() const;
    void startNotePoll (const juce::String& jobId, int stemIndex);

    /** The backend's id of the last generated song; replaced as a whole. */
    juce::String getSongId() const;
    void setSongId (const juce::String& newId);

    /** The note poller: polls a stems job until its notes arrive. */
    class NotePoll : public juce::Thread
    {
    public:
        NotePoll (BackendClient& client, const juce::String& jobId, int stemIndex);
        ~NotePoll() override;
        void run() override;

    private:
        BackendClient& client;
        juce::String jobId;
        int stemIndex;
    };

    DravikAudioProcessor& owner;

    int mode = 0;                    // 0 compose, 1 regenerate one stem, 2 remix
    juce::var blueprint;
    juce::String audioUrl;
    juce::String remixPrompt;
    juce::String lyrics;
    juce::String stemsJobId;
    int stemIndex = -1;
    std::array<juce::MidiMessageSequence, 6> stemNotes;
    std::unique_ptr<NotePoll> notePoll;

private:
    void startJob (int newMode);
    void stopNotePollWithoutWaiting();

    mutable juce::CriticalSection songIdLock;
    juce::String songId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackendClient)
};
