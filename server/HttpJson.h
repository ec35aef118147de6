#pragma once

#include <juce_core/juce_core.h>
#include <httplib.h>

#include <string>

/** JSON in and out of the service's requests. Every reply is a JSON object; a failure
    carries an "error" text that a user can act on. */
namespace dvk::server
{
    /** Deeper nesting than this is refused before it is parsed. */
    inline constexpr int maxJsonDepth = 32;

    /** A JSON object (juce::var counts arrays as objects too; these are not). */
    inline bool isJsonObject (const juce::var& value)   { return value.getDynamicObject() != nullptr; }

    void sendJson (httplib::Response& response, int status, const juce::var& body);
    void sendError (httplib::Response& response, int status, const juce::String& message);

    /** The text of the errors the service answers without a handler of its own. */
    juce::String getDefaultErrorText (int status);

    /** Parses the request body as a JSON object. On failure sends 400 with the reason and
        returns false. */
    bool readJsonObject (const httplib::Request& request, httplib::Response& response, juce::var& object);

    /** A string member of a JSON object; false (and value empty) when it is missing or
        not a string. */
    bool getStringMember (const juce::var& object, const char* name, juce::String& value);

    /** True when brackets and braces outside strings nest deeper than maxDepth. */
    bool isNestedTooDeeply (const std::string& text, int maxDepth);

    /** The token of an "Authorization: Bearer ..." header, or empty. */
    std::string getBearerToken (const httplib::Request& request);
}
