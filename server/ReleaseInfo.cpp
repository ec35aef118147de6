/*
 * Builds the version reply from release.json in the data folder, or from the built-in version when
 * that file does not exist.
 */
#include "server/ReleaseInfo.h"
#include "server/HttpJson.h"
#include "ZolvaIdentity.h"

namespace dvk::server
{
juce::File getReleaseFile (const juce::File& dataFolder)
{
    return dataFolder.getChildFile ("release.json");
}

bool readReleaseInfo (const juce::File& dataFolder, juce::var& reply)
{
    auto* object = new juce::DynamicObject();
    // reply owns the object from here on, and the properties set later through the pointer show up
    // in it. On a false return it holds an empty object.
    reply = juce::var (object);

    auto file = getReleaseFile (dataFolder);
    if (! file.existsAsFile())
    {
        object->setProperty ("version", juce::String (dvk::identity::version));
        object->setProperty ("notes", juce::String());
        return true;
    }

    juce::var release;
    if (juce::JSON::parse (file.loadFileAsString(), release).failed() || ! isJsonObject (release)
         || ! release.getProperty ("version", {}).isString())
        return false;

    // Only these keys are copied, and only with string values; a number under "url" is dropped
    // without failing the reply.
    for (auto* key : { "version", "notes", "linux", "url", "win" })
    {
        auto value = release.getProperty (key, {});
        if (value.isString())
            object->setProperty (key, value);
    }
    // Clients find "notes" in every successful reply, if only as empty text.
    if (! object->hasProperty ("notes"))
        object->setProperty ("notes", juce::String());
    return true;
}
}
