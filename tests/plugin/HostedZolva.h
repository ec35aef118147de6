#pragma once

// The built ZOLVA.vst3 loaded through JUCE's own VST3 hosting, as a host would load it, and
// what the hosted tests share: reaching the plug-in's own state tree inside the state the
// host keeps, and checking what comes out of processBlock.

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/takes/TakeStore.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace dvk::test::hosted
{
    /** Writes the mix to the take store as a finished take of an instrumental alone; its
        id, or an empty string when it could not be written. */
    inline juce::String writeInstrumentalTake (const juce::AudioBuffer<float>& mix, double rate)
    {
        const auto id = dvk::takes::createTakeId();
        dvk::takes::getTakeFolder (id).createDirectory();
        if (! dvk::takes::writeFlac (dvk::takes::getTakeAudioFile (id, -1), mix, rate))
            return {};
        dvk::takes::getTakeXmlFile (id).replaceWithText ("<Take version=\"1\"/>");
        return id;
    }

    struct HostedZolva
    {
        explicit HostedZolva (double rate = 48000.0, int block = 512, const juce::String& bundle = ZOLVA_VST3_BUNDLE)
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, bundle);
            if (found.isEmpty())
            {
                loadError = "no plug-in in the bundle";
                return;
            }
            description = *found[0];

            juce::String error;
            instance = format.createInstanceFromDescription (description, rate, block, error);
            loadError = error;
        }

        juce::VST3PluginFormat format;
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String loadError;
    };

    /** The plug-in's own tree inside the host's state: the wrapper keeps the component
        chunk base64-encoded in its XML, and the tree starts at its type name. */
    struct HostedState
    {
        std::unique_ptr<juce::XmlElement> xml;
        juce::MemoryBlock component;
        size_t treeStart = 0, treeLength = 0;
        juce::ValueTree tree;
    };

    inline HostedState readHostedState (juce::AudioPluginInstance& instance)
    {
        HostedState s;
        juce::MemoryBlock blob;
        instance.getStateInformation (blob);
        s.xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        if (s.xml == nullptr)
            return s;

        auto* chunk = s.xml->getChildByName ("IComponent");
        if (chunk == nullptr || ! s.component.fromBase64Encoding (chunk->getAllSubText().trim()))
            return s;

        const auto* bytes = static_cast<const char*> (s.component.getData());
        const juce::String marker ("DravikState");
        for (size_t i = 0; i + (size_t) marker.length() < s.component.getSize(); ++i)
        {
            if (std::memcmp (bytes + i, marker.toRawUTF8(), (size_t) marker.length() + 1) != 0)
                continue;

            s.tree = juce::ValueTree::readFromData (bytes + i, s.component.getSize() - i);
            juce::MemoryOutputStream original;
            s.tree.writeToStream (original);
            s.treeStart = i;
            s.treeLength = original.getDataSize();
            break;
        }
        return s;
    }

    /** Hands the instance its own state with the tree changed by edit; false when the
        tree was not found or edit said no. */
    inline bool editHostedState (juce::AudioPluginInstance& instance, const std::function<bool (juce::ValueTree&)>& edit)
    {
        auto s = readHostedState (instance);
        if (! s.tree.isValid() || ! edit (s.tree))
            return false;

        const auto* bytes = static_cast<const char*> (s.component.getData());
        juce::MemoryOutputStream edited;
        edited.write (bytes, s.treeStart);
        s.tree.writeToStream (edited);
        const size_t after = s.treeStart + s.treeLength;
        if (after < s.component.getSize())
            edited.write (bytes + after, s.component.getSize() - after);

        auto* chunk = s.xml->getChildByName ("IComponent");
        chunk->deleteAllTextElements();
        chunk->addTextElement (edited.getMemoryBlock().toBase64Encoding());

        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*s.xml, blob);
        instance.setStateInformation (blob.getData(), (int) blob.getSize());
        return true;
    }

    /** The layer's preset chosen through the state, as a saved project would choose it. */
    inline bool setLayerPresetThroughState (juce::AudioPluginInstance& instance, const juce::String& presetKey)
    {
        return editHostedState (instance, [&] (juce::ValueTree& tree)
        {
            bool found = false;
            for (auto child : tree)
                if (child.hasType ("Instrument2") && (int) child.getProperty ("layer") == 0)
                {
                    child.setProperty ("preset", presetKey, nullptr);
                    child.setProperty ("on", true, nullptr);
                    found = true;
                }
            return found;
        });
    }

    /** Renders total samples in host blocks; a note-on at onSample, its note-off at offSample. */
    inline juce::AudioBuffer<float> renderNote (juce::AudioPluginInstance& p, int note, int onSample, int offSample,
                                                int total, int blockLength)
    {
        juce::AudioBuffer<float> out (2, total), block (2, blockLength);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += blockLength)
        {
            const int n = juce::jmin (blockLength, total - start);
            block.setSize (2, n, false, false, true);
            block.clear();
            midi.clear();
            if (onSample >= start && onSample < start + n)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), onSample - start);
            if (offSample >= start && offSample < start + n)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), offSample - start);
            p.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, block, c, 0, n);
        }
        return out;
    }

    /** No NaN, infinity or denormal anywhere in the buffer. */
    inline bool allClean (const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const float x = b.getSample (c, i);
                if (! std::isfinite (x) || (x != 0.0f && std::abs (x) < std::numeric_limits<float>::min()))
                    return false;
            }
        return true;
    }
}
