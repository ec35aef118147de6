#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/hosting/StemInstrumentListener.h"
#include "processor/project/PreparedExportFile.h"
#include "ui/output/page/DragChip.h"

#include <memory>

class DravikAudioProcessor;

namespace dvk
{
    class PluginHostWindow;

    /** One mixer row of the Output page for one stem of the current take.

        The strip is a view and a set of controls over the stem's record in the
        processor; it keeps no mixer state of its own. From left to right: the stem's
        number, name and level meter, a preview button that plays this stem alone, the
        solo, mute and lock switches, rotary volume, pan and pitch controls, buttons for
        regenerating the stem, its insert effects, half-time, its piano roll and its
        hosted instrument, an export menu and two chips that drag the stem out as a WAV
        or a MIDI file. The WAV chip's file and a WAV export are written on the
        processor's pool; notes that no longer fit the stem's audio are transcribed there
        before the MIDI chip's drag or a MIDI export writes them.

        The owner calls refreshControls() on every tick of its refresh timer. The strip
        owns its floating windows (hosted-instrument editor, EQ, piano roll) and its one
        file chooser; destroying the strip closes them. The instrument's editor also
        closes whenever the processor is about to replace or remove the instance, and
        every one of them once the take goes (a new project, a new composition) or the
        user signs out: while one is open the strip looks for that a few times a second.
    */
    class StemStrip : public juce::Component,
                      private StemInstrumentListener,
                      private juce::Timer
    {
    public:
        StemStrip (DravikAudioProcessor& processor, int stemIndex);
        ~StemStrip() override;

        /** Makes every control show the processor's state; repaints the meter area only
            when its number of lit segments changed, and the whole strip only when its
            dimmed state changed. */
        void refreshControls();

        void paint (juce::Graphics&) override;
        void resized() override;

        // Actions of the controls (their onClick / onValueChange / onDragEnd callbacks).
        void togglePreview();
        void soloClicked();
        void muteClicked();
        void lockClicked();
        void volumeChanged();
        void panChanged();
        void pitchChanged();
        void pitchDragEnded();
        void regenerateStem();
        void toggleHalfTime();

        // Insert effects: opens the FX panel in a call-out box pointing at the FX button.
        void showFxPanel();

        /** The items of the export menu and of the instrument menu (none: closed unchosen). */
        struct ExportMenuItem
        {
            static constexpr int exportWav = 1, exportMidi = 2, replaceAudio = 3;
        };
        struct InstrumentMenuItem
        {
            static constexpr int none = 0, openEditor = 1, switchMode = 2, removeInstrument = 3, scan = 4, scanFolder = 5;
        };

        // Export menu, export choosers and replacement of the stem's audio.
        void showExportMenu();
        void exportMenuItemChosen (int itemId);
        void chooseExportFile (bool midi);
        void exportChosen (const juce::File& result, bool midi);
        /** Writes the stem's MIDI file once its notes fit its audio (transcribed on the pool
            when they do not yet). */
        void exportMidiWhenReady (const juce::File& target);
        /** A write that failed says so in the editor's toast rather than nowhere. */
        void reportExportFailed (bool midi);
        void chooseReplacementAudio();
        void replacementChosen (const juce::File& result);

        // Hosted instrument and the strip's floating windows.
        void showInstrumentMenu();
        void instrumentMenuItemChosen (int itemId, const juce::Array<juce::PluginDescription>& shownTypes);
        void scanFolderChosen (const juce::File& result);
        void openInstrumentEditor();
        void openEqWindow();
        void openPianoRollWindow();
        /** Closes the hosted instrument's editor. Whoever makes the processor drop the
            stem's instrument (a new project) calls it first: the editor must go while its
            instance still exists. */
        void closeInstrumentWindow();
        void closeEqWindow();
        void closePianoRollWindow();

        /** Closes the floating windows when the take they belong to has gone since one of
            them opened, or the user signed out. Called by the strip's timer. */
        void closeWindowsOfAGoneTake();

        /** The instrument menu as it stands now (items 1..5 and the "Load instrument"
            sub-menu filled from the given copy of the known instruments). */
        juce::PopupMenu buildInstrumentMenu (const juce::Array<juce::PluginDescription>& types) const;

        /** The export menu: "Export WAV...", "Export MIDI...", separator, "Replace audio...". */
        static juce::PopupMenu buildExportMenu();

        /** The tooltip of the FX button: the list of insert effects. */
        static juce::String getFxTooltip();

        int getStemIndex() const noexcept { return stemIndex; }
        bool isDimmed() const noexcept { return dimmed; }
        const juce::String& getBusyText() const noexcept { return busyText; }
        float getMeterLevel() const noexcept { return meterLevel; }
        juce::Rectangle<int> getMeterArea() const noexcept { return meterArea; }
        juce::Rectangle<int> getVolumeLabelArea() const noexcept { return volumeLabelArea; }
        juce::Rectangle<int> getPanLabelArea() const noexcept { return panLabelArea; }
        juce::Rectangle<int> getPitchLabelArea() const noexcept { return pitchLabelArea; }

        /** The number of lit meter segments (of 12) for a displayed level. */
        static int getLitSegmentCount (float level);

        juce::TextButton& getPreviewButton() noexcept { return previewButton; }
        juce::TextButton& getSoloButton() noexcept { return soloButton; }
        juce::TextButton& getMuteButton() noexcept { return muteButton; }
        juce::TextButton& getLockButton() noexcept { return lockButton; }
        juce::TextButton& getRegenerateButton() noexcept { return regenerateButton; }
        juce::TextButton& getFxButton() noexcept { return fxButton; }
        juce::TextButton& getPianoRollButton() noexcept { return pianoRollButton; }
        juce::TextButton& getInstrumentButton() noexcept { return instrumentButton; }
        juce::TextButton& getHalfTimeButton() noexcept { return halfTimeButton; }
        juce::TextButton& getExportButton() noexcept { return exportButton; }
        juce::Slider& getVolumeSlider() noexcept { return volumeSlider; }
        juce::Slider& getPanSlider() noexcept { return panSlider; }
        juce::Slider& getPitchSlider() noexcept { return pitchSlider; }
        DragChip& getWavChip() noexcept { return wavChip; }
        DragChip& getMidiChip() noexcept { return midiChip; }

        PluginHostWindow* getInstrumentWindow() const noexcept { return instrumentWindow.get(); }
        PluginHostWindow* getPianoRollWindow() const noexcept { return pianoRollWindow.get(); }
        juce::CallOutBox* getFxCallOut() const noexcept { return fxBox.getComponent(); }
        PluginHostWindow* getEqWindow() const noexcept { return eqWindow.get(); }
        juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    private:
        bool isValidStem() const noexcept;
        juce::String getStemName() const;
        bool isPitchDragging() const;

        /** The processor is about to replace or remove a stem's instance: the editor of
            this stem's goes first. */
        void stemInstrumentAboutToChange (int stem) override;

        void timerCallback() override;

        /** Starts the watch of the take once a window opens; stops it once none is open. */
        void watchWindows();

        DravikAudioProcessor& processor;
        int stemIndex = 0;

        juce::TextButton previewButton { juce::CharPointer_UTF8 ("\xe2\x96\xb6") };
        juce::TextButton soloButton { "S" };
        juce::TextButton muteButton { "M" };
        juce::TextButton lockButton { "L" };
        juce::TextButton regenerateButton { juce::CharPointer_UTF8 ("\xe2\x86\xbb") };
        juce::TextButton fxButton { "FX" };
        juce::TextButton pianoRollButton { juce::CharPointer_UTF8 ("\xe2\x99\xab") };
        juce::TextButton instrumentButton { "INST" };
        juce::TextButton halfTimeButton { juce::CharPointer_UTF8 ("\xc2\xbd\xc3\x97") };
        juce::TextButton exportButton { "Export" };

        juce::Slider volumeSlider, panSlider, pitchSlider;

        PreparedExportFile wavFile;   // the WAV chip's file, written on the pool from the press on
        DragChip wavChip, midiChip;

        juce::Component::SafePointer<juce::CallOutBox> fxBox;   // the open FX call-out, if any
        std::unique_ptr<PluginHostWindow> instrumentWindow;
        std::unique_ptr<PluginHostWindow> pianoRollWindow;
        std::unique_ptr<PluginHostWindow> eqWindow;
        bool windowsSawTake = false;   // a take was there while a window was open

        /** A gesture on the pitch control is under way (from its drag start to its drag
            end): changes are stored at the end only. */
        bool pitchGesture = false;

        juce::Rectangle<int> volumeLabelArea, panLabelArea, pitchLabelArea;
        juce::Rectangle<int> meterArea;
        float meterLevel = 0.0f;
        int shownLitSegments = 0;
        bool dimmed = false;

        /** Shown in place of the meter while an import or a render of the stem runs. */
        juce::String busyText;

        std::unique_ptr<juce::FileChooser> fileChooser;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemStrip)
    };
}
