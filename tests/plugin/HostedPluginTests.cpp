// The built ZOLVA.vst3, loaded through JUCE's own VST3 hosting as a host would load it.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "HostedZolva.h"
#include "support/Measures.h"
#include "support/TempHome.h"

using dvk::test::hosted::HostedZolva;

using dvk::test::measures::allFinite;

namespace
{
    // The plug-in publishes no parameters of its own, so whatever this rejects in the identity
    // test is one that was added to it.
    bool isWrapperParameter (juce::AudioProcessorParameter* p)
    {
        // JUCE's VST3 wrapper always publishes Bypass and the MIDI-CC emulation.
        auto name = p->getName (100);
        return name == "Bypass" || name.startsWith ("MIDI CC");
    }
}

TEST (HostedPlugin, ReportsItsIdentityBusesAndMidi)
{
    // Declared before the host, so the temporary home is in place when the plug-in loads and is
    // removed only after the plug-in has gone.
    dvk::test::TempHome home;
    // Checked first, so that a bundle that was not built is reported as a missing binary rather
    // than as a load error.
    ASSERT_TRUE (juce::File (ZOLVA_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/ZOLVA.so").existsAsFile());

    HostedZolva host;
    ASSERT_NE (host.instance, nullptr) << host.loadError;

    auto& d = host.description;
    EXPECT_EQ (d.name, "ZOLVA");
    EXPECT_EQ (d.manufacturerName, "ZOLVA PLUGIN");
    EXPECT_EQ (d.version, "0.15.1");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Instrument")) << d.category;
    EXPECT_EQ (d.pluginFormatName, "VST3");

    auto& p = *host.instance;
    EXPECT_EQ (p.getName(), "ZOLVA");
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);

    // The wrapper publishes a program list only for more than one program; when a host
    // sees the single program, it carries a name.
    EXPECT_LE (p.getNumPrograms(), 1);
    if (p.getNumPrograms() == 1)
    {
        EXPECT_EQ (p.getProgramName (0), "Default");
    }

    for (auto* param : p.getParameters())
        EXPECT_TRUE (isWrapperParameter (param)) << "unexpected parameter " << param->getName (100);
}

TEST (HostedPlugin, StateRoundTripsByteForByteIntoAFreshInstance)
{
    dvk::test::TempHome home;
    HostedZolva first, second;
    ASSERT_NE (first.instance, nullptr) << first.loadError;
    ASSERT_NE (second.instance, nullptr) << second.loadError;

    juce::MemoryBlock a, b;
    first.instance->getStateInformation (a);
    ASSERT_GT (a.getSize(), 0u);

    second.instance->setStateInformation (a.getData(), (int) a.getSize());
    second.instance->getStateInformation (b);
    // Compared as raw bytes, so the saved state must not hold anything that differs between
    // instances or between two saves, such as a time stamp or a random id.
    EXPECT_EQ (a, b);

    // Garbage from a broken project is ignored, not crashed on.
    const char junk[] = "not a state at all";
    // The size includes the text's closing zero byte. The state loaded before must survive the
    // rejected data, which the comparison with the first block below confirms.
    second.instance->setStateInformation (junk, (int) sizeof (junk));
    juce::MemoryBlock c;
    second.instance->getStateInformation (c);
    EXPECT_EQ (a, c);
}

TEST (HostedPlugin, RendersFiniteAudioAtEveryBlockSizeAndRate)
{
    dvk::test::TempHome home;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        HostedZolva host (rate, 512);
        ASSERT_NE (host.instance, nullptr) << host.loadError;
        auto& p = *host.instance;

        // Hosts may prepare twice without releasing in between.
        p.prepareToPlay (rate, 512);
        // The second call raises the largest allowed block from 512 to 4096, which the last size
        // in the loop below needs.
        p.prepareToPlay (rate, 4096);

        for (int block : { 1, 17, 512, 4096 })
        {
            juce::AudioBuffer<float> buffer (2, block);
            buffer.clear();
            juce::MidiBuffer midi;
            // Position 0 is the only one that lies inside a block of a single sample.
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

            // The buffer is not cleared between calls, so from the second call on the plug-in is
            // handed its own previous output and must still give finite samples.
            for (int i = 0; i < 4; ++i)
            {
                p.processBlock (buffer, midi);
                EXPECT_TRUE (allFinite (buffer)) << "rate " << rate << " block " << block;
            }
        }
        p.releaseResources();
    }
}

TEST (HostedPlugin, EditorOpensAndClosesWhileProcessing)
{
    dvk::test::TempHome home;
    HostedZolva host;
    ASSERT_NE (host.instance, nullptr) << host.loadError;
    auto& p = *host.instance;
    p.prepareToPlay (48000.0, 256);

    ASSERT_TRUE (p.hasEditor());
    // The second round shows that an editor can be opened again on the same instance after the
    // first was closed.
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1280);
        EXPECT_EQ (editor->getHeight(), 800);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // The block is rendered on the message thread while the editor exists, so this covers an
        // open editor but not two threads running at once.
        p.processBlock (buffer, midi);

        // Lets messages queued by opening the editor, such as its painting and timers, run before
        // it is closed.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        // JUCE's processor remembers its active editor and createEditorIfNeeded returns that one
        // while it is set, so the processor has to be told before the editor is destroyed.
        p.editorBeingDeleted (editor.get());
        editor.reset();
    }
    p.releaseResources();
}
