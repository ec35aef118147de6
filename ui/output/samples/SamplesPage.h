#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/project/PreparedExportFile.h"
#include "ui/output/page/DragChip.h"

#include <functional>
#include <memory>
#include <vector>

class DravikAudioProcessor;

namespace dvk
{
    class PackBody;

    /** Sample mode: cuts the current take into bar-aligned loops and classified drum
        one-shots on the processor's pool, shows them as cards that audition and drag
        out, and writes the whole pack to a folder as 24-bit WAV files. The pack lives in
        the processor; the page only polls its flags. */
    class SamplesPage : public juce::Component
    {
    public:
        /** One loop or one-shot of the pack: a waveform, an audition button and a drag
            chip that drags the slice out as a WAV file, written on the pool from the press
            on for the stamp of what it depends on. */
        class Card : public juce::Component
        {
        public:
            Card (DravikAudioProcessor& processor, const juce::String& title, const juce::String& subtitle,
                  juce::Colour colour, int stem, int start, int length,
                  std::function<juce::String()> fileStamp, std::function<juce::File()> writeFile);
            ~Card() override;

            void paint (juce::Graphics&) override;
            void resized() override;

            /** Plays the slice once through the processor's one-shot preview. */
            void audition();

            const juce::String& getTitle() const noexcept       { return title; }
            const juce::String& getSubtitle() const noexcept    { return subtitle; }
            juce::Colour getColour() const noexcept             { return colour; }
            int getStem() const noexcept                        { return stem; }
            int getStart() const noexcept                       { return start; }
            int getLength() const noexcept                      { return length; }
            const std::vector<float>& getWaveform() const noexcept { return waveform; }
            juce::TextButton& getAuditionButton() noexcept      { return auditionButton; }
            DragChip& getChip() noexcept                        { return chip; }

        private:
            DravikAudioProcessor& processor;
            juce::String title, subtitle;
            juce::Colour colour;
            int stem = 0, start = 0, length = 0;
            std::vector<float> waveform;
            juce::TextButton auditionButton;
            PreparedExportFile sliceFile;   // the chip's file
            DragChip chip;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Card)
        };

        explicit SamplesPage (DravikAudioProcessor& processor);
        ~SamplesPage() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        /** The polling step: called by the editor on every tick while the page shows. */
        void refresh();

        /** Visibility and texts of the buttons and the list from the processor's flags. */
        void updateChopButton();

        /** A new list built from a fresh copy of the pack, for the viewport's width. */
        void rebuildPackList();

        /** Export: asks for a folder; the chosen one is handed to exportPackChosen. */
        void exportPack();
        void exportPackChosen (const juce::FileChooser& chooser);

        /** Writes the pack into the folder on the processor's pool and shows the result
            when it ends (nothing for a folder that does not exist). While it writes, the
            Export button is disabled and a further export is ignored. */
        void exportPackTo (const juce::File& folder);

        /** True from an export's start until its result shows. */
        bool isWritingPack() const noexcept { return writingPack; }

        /** Texts the page shows for its current state. */
        juce::String getTitleText() const;
        juce::String getEmptyStateTitle() const;   // "" while the list shows
        juce::String getEmptyStateText() const;
        const juce::String& getMessage() const noexcept { return message; }

        juce::TextButton& getChopButton() noexcept   { return chopButton; }
        juce::TextButton& getExportButton() noexcept { return exportButton; }
        juce::Viewport& getViewport() noexcept       { return viewport; }

        /** The list in the viewport (null before the first pack); its cards are its children. */
        juce::Component* getPackList() const noexcept;
        std::vector<Card*> getCards() const;

    private:
        DravikAudioProcessor& processor;
        juce::TextButton chopButton { "Chop this take" };
        juce::TextButton exportButton { "Export pack" };
        juce::Viewport viewport;
        std::unique_ptr<PackBody> packList;
        std::unique_ptr<juce::FileChooser> chooser;
        bool seenPackReady = false, seenChopRunning = false, seenHasTake = false;
        juce::String message;
        int messageTicks = 0;
        bool writingPack = false;

        void showExportResult (int count, const juce::String& folderName);

        int getContentWidth() const noexcept;
        int getContentHeight() const noexcept;
        int getHeaderHeight() const noexcept;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplesPage)
    };
}
