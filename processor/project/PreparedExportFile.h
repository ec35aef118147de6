#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace dvk
{
    /** A drag-out file written on a pool ahead of its drag, so the message thread never waits
    for the encoding: a press asks isReady(), which starts the write, and the drag takes()
    the file once it is there.

    The file is made for a stamp, read when the write starts, that names what its content
    depends on; it is offered only while the stamp still reads the same, so a file of audio
    that was replaced meanwhile is never handed out (a fresh one is written instead). One
    write runs at a time. A file written and never taken is removed when a newer one
    replaces it and when this goes away; a write still running then removes its own file
    when it ends. Message thread only; the write runs on the pool and must not reach
    anything that may be gone before it ends. */
    class PreparedExportFile
    {
    public:
        /** stamp: what the file's content depends on (message thread); write: makes the file,
        or an empty File when there is nothing to write (on the pool). */
        PreparedExportFile (juce::ThreadPool& pool, std::function<juce::String()> stamp, std::function<juce::File()> write);
        ~PreparedExportFile();

        /** True when a write for the present stamp has ended; else starts one (unless one
        runs) and returns false at once. */
        bool isReady();

        /** The file written for the present stamp, handed over: the next drag gets a new one.
        An empty File when there is none (nothing was written, or the stamp moved on). */
        juce::File take();

        /** True while a write runs. */
        bool isWriting() const;

    private:
        struct State;

        juce::ThreadPool& pool;
        std::function<juce::String()> stamp;
        std::function<juce::File()> write;
        std::shared_ptr<State> state;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreparedExportFile)
    };
}   // namespace dvk
