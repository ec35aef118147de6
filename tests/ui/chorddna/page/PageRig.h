/*
 * Gives the Chord DNA page tests a live page over a real processor, along with helpers that build
 * studies and drive the controls. PageRig prepares the processor before it creates the page, and
 * tears them down in the opposite order because the page works on the processor. Tests reach
 * straight into the page, the catalogue and the current study, so after a direct edit they call
 * the page's rebuild methods themselves.
 */
#pragma once

#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "support/TempHome.h"
#include "ui/chorddna/ChordDnaPage.h"
#include "ui/shell/overlays/OverlayTestSupport.h"
#include "ui/shell/theme/Render.h"

#include <memory>

// A Chord DNA page over a processor whose files live in a temporary home.
namespace dvk::test::chorddna
{
    // A plain char literal given to juce::String is expected to be ASCII, so texts with dots,
    // dashes or symbols go through this.
    inline juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    class PageRig
    {
    public:
        explicit PageRig (int width = 1280, int height = 800)
        {
            processor = std::make_unique<DravikAudioProcessor>();
            processor->prepareToPlay (48000.0, 512);
            makePage (width, height);
        }

        ~PageRig()
        {
            page.reset();
            processor.reset();
        }

        void makePage (int width = 1280, int height = 800)
        {
            // The old page goes first, so two pages never work on the same processor at once.
            page.reset();
            page = std::make_unique<ChordDnaPage> (*processor);
            page->setSize (width, height);
        }

        DravikAudioProcessor& p()   { return *processor; }

        /** The first catalogue study that passes the test, or an empty study. */
        dna::Study findStudy (const std::function<bool (const dna::Study&)>& test) const
        {
            for (const auto& s : processor->catalogue.studies)
                if (test (s))
                    return s;
            return {};
        }

        /** Puts the study in the list (all filters off) and selects its row as a click does. */
        void selectStudy (const juce::String& id)
        {
            // Only the playable switch is cleared. A study hidden by the search text or a menu is
            // reported as not listed below.
            if (page->playableOnly)
            {
                page->playableOnly = false;
                page->rebuildList();
            }

            for (int row = 0; row < page->visibleStudies.size(); ++row)
            {
                if (page->visibleStudies.getReference (row).id == id)
                {
                    page->selectRow (row);
                    return;
                }
            }
            // This marks the test as failed but does not stop it, and the previous study stays
            // selected.
            ADD_FAILURE() << "study not listed: " << id;
        }

        void click (juce::Button& button)
        {
            // triggerClick posts a message instead of calling the handler, so the message loop has
            // to run before the effect can be checked.
            button.triggerClick();
            pumpFor (10);
        }

        // Declared first and therefore destroyed last, after the page and the processor that use
        // its files.
        TempHome home;
        std::unique_ptr<DravikAudioProcessor> processor;
        std::unique_ptr<ChordDnaPage> page;
    };

    /** A mouse event on a component as the main mouse source would deliver it. */
    inline juce::MouseEvent mouseEvent (juce::Component& c, int clicks = 1)
    {
        // The same instant serves as event time and mouse-down time, and the event is not marked
        // as a drag.
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, {}, now, clicks, false);
    }

    // Playable here means original status and a single C chord. A tempo of 0 still leaves such a
    // study unplayable, which tests use on purpose.
    inline dna::Study makeStudy (const juce::String& id, const juce::String& title, bool playable, int bpm,
                                 const juce::String& key)
    {
        dna::Study s;
        s.id = id;
        s.title = title;
        s.artist = "Artist " + id;
        s.bpm = bpm;
        s.key = key;
        s.timeSignatureNumerator = 4;
        s.timeSignatureDenominator = 4;
        s.status = playable ? dna::Study::original : dna::Study::pendingVerification;
        if (playable)
        {
            dna::ChordEvent chord;
            chord.symbol = "C";
            s.chords.push_back (chord);
        }
        return s;
    }

    // Ids come in row order, so a comparison checks filtering and sorting together.
    inline juce::StringArray visibleIds (const ChordDnaPage& page)
    {
        juce::StringArray ids;
        for (const auto& s : page.visibleStudies)
            ids.add (s.id);
        return ids;
    }
}
