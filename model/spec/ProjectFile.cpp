/*
 * Moves a specification to and from project-file text. Writing goes from value tree to XML to
 * disk; reading runs the other way through readProjectTree and parseProjectXml, where a failed
 * step yields an invalid tree. readProjectFile checks for that before it calls fromValueTree,
 * which is what keeps the record intact on failure.
 */
#include "model/spec/DravikSpec.h"
#include "model/spec/SpecKeys.h"
#include "platform/TextFile.h"
#include "platform/FileOps.h"
#include "platform/XmlText.h"

juce::String DravikSpec::toXmlText() const
{
    if (auto xml = toValueTree().createXml())
        return xml->toString();   // the framework's default format: header, 60-char wrap, CR LF

    return {};
}

bool DravikSpec::writeProjectFile (const juce::File& file) const
{
    auto text = toXmlText();
    if (text.isEmpty())
        return false;

    return dvk::platform::writeTextReplacing (file, text);
}

juce::ValueTree DravikSpec::parseProjectXml (const juce::String& xmlText)
{
    auto xml = dvk::platform::parseCheckedXml (xmlText);
    if (xml == nullptr || xml->getTagName() != dvk::specKeys::tree.toString())   // exact: hasTagName ignores case
        return {};

    return juce::ValueTree::fromXml (*xml);
}

juce::ValueTree DravikSpec::readProjectTree (const juce::File& file)
{
    juce::String text;
    // The size test comes first, so a file above the limit is not loaded at all.
    if (file.getSize() > dvk::platform::maxXmlBytes || ! dvk::platform::readTextFile (file, text))
        return {};

    return parseProjectXml (text);
}

bool DravikSpec::readProjectFile (const juce::File& file)
{
    auto tree = readProjectTree (file);
    if (! tree.isValid())
        return false;

    fromValueTree (tree);
    return true;
}
