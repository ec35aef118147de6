#pragma once

// The plug-in window at 1280 x 800 over a prepared processor, off screen, in one of the
// situations a user leaves it in: its 33 ms poll is driven tick by tick, the audio runs
// between ticks as a host would run it, and what each tick asks to repaint is painted as
// the window would paint it. The interface tests and the window benchmark share it.

#include "processor/DravikAudioProcessor.h"
#include "support/AudioFiles.h"
#include "support/RepaintRecorder.h"
#include "support/Signals.h"
#include "support/TakeInstall.h"
#include "support/TempHome.h"
#include "support/Waits.h"
#include "ui/instruments/SpectrumAnalyser.h"
#include "ui/shell/DravikAudioProcessorEditor.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace dvk::test
{
    class EditorRig
    {
    public:
        enum class Scene
        {
            signIn,                 // signed out: the sign-in panel covers the window
            build,
            outputStopped,          // a take of six stems, not playing
            outputPlaying,
            samplesWithPack,        // the take chopped into a pack
            instrumentsHeldNote,    // a key held on layer A
            chordDnaPlaying
        };

        static constexpr double rate = 48000.0;
        static constexpr int block = 512;
        static constexpr int takeSeconds = 12;

        explicit EditorRig (Scene s) : scene (s)
        {
            processor.prepareToPlay (rate, block);
            editor = std::make_unique<DravikAudioProcessorEditor> (processor);
            editor->setVisible (true);   // as the host's window shows it
            recorder = &RepaintRecorder::attach (*editor);

            if (scene != Scene::signIn)
                processor.authState.store (3);

            if (scene == Scene::outputStopped || scene == Scene::outputPlaying || scene == Scene::samplesWithPack)
                installTake();

            switch (scene)
            {
                case Scene::signIn:
                case Scene::build:               editor->showPage (0); break;
                case Scene::outputStopped:       editor->showPage (1); break;
                case Scene::outputPlaying:       editor->showPage (1); processor.takePlaying.store (true); break;
                case Scene::samplesWithPack:     chopTake(); editor->showPage (2); break;
                case Scene::instrumentsHeldNote: editor->showPage (3); holdNote(); break;
                case Scene::chordDnaPlaying:     editor->showPage (4); editor->timerCallback(); processor.startChordPlayback(); break;
            }

            // Settle: whatever the first ticks bring up is painted once, then forgotten.
            for (int i = 0; i < 4; ++i)
            {
                runAudio();
                tick();
            }
        }

        ~EditorRig()
        {
            editor.reset();
            processor.pool.removeAllJobs (true, 60000);
        }

        bool playsSomething() const
        {
            return scene == Scene::outputPlaying || scene == Scene::instrumentsHeldNote || scene == Scene::chordDnaPlaying;
        }

        /** One tick of the window's timers and the paint it causes; what it painted. */
        struct Tick
        {
            juce::int64 area = 0;        // pixels repainted
            int backdropRenders = 0;     // backdrop images rendered anew
        };

        Tick tick()
        {
            const int rendersBefore = theme::getBackdropRenderCount();
            editor->timerCallback();   // the poll ticks the analyser of the Instruments page too

            Tick t;
            t.area = recorder->paintDirty();
            t.backdropRenders = theme::getBackdropRenderCount() - rendersBefore;
            return t;
        }

        /** The audio of one tick's time (33 ms), in host blocks. */
        void runAudio()
        {
            juce::MidiBuffer midi;
            for (int done = 0; done < (int) (rate * 0.033); done += block)
            {
                audio.clear();
                processor.processBlock (audio, midi);
            }
        }

        Scene scene;
        TempHome home;
        bool hasLibrary = writeLibrary (home, scene);
        DravikAudioProcessor processor;
        std::unique_ptr<DravikAudioProcessorEditor> editor;
        RepaintRecorder* recorder = nullptr;
        juce::AudioBuffer<float> audio { 2, block };

    private:
        /** A sine that swells and fades twice a second (so the meters move). */
        static juce::AudioBuffer<float> tone (double frequency, int channels, int length)
        {
            auto b = signals::sine (frequency, length, rate, channels, 0.4f);
            const auto swell = signals::sine (0.5, length, rate, 1, 1.0f);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < length; ++i)
                    b.setSample (c, i, b.getSample (c, i) * (0.5f + 0.5f * swell.getSample (0, i)));
            return b;
        }

        /** A take of six sounding stems, installed as the generation handlers install one. */
        void installTake()
        {
            const int length = (int) rate * takeSeconds;
            TakeContent take;
            juce::AudioBuffer<float> mix (2, length);
            mix.clear();

            for (size_t s = 0; s < (size_t) DravikAudioProcessor::numStems; ++s)
            {
                auto stem = tone (110.0 * (double) (s + 1), 2, length);
                for (int c = 0; c < 2; ++c)
                    mix.addFrom (c, 0, stem, c, 0, length, 1.0f / 6.0f);
                take.stems[s] = std::move (stem);
                processor.stems[s].hasContent.store (true);
            }
            take.mix = std::move (mix);
            take.length = length;
            test::installTake (processor, std::move (take));
            processor.stemsReady.store (true);
            processor.hasTake.store (true);
        }

        void chopTake()
        {
            processor.startSampleChop();
            pumpUntil ([this] { return processor.packReady.load(); }, 120000, 20);
        }

        /** A library of one sine preset for the Instruments page, written before the
            processor first scans it. */
        static bool writeLibrary (const TempHome& home, Scene scene)
        {
            if (scene != Scene::instrumentsHeldNote)
                return false;

            const auto file = home.getAppData().getChildFile ("Instruments/Keys/Sine.wav");
            return writeAudioFile (file, tone (440.0, 1, (int) rate * takeSeconds * 2), rate);
        }

        /** The page loads the library's first preset into layer A; then a key is held. */
        void holdNote()
        {
            auto& layer = processor.layers[0];
            for (int waited = 0; (! layer.hasSampleLoaded() || layer.isLoadPending()) && waited < 30000; waited += 20)
            {
                editor->timerCallback();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            }
            editor->instrumentsPage.keyboardState.noteOn (1, 69, 0.8f);
        }
    };
}
