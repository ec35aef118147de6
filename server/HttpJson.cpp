/*
 * Reads JSON request bodies and writes JSON replies for the endpoint handlers. readJsonObject
 * checks the raw text with isNestedTooDeeply, then parses it and tests the type; a refusal goes
 * through sendError, which wraps the message in an object and passes it to sendJson. When it
 * returns false the reply is already filled in, so a handler has only to return.
 */
#include "server/HttpJson.h"
#include "server/ServiceOptions.h"

namespace dvk::server
{
void sendJson (httplib::Response& response, int status, const juce::var& body)
{
    response.status = status;
    auto text = juce::JSON::toString (body, true);
    response.set_content (text.toStdString(), "application/json");
}

void sendError (httplib::Response& response, int status, const juce::String& message)
{
    auto* object = new juce::DynamicObject();
    // The var takes a counted reference to the new object at once, so nothing has to delete it.
    juce::var body (object);
    object->setProperty ("error", message);
    sendJson (response, status, body);
}

juce::String getDefaultErrorText (int status)
{
    switch (status)
    {
        case 400: return "The request could not be read.";
        case 401: return "Please sign in to ZOLVA.";
        case 404: return "Not found.";
        case 405: return "This method is not allowed here.";
        case 413: return "The request is too large (at most " + juce::String ((int) (maxBodyBytes / 1024)) + " KB).";
        case 414: return "The request's address is too long.";
        case 416: return "This part of the file does not exist.";
        case 417: return "The request's Expect header is not supported.";
        default:  break;
    }
    // Statuses not listed above are split by range: 503 gets the text that suggests another try,
    // 403 the plain one.
    return status >= 500 ? "Something went wrong on the server. Please try again."
                         : "The request failed.";
}

bool isNestedTooDeeply (const std::string& text, int maxDepth)
{
    int depth = 0;
    bool inString = false, escaped = false;

    for (auto c : text)
    {
        if (inString)
        {
            // The character after a backslash is skipped, so the \" in "a\"[" does not end the
            // string and its bracket is not counted.
            if (escaped)          escaped = false;
            else if (c == '\\')   escaped = true;
            else if (c == '"')    inString = false;
            continue;
        }

        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            // With maxDepth 32 the 33rd bracket still open ends the scan; 32 levels pass.
            if (++depth > maxDepth)
                return true;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return false;
}

bool readJsonObject (const httplib::Request& request, httplib::Response& response, juce::var& object)
{
    // This comes before the parse because a recursive parser uses more stack with each level.
    if (isNestedTooDeeply (request.body, maxJsonDepth))
    {
        sendError (response, 400, "The request is nested too deeply.");
        return false;
    }

    juce::var parsed;
    auto text = juce::String::fromUTF8 (request.body.data(), (int) request.body.size());
    auto result = juce::JSON::parse (text, parsed);

    // An empty body is tested by itself, so its refusal does not depend on what the parser makes
    // of empty text.
    if (result.failed() || request.body.empty())
    {
        sendError (response, 400, "The request is not valid JSON.");
        return false;
    }

    if (! isJsonObject (parsed))
    {
        sendError (response, 400, "The request must be a JSON object.");
        return false;
    }

    // The caller's object is assigned only here; after a refusal it keeps its old value.
    object = parsed;
    return true;
}

bool getStringMember (const juce::var& object, const char* name, juce::String& value)
{
    auto member = object.getProperty (name, {});
    if (! member.isString())
    {
        value.clear();
        return false;
    }
    value = member.toString();
    return true;
}

std::string getBearerToken (const httplib::Request& request)
{
    auto header = juce::String::fromUTF8 (request.get_header_value ("Authorization").c_str()).trim();
    // The header is already trimmed, so "Bearer" followed by spaces alone no longer matches and
    // gives an empty token. The 7 below is the length of "Bearer " with its space.
    if (! header.startsWithIgnoreCase ("Bearer "))
        return {};
    return header.substring (7).trim().toStdString();
}
}
