#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace dvk::platform
{
    /** The largest XML file the program reads (project files, take.xml, plugins.xml). */
    constexpr juce::int64 maxXmlBytes = 16 * 1024 * 1024;

    /** The deepest element nesting accepted. The program's own files need at most three
        levels (a root, its items and their parameters); the margin is for hand edits. */
    constexpr int maxXmlDepth = 8;

    /** A single linear pass over the text before it goes to the framework's parser, which
        recurses once per element and would overflow the stack on a deeply nested file.
        True when the text is at most maxXmlBytes long, nests elements at most maxXmlDepth
        deep, has every tag, comment and section closed, and ends (trailing white space
        aside) with an empty-element end "/>" or a closing tag, so that a file cut short
        is refused. */
    bool isXmlTextAcceptable (const juce::String& text);

    /** The framework's parse of text that passes isXmlTextAcceptable; nullptr otherwise,
        as for text that is not XML. */
    std::unique_ptr<juce::XmlElement> parseCheckedXml (const juce::String& text);

    /** The same for a file: one larger than maxXmlBytes is refused before it is read. */
    std::unique_ptr<juce::XmlElement> parseCheckedXmlFile (const juce::File& file);
}
