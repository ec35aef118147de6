#pragma once

#include "backend/Session.h"

/** The session file session.json: the signed-in account's token and e-mail. The token is
    kept encrypted with a random key of this user's, held in a file of its own
    (session.key under the user's data folder); both files are readable by their owner
    only. A token written in the clear by an older version is read as it is and is
    encrypted at the next write. */
namespace dvk::session
{
    /** session.json in the application-data folder. */
    juce::File getSessionFile();

    /** The key that protects the token: Ostrelle/ZOLVA/session.key below $XDG_DATA_HOME,
        or below ~/.local/share when that variable names no absolute folder. */
    juce::File getSessionKeyFile();

    /** update_dismissed.txt, beside the session file. */
    juce::File getUpdateDismissedFile();

    /** The stored record, or the default (signed-out) record when the file is missing,
        is not a JSON object or its token cannot be read. */
    Session loadSession();

    /** The token of loadSession(); reads the file afresh on every call. */
    juce::String loadSessionToken();

    /** Writes {"token": protected token, "email": e-mail} whole, as multi-line JSON with
        CR LF line ends. An empty token is written empty. Returns false when the file or
        the key could not be written; nothing in the clear is left behind then. */
    bool saveSession (const Session& record);

    /** Deletes the session file (the key stays). True when no session file remains. */
    bool deleteSessionFile();

    /** The stored form of a token: "secretbox:" followed by the nonce and the encrypted
        token in base64. Creates the key when there is none. Empty when the token cannot
        be protected. */
    juce::String protectToken (const juce::String& token);

    /** The token back from its stored form. A value without the "secretbox:" prefix is a
        token kept in the clear by an older version and comes back unchanged; a protected
        value that does not open with this user's key gives an empty token. */
    juce::String unprotectToken (const juce::String& stored);

    /** True for the stored form that protectToken writes. */
    bool isProtectedToken (const juce::String& stored);
}
