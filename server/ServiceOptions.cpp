/*
 * Turns the command line into ServiceOptions, picks the data folder and supplies the usage text.
 * parseCommandLine goes through the arguments once and writes each number into options as soon as
 * it passes its check. The data folder is settled after the loop, so options are complete only
 * when the result is run; after help or a failure they may be partly changed. error is set only
 * together with fail.
 */
#include "server/ServiceOptions.h"

namespace dvk::server
{
juce::File getDefaultDataFolder()
{
    auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // A relative XDG_DATA_HOME is ignored like an unset one, so the folder does not depend on
    // where the service was started.
    juce::File base = dataHome.isNotEmpty() && juce::File::isAbsolutePath (dataHome)
                          ? juce::File (dataHome)
                          : juce::File ("~/.local/share");
    return base.getChildFile ("Ostrelle").getChildFile ("ZOLVA").getChildFile ("backend");
}

CommandLineAction parseCommandLine (const juce::StringArray& args, ServiceOptions& options,
                                    juce::String& error)
{
    // Kept apart from options until the end, so that the default applies only if no folder was
    // given; of several, the last one counts.
    juce::String dataDir;

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        juce::String name = arg, value;
        bool hasValue = false;

        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            // Both cuts are made at the first "=", so "--data-dir=/a=b" gives the name
            // "--data-dir" and the value "/a=b".
            name = arg.upToFirstOccurrenceOf ("=", false, false);
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            hasValue = true;
        }

        // Help ends the parse at once, so later arguments are not checked, but a mistake before it
        // is still reported first.
        if (name == "--help" || name == "-h")
            return CommandLineAction::showHelp;

        // The name is checked before a value is fetched, so an unknown option at the end is called
        // unknown and not short of a value.
        if (name != "--port" && name != "--data-dir" && name != "--late-notes" && name != "--token-lifetime")
        {
            error = "Unknown option \"" + arg + "\".";
            return CommandLineAction::fail;
        }

        if (! hasValue)
        {
            if (i + 1 >= args.size())
            {
                error = "The option " + name + " needs a value.";
                return CommandLineAction::fail;
            }
            // Moves i past the value, so the loop does not read it as an option. Whatever follows
            // is taken: in "--port --help" the value is "--help", which the port check refuses.
            value = args[++i];
        }

        if (name == "--port")
        {
            auto text = value.trim();
            // Digits only rules out signs, and five digits at most keep the number well inside an
            // int before it is compared: "99999" is refused by its value, "000080" by its length.
            if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 5
                 || text.getIntValue() > 65535)
            {
                error = "The port must be a number from 0 to 65535 (0 picks a free port).";
                return CommandLineAction::fail;
            }
            options.port = text.getIntValue();
        }
        else if (name == "--late-notes")
        {
            auto text = value.trim();
            // Three digits already limit the value to 999, so no range check is needed.
            if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 3)
            {
                error = "--late-notes needs a number of polls from 0 to 999.";
                return CommandLineAction::fail;
            }
            options.lateNotePolls = text.getIntValue();
        }
        else if (name == "--token-lifetime")
        {
            auto text = value.trim();
            // Ten digits can exceed 32 bits, hence the 64-bit read here and below. The length sets
            // the upper limit, the comparison refuses 0.
            if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 10 || text.getLargeIntValue() < 1)
            {
                error = "--token-lifetime needs a number of seconds from 1 to 9999999999.";
                return CommandLineAction::fail;
            }
            options.tokenLifetimeSeconds = text.getLargeIntValue();
        }
        else
        {
            // Reached by "--data-dir=" or an empty argument. Refusing it matters because an empty
            // dataDir means the default folder below.
            if (value.isEmpty())
            {
                error = "The data folder must not be empty.";
                return CommandLineAction::fail;
            }
            dataDir = value;
        }
    }

    // getChildFile returns an absolute path as it is and resolves a relative one against the
    // current folder, so both forms work.
    options.dataFolder = dataDir.isNotEmpty()
                             ? juce::File::getCurrentWorkingDirectory().getChildFile (dataDir)
                             : getDefaultDataFolder();
    return CommandLineAction::run;
}

juce::String getUsageText()
{
    // The default port, data folder and body limit are taken from the values the code uses and
    // follow a change there. The two hours, the 30 days and the exit status are plain text and
    // must be edited by hand.
    juce::String text;
    text << "Usage: zolva-backend [--port N] [--data-dir PATH] [--late-notes N] [--token-lifetime SECONDS]\n"
         << "\n"
         << "The ZOLVA backend: accounts, version information and song generation (compose,\n"
         << "remix, one-stem regeneration, stems with their notes) for the ZOLVA instrument.\n"
         << "It listens on 127.0.0.1 only.\n"
         << "\n"
         << "  --port N         port to listen on (default " << defaultPort << "; 0 picks a free port,\n"
         << "                   which is printed at start)\n"
         << "  --data-dir PATH  folder for the account database and release.json\n"
         << "                   (default " << getDefaultDataFolder().getFullPathName() << ")\n"
         << "  --late-notes N   answer the first N polls of finished stems without their notes,\n"
         << "                   as a slow separation would (default 0)\n"
         << "  --token-lifetime SECONDS\n"
         << "                   a sign-in that is not used this long ends (default 30 days);\n"
         << "                   every use starts it anew\n"
         << "  --help           show this text\n"
         << "\n"
         << "Composed audio lives in the folder audio/ of the data folder while its job is kept\n"
         << "(two hours); it is removed when the service ends.\n"
         << "One service runs per data folder and per port: a second one exits with status 2.\n"
         << "Request bodies are limited to " << (int) (maxBodyBytes / 1024) << " KB; larger ones get 413.\n"
         << "The version it reports comes from release.json in the data folder, a JSON object\n"
         << "with \"version\", \"notes\", \"linux\" and \"url\"; without that file it reports its own\n"
         << "version.\n";
    return text;
}
}
