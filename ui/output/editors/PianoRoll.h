#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <set>
#include <vector>

class DravikAudioProcessor;

namespace dvk
{
    /** Edits the MIDI notes of one stem (the clip a hosted instrument plays and the stem's
        MIDI export). The Drums stem is edited in drum mode: rows named after General MIDI
        drum sounds, notes on channel 10. Every finished edit is written back at once, so
        the view follows the stem: notes that replace the clip (a new take, a regenerated
        or replaced stem, the notes a generation delivers) are shown as they come. */
    class PianoRoll : public juce::Component,
                      private juce::Timer
    {
    public:
        struct Note
        {
            double start = 0.0;     // seconds from the start of the take
            double end = 0.0;
            int pitch = 60;
            float velocity = 0.8f;  // 0..1
        };

        PianoRoll (DravikAudioProcessor& processor, int stem);
        ~PianoRoll() override;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void paint (juce::Graphics&) override;

        /** Replaces the notes with the stem's clip; a drag under way ends without writing
            anything. A clip that is not current is transcribed on the processor's pool
            first: until its notes are in, the roll says they are coming and takes no edits. */
        void loadFromProcessor();

        /** True while the roll waits for the stem's notes to be transcribed. */
        bool isAwaitingNotes() const noexcept { return awaitingNotes; }

        /** True when the stem's clip is no longer the one shown: something other than this
            view installed notes, or the stem's audio changed under them. False while a
            take is on its way (composed, regenerated or restored): its notes come after. */
        bool isClipReplaced() const;

        /** Writes the notes back as the stem's clip, marked as edited by the user. */
        void commitToProcessor();

        /** The row name of a MIDI note in drum mode ("Kick", "Snare", ... or "Note 41"). */
        static juce::String getDrumName (int note);

        // What the view shows, for its owner and for checks.
        const std::vector<Note>& getNotes() const noexcept { return notes; }
        const std::set<int>& getSelection() const noexcept { return selection; }
        int getLowPitch() const noexcept { return lowPitch; }
        int getHighPitch() const noexcept { return highPitch; }
        double getTotalSeconds() const noexcept { return totalSeconds; }
        double getZoom() const noexcept { return zoom; }
        double getViewStart() const noexcept { return viewStart; }
        double getTempo() const noexcept { return tempo; }
        bool isDrumMode() const noexcept { return drumMode; }

        /** Geometry of the current size. */
        juce::Rectangle<float> getGridArea() const;
        float timeToX (double seconds) const;
        float pitchToY (int pitch) const;       // top of the pitch's row
        double xToTime (float x) const;
        int yToPitch (float y) const;
        float getRowHeight() const;

    private:
        void timerCallback() override;

        /** Shows the clip the stem holds now, as it is (nothing is transcribed). */
        void showInstalledClip();

        /** Transcribes the stem's audio on the processor's pool unless that already runs or
            a take is on its way. */
        void transcribeInBackground();

        int noteAt (juce::Point<float> position, bool& onResizeEdge) const;
        double snap (double seconds) const;
        double getSnapGrid() const;
        double getSecondsPerWidth() const;
        void updateTotalSeconds();
        void clampViewStart();
        juce::Rectangle<float> getNoteBounds (const Note& note, bool forPaint) const;
        void deleteNotes (const std::vector<int>& indices);

        DravikAudioProcessor& processor;
        int stem = 0;
        juce::Colour colour { 0xff12b981 };
        bool drumMode = false;
        std::vector<Note> notes;
        int lowPitch = 48, highPitch = 72;
        double totalSeconds = 1.0;
        double takeSeconds = 0.0;
        double tempo = 120.0;
        double zoom = 1.0;
        double viewStart = 0.0;
        juce::uint32 shownClipVersion = 0;   // the clip installed when the notes were last read or written
        bool awaitingNotes = false;          // the clip is not current: its notes are being transcribed
        std::set<int> selection;
        enum class DragMode
        {
            none,
            moveNotes,
            resizeNote,
            boxSelect
        };
        DragMode dragMode = DragMode::none;
        std::map<int, Note> dragStartNotes;
        int dragNote = -1;
        double grabTime = 0.0;
        juce::Point<float> boxStart, boxEnd;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRoll)
    };
}
