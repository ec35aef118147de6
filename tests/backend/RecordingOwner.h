#pragma once

#include "backend/BackendClient.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace dvk::test
{
    /** Stands in for the processor behind a BackendClient: keeps every report in the order
        it came (from whatever thread) and answers with fixed values. */
    class RecordingOwner : public BackendClient::Owner
    {
    public:
        static constexpr int numStems = BackendClient::numStems;

        double rate = 48000.0;                     // what getCurrentRate answers
        std::atomic<bool> notesWanted { true };    // what applyJobNotes answers

        /** Every call so far, one line each: "stage 1 Uploading blueprint...",
            "failure Generation failed.", "stemsNote ...", "account a@b.c token",
            "refreshAccount", "instrumental <samples> <swing> <energy>", "stems",
            "stem <index> <samples>", "jobNotes", "notes". */
        std::vector<std::string> getCalls() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return calls;
        }

        /** The texts of the failures reported, in order. */
        std::vector<std::string> getFailures() const
        {
            std::vector<std::string> failures;
            for (auto& call : getCalls())
                if (call.rfind ("failure ", 0) == 0)
                    failures.push_back (call.substr (8));
            return failures;
        }

        //==============================================================================
        double getCurrentRate() const override   { return rate; }

        void reportGenerationStage (int stage, const juce::String& text) override
        {
            record ("stage " + juce::String (stage) + " " + text);
        }

        void reportGenerationFailure (const juce::String& text) override   { record ("failure " + text); }
        void setStemsNote (const juce::String& text) override              { record ("stemsNote " + text); }

        void applyAccountJson (const juce::var& user, const juce::String& token) override
        {
            record ("account " + user.getProperty ("email", {}).toString() + " " + token);
        }

        void refreshAccount() override   { record ("refreshAccount"); }

        void handleInstrumentalReady (juce::AudioBuffer<float>& instrumental, const TakeReport& report) override
        {
            record ("instrumental " + juce::String (instrumental.getNumSamples()) + " " + juce::String (report.swing)
                    + " " + juce::String (report.energy));
        }

        void handleGenerationComplete (std::array<juce::AudioBuffer<float>, numStems>&) override   { record ("stems"); }

        void handleStemRegenerated (int stem, juce::AudioBuffer<float>& audio) override
        {
            record ("stem " + juce::String (stem) + " " + juce::String (audio.getNumSamples()));
        }

        bool applyJobNotes (const std::array<juce::MidiMessageSequence, numStems>&, juce::Thread&) override
        {
            record ("jobNotes");
            return notesWanted.load();
        }

        void applyGeneratedNotes (const std::array<juce::MidiMessageSequence, numStems>&) override
        {
            record ("notes");
        }

    private:
        void record (const juce::String& line)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            calls.push_back (line.toStdString());
        }

        mutable std::mutex mutex;
        std::vector<std::string> calls;
    };
}
