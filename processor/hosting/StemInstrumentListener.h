#pragma once

namespace dvk
{
    /** Told on the message thread just before a stem's hosted instance is replaced or
        removed, while that instance still lives: whoever shows its editor closes it now,
        so that no editor outlives its instance. */
    class StemInstrumentListener
    {
    public:
        virtual ~StemInstrumentListener() = default;

        virtual void stemInstrumentAboutToChange (int stem) = 0;
    };
}
